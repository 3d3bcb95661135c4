/*
 * Each call uses its hook when one is set and otherwise falls back to QDesktopServices or
 * QMessageBox. The hooks live in function-local statics created on first use.
 */
#include "controls/shell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>

namespace kwerda::shell {

namespace {
OpenUrlHook& openHook() {
    static OpenUrlHook hook;
    return hook;
}
ShowMessageHook& messageHook() {
    static ShowMessageHook hook;
    return hook;
}
} // namespace

void openUrl(const QUrl& url) {
    if (openHook()) {
        openHook()(url);
        return;
    }
    QDesktopServices::openUrl(url);
}

void showMessage(QWidget* parent, const QString& text) {
    if (messageHook()) {
        messageHook()(parent, text);
        return;
    }
    QMessageBox::information(parent, QApplication::applicationDisplayName(), text);
}

OpenUrlHook setOpenUrlHook(OpenUrlHook hook) {
    // The previous hook is moved out before the new one goes in, so a test can restore it
    // afterwards.
    OpenUrlHook old = std::move(openHook());
    openHook() = std::move(hook);
    return old;
}

ShowMessageHook setShowMessageHook(ShowMessageHook hook) {
    ShowMessageHook old = std::move(messageHook());
    messageHook() = std::move(hook);
    return old;
}

} // namespace kwerda::shell
