#pragma once
// A file dialog of the window as a named object: its filter is a language text (in the
// form "Description|*.ext|Description|*.ext"), and it keeps the file and the entry
// last chosen while the program runs. Showing it goes through Dialogs.
#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace kwerda {

class Dialogs;

class FileDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString filter READ filter WRITE setFilter)
    Q_PROPERTY(QString defaultExt READ defaultExt WRITE setDefaultExt)
public:
    enum Mode { Open, Save };

    FileDialog(Mode mode, const QString& objectName, const QString& filter,
               const QString& defaultExt, QObject* parent);

    Mode mode() const { return mode_; }
    const QString& filter() const { return filter_; }
    void setFilter(const QString& filter) { filter_ = filter; }
    const QString& defaultExt() const { return defaultExt_; }
    void setDefaultExt(const QString& ext) { defaultExt_ = ext; }

    // Save: ask before replacing an existing file.
    bool overwritePrompt = false;
    // The default extension follows the entry chosen ("*.htm" gives "htm").
    bool extensionFollowsFilter = false;

    // Shows the dialog; true when the user confirmed. fileName() and filterIndex()
    // then hold the choice, and the next showing starts from them.
    bool execute(Dialogs& dialogs, QWidget* parent);

    QString fileName() const { return fileName_; }
    // 1-based entry of the filter chosen at the last confirmation (1 before any).
    int filterIndex() const { return filterIndex_; }

    // "A (*.x)|*.x|B|*.y;*.z" -> {"A (*.x)", "B (*.y *.z)"}: Qt name filters, the
    // description's own pattern list replaced by the pattern part, "*.*" meaning
    // every file ("*").
    static QStringList qtFilters(const QString& filter);

private:
    Mode mode_;
    QString filter_;
    QString defaultExt_;
    QString fileName_;
    int filterIndex_ = 1;
};

} // namespace kwerda
