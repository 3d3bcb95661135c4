#pragma once
// The application object. Errors that a command does not handle end that command and
// reach this one place, which shows their text in a message box; the program keeps
// running.
#include <QApplication>
#include <functional>

namespace kwerda {

class KwerdaApplication : public QApplication {
    Q_OBJECT
public:
    KwerdaApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the text of an error that no command handled. Tests replace it.
    using ErrorReporter = std::function<void(const QString& text)>;
    static void setErrorReporter(ErrorReporter reporter);
    static void reportError(const QString& text);
};

} // namespace kwerda
