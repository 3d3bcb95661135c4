#pragma once
// Every dialog the window asks the user through: file dialogs, the colour dialog, the
// folder choice and the message boxes. The window holds one Dialogs object; the
// program uses QtDialogs, tests answer through a fake of their own.
#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace kwerda {

struct FileDialogRequest {
    enum Mode { Open, Save };
    Mode mode = Open;
    QString title;
    // Qt name filters, "Description (*.ext *.other)", in the order shown.
    QStringList filters;
    int filterIndex = 0;          // 0-based entry selected when the dialog opens
    QString defaultSuffix;        // appended to a name typed without an extension
    // The default suffix follows the chosen entry's first pattern ("*.htm" gives
    // "htm"; "*" gives none).
    bool suffixFollowsFilter = false;
    QString initialPath;          // folder or file the dialog starts at
    bool overwritePrompt = false; // Save: ask before replacing a file
};

// The answer to "Save the changes?" before changed text is dropped.
enum class SaveChoice { Save, Discard, Cancel };

struct FileDialogAnswer {
    QString path;                 // absolute path of the file chosen
    int filterIndex = 0;          // 0-based entry chosen
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Nothing when the user cancels.
    virtual std::optional<FileDialogAnswer> getOpenFileName(QWidget* parent,
                                                            const FileDialogRequest& request) = 0;
    virtual std::optional<FileDialogAnswer> getSaveFileName(QWidget* parent,
                                                            const FileDialogRequest& request) = 0;
    // Opens on `initial` with the custom-colour part shown; nothing on cancel.
    virtual std::optional<QColor> getColor(QWidget* parent, const QColor& initial) = 0;
    // The chosen folder's full path; empty on cancel.
    virtual QString getExistingDirectory(QWidget* parent, const QString& title,
                                         const QString& startFolder) = 0;
    // Information and error boxes with an OK button.
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    // Asks whether changed text is to be saved before it is dropped: Save, Discard or
    // Cancel (also when the user closes the box). Without an answer of its own a
    // Dialogs object keeps the text (Cancel).
    virtual SaveChoice askSaveChanges(QWidget* parent, const QString& title, const QString& text) {
        return SaveChoice::Cancel;
    }
    // A question with Yes and No; true for Yes. Without an answer of its own a Dialogs
    // object says No.
    virtual bool question(QWidget* parent, const QString& title, const QString& text) { return false; }
    // Shows the unified diff of a replacing run, coloured (DiffView), with text above it,
    // and asks whether the run is to go on; true when the user confirms. Without an
    // answer of its own a Dialogs object says no.
    virtual bool confirmDiff(QWidget* parent, const QString& title, const QString& text, const QString& diff) {
        return false;
    }
};

// The desktop's dialogs through Qt.
class QtDialogs : public Dialogs {
public:
    std::optional<FileDialogAnswer> getOpenFileName(QWidget* parent,
                                                    const FileDialogRequest& request) override;
    std::optional<FileDialogAnswer> getSaveFileName(QWidget* parent,
                                                    const FileDialogRequest& request) override;
    std::optional<QColor> getColor(QWidget* parent, const QColor& initial) override;
    QString getExistingDirectory(QWidget* parent, const QString& title,
                                 const QString& startFolder) override;
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    SaveChoice askSaveChanges(QWidget* parent, const QString& title, const QString& text) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
    bool confirmDiff(QWidget* parent, const QString& title, const QString& text, const QString& diff) override;
};

// The suffix a name filter's first pattern gives: "Pliki HTML (*.htm)" -> "htm";
// "(*)", "(*.*)" or no pattern -> "".
QString suffixOfFilter(const QString& filter);

} // namespace kwerda
