// kwerda: the window. Options: --home DIR (the program folder: configuration,
// histories, languages), --screenshots DIR (save a picture of each page and exit).
// A file named on the command line (other than a results or settings file) opens on
// the "Przeszukaj plik" page.
#include "app/application.h"
#include "app/main_window.h"
#include "app/screenshots.h"
#include "platform/program_folder.h"
#include "ui/language_dialog.h"
#include "ui/single_file_commands.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    kwerda::KwerdaApplication app(argc, argv);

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
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("A file to open on the \"Przeszukaj plik\" page."),
                                 QStringLiteral("[FILE]"));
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
    if (!parser.positionalArguments().isEmpty()) {
        const QFileInfo file(parser.positionalArguments().constFirst());
        const QString suffix = file.suffix().toLower();
        if (suffix != QLatin1String("kws") && suffix != QLatin1String("kwe")) {
            kwerda::RunCommand([&window, &file] {
                const std::string path = QFile::encodeName(file.absoluteFilePath()).toStdString();
                if (window.singleFileCommands().openFile(path))
                    window.ZSzukajWPlikachClick(kwerda::TGlowna::PagePrzeszukajPlik);
            });
        }
    }
    const int code = app.exec();
    try {
        window.FormDestroy();
    } catch (const std::exception& e) {
        // The end's writes stop at the first failure; the user learns which file.
        kwerda::KwerdaApplication::reportError(QString::fromUtf8(e.what()));
    }
    return code;
}
