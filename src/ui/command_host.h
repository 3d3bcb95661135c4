#pragma once
// What the commands of the pages need of the window around them, and no more: the
// window as the owner of their dialogs, the message texts, the dialogs and the sound,
// the options page, the program folder, the few values of the window a run takes, the
// single-file page as the place a result opens, and the one place that shows an error
// no command handled. The main window gives it to the commands it makes; a page's
// commands can work in any other window that gives it (the tests do).
#include "ui/colour_panel.h"

#include <QString>
#include <cstdint>
#include <string>

class QWidget;

namespace kwerda {

class Dialogs;
class OptionsPage;
class SoundPlayer;
struct Messages;

class CommandHost {
public:
    virtual ~CommandHost() = default;

    // The window: the owner of the commands' dialogs, message boxes and small windows.
    virtual QWidget& window() = 0;
    // The message texts of the window's language; a language read changes them in
    // place, so a reference taken once follows it.
    virtual Messages& messages() = 0;
    virtual Dialogs& dialogs() = 0;
    virtual SoundPlayer& sound() = 0;
    // Where the configuration, the histories and the undo journal live; ends in '/'.
    virtual const QString& programFolder() const = 0;
    // The options page: the values the commands read (code page, context characters,
    // colours, separators, the end sound) and the options a run holds still.
    virtual OptionsPage& options() = 0;

    // The window's ZnakiOtoczenia, KolorZnalezionego and OstatniPlik: a run takes the
    // context characters and the found-text colour from the options and forgets the
    // file of the latest record; the rows are drawn in the colour.
    virtual void setContextChars(int chars) = 0;
    virtual ColorRef foundColour() const = 0;
    virtual void setFoundColour(ColorRef colour) = 0;
    virtual void clearLastFile() = 0;

    // Opens a row of the results list on the single-file page and brings that page up:
    // the file `path` (bytes as the file system gave them), the match at the 1-based
    // position `pozycja` of its search text with `dlugosc` characters selected and in
    // view, or the caret at the start for a file-header row. False when the user kept
    // unsaved changes there (nothing changed). Throws std::runtime_error with the
    // system's reason when the file cannot be read.
    virtual bool showResult(const std::string& path, bool fileHeader, int32_t pozycja, int32_t dlugosc) = 0;

    // Shows the text of an error that no command handled (the window's error box).
    virtual void reportError(const QString& text) = 0;

    // Runs a command; what it throws goes to reportError. Commands connected through
    // it never let an error unwind through the toolkit's own event code.
    template <class Command> void run(Command&& command) {
        try {
            command();
        } catch (...) {
            reportError(CurrentErrorText());
        }
    }

    // The text of the exception being handled: its what(), or "Nieznany błąd".
    static QString CurrentErrorText();
};

} // namespace kwerda
