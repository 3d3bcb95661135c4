#include "app/screenshots.h"

#include "app/main_window.h"
#include "lang/qt/window_language.h"

#include <QApplication>
#include <QComboBox>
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
    // The language list as a first start fills it, the built-in language chosen.
    if (QComboBox* languages = window.language().optionsList(); languages && languages->count() == 0) {
        languages->addItems(window.language().languages());
        languages->setCurrentIndex(0);
    }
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
