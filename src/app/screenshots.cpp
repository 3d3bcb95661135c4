#include "app/screenshots.h"

#include "app/main_window.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QStackedWidget>

namespace kwerda {

bool SaveScreenshots(TGlowna& window, const QString& folder, QString* error) {
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("Cannot create %1").arg(folder);
        return false;
    }
    const int previous = window.currentPage();
    window.show();
    bool ok = true;
    for (int page = 0; page < window.Strony->count(); ++page) {
        window.ZSzukajWPlikachClick(page);
        QApplication::processEvents();
        const QString file =
            QDir(folder).filePath(window.Strony->widget(page)->objectName() + QStringLiteral(".png"));
        if (!window.grab().save(file, "PNG")) {
            if (error)
                *error = QStringLiteral("Cannot write %1").arg(file);
            ok = false;
            break;
        }
    }
    window.ZSzukajWPlikachClick(previous);
    return ok;
}

} // namespace kwerda
