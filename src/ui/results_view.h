#pragma once
// The results list of the search page: a model over the engine's result list (one row a
// record, nothing copied per row) and the drawing of one row.
#include "search/wynik.h"
#include "ui/colour_panel.h"

#include <QAbstractListModel>
#include <QString>
#include <QStyle>

class QFontMetrics;
class QPainter;

namespace kwerda {

// A record's texts as the window shows them: the code page's bytes decoded, the path
// as the file system's name.
struct ResultRow {
    bool fileHeader = false;
    QString path;
    QString przed, znaleziony, po;
    int line = 0;
    int pozycja = 0;
    int dlugosc = 0;
};

ResultRow MakeResultRow(const TWynik& w, const CodePage& codePage);

// The text a screen reader reads and "Copy row" copies: "Plik: path" for a file
// header (the label is a language text), "line: before[found]after" for a match (the
// found text set apart as the text exports do), line breaks inside the texts as blanks.
QString ResultRowText(const ResultRow& row, const QString& fileLabel);

// What a screen reader reads of a row: the same as ResultRowText, but with line breaks
// and tabs named by the marks the row shows for them ("↵" for CR LF, a lone CR or LF,
// "→" for a tab), so that it says what the row shows.
QString ResultRowAccessibleText(const ResultRow& row, const QString& fileLabel);

class ResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { RowRole = Qt::UserRole + 1 };

    // list and fileLabel ("Plik: " of the language in force, UTF-8) must outlive the
    // model; the model shows list.size() rows as last told.
    ResultsModel(const Wyniki& list, const std::string& fileLabel, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // DisplayRole: ResultRowText; AccessibleTextRole: ResultRowAccessibleText; RowRole:
    // the ResultRow.
    QVariant data(const QModelIndex& index, int role) const override;
    // The list's name for the one (hidden) column, so that assistive technology does not
    // read a bare number: set by the window, a language text.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // title (UTF-8) must outlive the model.
    void setTitle(const std::string* title) { title_ = title; }

    // The list was emptied, or replaced as a whole (a results file was loaded).
    void reset();
    // Records were appended to the list.
    void appended();

    QString fileLabel() const { return QString::fromStdString(fileLabel_); }

private:
    const Wyniki& list_;
    const std::string& fileLabel_;
    const std::string* title_ = nullptr;
    int shown_ = 0;
};

// Draws one row into rect (right and bottom edges just outside the row): a file header
// as a raised bar with the label and the path at +10; a match with its line number at
// +20 and the texts from +50 (further right when widestLine, the widest line number in
// view, needs the room, so that no number runs into the text), the found text in
// `found`, the selection colours when selected, the found text on a patch of the
// list's background then. Line breaks and tabs inside the texts are drawn as dim marks.
// Texts are drawn whole, cut only by the row's right edge; every text colour is made
// readable (4.5:1) on what lies behind it.
void DrawResultRow(QPainter& painter, const QRect& rect, QStyle::State state, const ResultRow& row,
                   const QString& fileLabel, const QColor& found, int widestLine = 0);

// The x (from the row's left edge) where the texts of a match row begin when the widest
// line number in view is widestLine.
int ResultRowTextLeft(const QFontMetrics& metrics, int widestLine);

} // namespace kwerda

Q_DECLARE_METATYPE(kwerda::ResultRow)
