#pragma once
// The application object. Errors that a command does not handle end that command and
// reach this one place, which shows their text in a message box; the program keeps
// running.
#include <QApplication>
#include <exception>
#include <functional>

namespace kwerda {

class KwerdaApplication : public QApplication {
    Q_OBJECT
public:
    KwerdaApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // From here on, the end of the session (SIGTERM), of the terminal (SIGHUP) or Ctrl+C
    // (SIGINT) ends the event loop as quitting does, so that what follows exec() still
    // saves the configuration and the histories. A second such signal ends the program
    // at once.
    void quitOnTerminationSignals();

    // Shows the text of an error that no command handled. Tests replace it.
    using ErrorReporter = std::function<void(const QString& text)>;
    static void setErrorReporter(ErrorReporter reporter);
    static void reportError(const QString& text);
    // The text of the exception being handled, for reportError.
    static QString currentErrorText();

protected:
    // A new palette (a colour scheme chosen while running) is made readable as the
    // first one is.
    bool event(QEvent* event) override;

private:
    // Every text colour of the application's palette readable on what it is drawn on
    // (ReadablePalette): done at the start and after every change of the palette.
    void makePaletteReadable();
};

// Runs a command of the window; what it throws goes to the error box. Commands
// connected through it never let an error unwind through the toolkit's own event code
// (which would leak what that code holds); notify() stays as the safety net.
template <class Command> void RunCommand(Command&& command) {
    try {
        command();
    } catch (...) {
        KwerdaApplication::reportError(KwerdaApplication::currentErrorText());
    }
}

} // namespace kwerda
