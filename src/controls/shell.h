#pragma once
// What the program hands to the desktop: opening an address or a file in the program
// the desktop associates with it, and a plain message box. Both go through hooks so
// that tests can watch them instead of opening anything.
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace kwerda::shell {

using OpenUrlHook = std::function<void(const QUrl& url)>;
using ShowMessageHook = std::function<void(QWidget* parent, const QString& text)>;

// Opens the address with the desktop (QDesktopServices::openUrl unless replaced); the
// result is not examined.
void openUrl(const QUrl& url);
// A plain message box with an OK button over `parent` (modal), unless replaced.
void showMessage(QWidget* parent, const QString& text);

// Replace the behaviour; an empty function restores the desktop's. Each returns the
// hook that was in force.
OpenUrlHook setOpenUrlHook(OpenUrlHook hook);
ShowMessageHook setShowMessageHook(ShowMessageHook hook);

} // namespace kwerda::shell
