/*
 * Sets up the application object: it names the program and keeps its palette readable, both at
 * construction and after every palette change. Exceptions that escape event delivery are caught in
 * notify() and passed to reportError, which calls the reporter that was set or shows a critical
 * message box. Termination signals reach the event loop through a socket pair: the handler writes
 * one byte, and a notifier on the other end drains it and quits.
 */
#include "app/application.h"

#include "controls/contrast.h"
#include "ui/command_host.h"

#include <QMessageBox>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <exception>

#include <sys/socket.h>
#include <unistd.h>

namespace kwerda {

namespace {
KwerdaApplication::ErrorReporter& reporter() {
    static KwerdaApplication::ErrorReporter r;
    return r;
}

// A signal is told to the event loop through a socket pair: the handler may only write.
int signalSockets[2] = {-1, -1};

void OnTerminationSignal(int) {
    // write() may change errno, and the code the signal interrupted may still read it, so its
    // value is put back.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(signalSockets[1], &byte, 1);
    errno = saved;
}
} // namespace

void KwerdaApplication::quitOnTerminationSignals() {
    // Returns when the pair already exists, so a second call installs nothing twice, or when
    // socketpair fails, leaving the signals' handling unchanged.
    if (signalSockets[0] >= 0 ||
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalSockets) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalSockets[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [] {
        char bytes[16];
        // The read end is non-blocking, so the loop ends once every pending byte is taken; several
        // signals that arrive before the notifier runs give one quit.
        while (read(signalSockets[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action{};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND gives a signal its default action back after one delivery; SA_RESTART resumes
    // system calls that the handler interrupted.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

KwerdaApplication::KwerdaApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Kwerda"));
    setApplicationDisplayName(QStringLiteral("Kwerda"));
    setApplicationVersion(QStringLiteral("1.00"));
    makePaletteReadable();
}

void KwerdaApplication::makePaletteReadable() {
    const QPalette now = palette();
    const QPalette readable = ReadablePalette(now);
    // Setting it sends another change, which finds nothing left to do.
    if (readable != now)
        setPalette(readable);
}

bool KwerdaApplication::event(QEvent* event) {
    if (event->type() == QEvent::ApplicationPaletteChange)
        makePaletteReadable();
    return QApplication::event(event);
}

bool KwerdaApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportError(currentErrorText());
    }
    return false;
}

QString KwerdaApplication::currentErrorText() {
    return CommandHost::CurrentErrorText();
}

void KwerdaApplication::setErrorReporter(ErrorReporter r) {
    reporter() = std::move(r);
}

void KwerdaApplication::reportError(const QString& text) {
    if (reporter()) {
        reporter()(text);
        return;
    }
    QMessageBox::critical(activeWindow(), QStringLiteral("Kwerda"), text);
}

} // namespace kwerda
