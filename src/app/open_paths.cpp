/*
 * Sorts the paths given on the command line into folders, a results file, a settings file and any
 * other file, and hands each kind to the window's commands. KindOf decides the kind from what the
 * path is on disk and from its suffix. Only the last results, settings and other file are kept,
 * while every folder is kept. Settings are loaded before the folder field is filled, and the
 * results and the file come after it. Each load runs under RunCommand, and the page shown at the
 * end depends on the kind of the last path.
 */
#include "app/open_paths.h"

#include "app/application.h"
#include "app/main_window.h"
#include "controls/qe_history_combo_box.h"
#include "ui/search_commands.h"
#include "ui/search_page.h"
#include "ui/single_file_commands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kwerda {

namespace {

enum class Kind { Folder, Results, Settings, File };

// A folder is recognised before its suffix is looked at, so a folder named "old.kws" counts as a
// folder. The suffix is compared in lower case, so "A.KWS" is a results file and "a.KWE" a
// settings file.
Kind KindOf(const QFileInfo& info) {
    if (info.isDir())
        return Kind::Folder;
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("kws"))
        return Kind::Results;
    if (suffix == QLatin1String("kwe"))
        return Kind::Settings;
    return Kind::File;
}

} // namespace

void OpenPaths(TGlowna& window, const QStringList& paths) {
    if (paths.isEmpty())
        return;
    QStringList folders;
    QString results, settings, file;
    // Overwritten on every pass, so after the loop it holds the kind of the last path; paths is
    // not empty here.
    Kind last = Kind::File;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // cleanPath removes "." and ".." parts and any trailing slash except that of "/" itself,
        // so "./docs/." from /home/u becomes "/home/u/docs".
        const QString absolute = QDir::cleanPath(info.absoluteFilePath());
        last = KindOf(info);
        switch (last) {
        case Kind::Folder:
            // The slash is added back to every folder except the root: "/home/u/docs" becomes
            // "/home/u/docs/", and "/" stays "/".
            folders << (absolute.endsWith(QLatin1Char('/')) ? absolute : absolute + QLatin1Char('/'));
            break;
        case Kind::Results:
            results = absolute;
            break;
        case Kind::Settings:
            settings = absolute;
            break;
        case Kind::File:
            file = absolute;
            break;
        }
    }

    SearchCommands& search = window.searchCommands();
    if (!settings.isEmpty())
        RunCommand([&] { search.loadSettings(settings); });
    if (!folders.isEmpty())
        window.SzukajWPlikach->Katalog->setEditText(folders.join(QLatin1Char(';')));
    if (!results.isEmpty())
        RunCommand([&] { search.loadResults(results); });
    bool fileShown = false;
    if (!file.isEmpty())
        RunCommand([&] { fileShown = window.singleFileCommands().openFile(QFile::encodeName(file).toStdString()); });

    // A last plain file switches to the single-file page only if it was actually shown, and
    // otherwise the current page stays. A last folder, results or settings path always shows the
    // search page; for "a.txt src/" that is the search page.
    if (last == Kind::File) {
        if (fileShown)
            window.ZSzukajWPlikachClick(TGlowna::PagePrzeszukajPlik);
    } else {
        window.ZSzukajWPlikachClick(TGlowna::PageSzukajWPlikach);
    }
}

} // namespace kwerda
