#include "app/application.h"

#include <QMessageBox>
#include <exception>

namespace kwerda {

namespace {
KwerdaApplication::ErrorReporter& reporter() {
    static KwerdaApplication::ErrorReporter r;
    return r;
}
} // namespace

KwerdaApplication::KwerdaApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Kwerda"));
    setApplicationDisplayName(QStringLiteral("Kwerda"));
    setApplicationVersion(QStringLiteral("1.00"));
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
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Nieznany błąd");
    }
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
