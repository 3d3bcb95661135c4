// kwerda: the window. Options: --home DIR (the program folder: configuration,
// histories, languages), --screenshots DIR (save a picture of each page and exit).
// The paths named on the command line are opened as OpenPaths says: folders to search,
// a results file, a search-settings file, a file for the "Przeszukaj plik" page.
#include "app/application.h"
#include "app/main_window.h"
#include "app/open_paths.h"
#include "app/screenshots.h"
#include "platform/program_folder.h"
#include "ui/language_dialog.h"

#include <QCommandLineParser>
#include <QDir>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    kwerda::KwerdaApplication app(argc, argv);
    app.quitOnTerminationSignals();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kwerda: search and replace in many files."));
    parser.addHelpOption();
    const QCommandLineOption home(QStringLiteral("home"),
                                  QStringLiteral("Use DIR as the program folder."), QStringLiteral("DIR"));
    const QCommandLineOption screenshots(QStringLiteral("screenshots"),
                                         QStringLiteral("Save a picture of each page to DIR and exit."),
                                         QStringLiteral("DIR"));
    parser.addOption(home);
    parser.addOption(screenshots);
    parser.addPositionalArgument(QStringLiteral("path"),
                                 QStringLiteral("Folders to search, a results file (.kws), a search-settings "
                                                "file (.kwe), or a file to open on the \"Przeszukaj plik\" page."),
                                 QStringLiteral("[PATH...]"));
    parser.process(app);

    if (parser.isSet(home))
        kwerda::SetProgramFolder(QDir(parser.value(home)).absolutePath().toStdString());
    const QString folder = QString::fromStdString(kwerda::ProgramFolder());

    kwerda::TGlowna window(folder);
    if (parser.isSet(screenshots)) {
        // The pictures show the built-in state, whatever the configuration holds.
        QString error;
        if (!kwerda::SaveScreenshots(window, parser.value(screenshots), &error)) {
            std::fprintf(stderr, "kwerda: %s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }

    try {
        window.FormCreate();
    } catch (const std::exception& e) {
        kwerda::KwerdaApplication::reportError(QString::fromUtf8(e.what()));
    }
    // The language dialog, on the first start only, before the window is shown.
    kwerda::RunCommand([&window] {
        kwerda::TJezykowa jezykowa(window.language());
        jezykowa.FormCreate();
    });
    window.showAtStart();
    kwerda::OpenPaths(window, parser.positionalArguments());
    const int code = app.exec();
    try {
        window.FormDestroy();
    } catch (const std::exception& e) {
        // The end's writes stop at the first failure; the user learns which file.
        kwerda::KwerdaApplication::reportError(QString::fromUtf8(e.what()));
    }
    return code;
}
