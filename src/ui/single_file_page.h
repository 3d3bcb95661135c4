#pragma once
// Page 1, "Przeszukaj plik": the expression, replacement and options of the
// single-file search above the splitter, the file commands and the editor below it.
#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace kwerda {

class FileDialog;
class TQeHistoryComboBox;
class LargeTextView;
class TQeIELikeSplitter;
class TQePathProgressBar;

class SingleFilePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultTopHeight = 131;  // height of PasekNarzedzi3, also its minimum

    explicit SingleFilePage(QWidget* parent = nullptr);

    int topPanelHeight() const;
    void setTopPanelHeight(int height);

    // Shows "Tryb wieloliniowy" in regular-expression mode and "Tylko całe słowa" in
    // plain-text mode, in the same place.
    void WyrazenieRegularne2Click();

    TQeIELikeSplitter* Rozdzielacz2;
    QFrame* PasekNarzedzi3;
    QFrame* DolnyPanel2;

    QLabel* LWyrazenie2;
    QPlainTextEdit* Wyrazenie2;
    QLabel* LZamienNa2;
    TQeHistoryComboBox* ZamienNa2;
    QToolButton* Zamieniaj2;
    QCheckBox* WyrazenieRegularne2;
    QCheckBox* IstotnaWielkoscLiter2;
    QCheckBox* TrybWieloliniowy2;
    QCheckBox* CaleSlowa2;
    QPushButton* Znajdz;
    QPushButton* Nastepny;
    QPushButton* Wszystkie;
    TQePathProgressBar* Stan;

    QPushButton* WczytajPlik;
    QPushButton* ZapiszPlik;
    QPushButton* ZapiszPlikJako;
    QPushButton* Zamknij;
    QLineEdit* PlikEdytora;
    QPlainTextEdit* Edytor;
    // In the editor's place, a file too large for it: read-only, with a note saying so
    // above it.
    LargeTextView* PodgladPliku;
    QLabel* TylkoDoOdczytu;

    FileDialog* DialogOtwieraniaPliku;
    FileDialog* DialogZapisywaniaPliku;
};

} // namespace kwerda
