/*
 * Renders every page of the main window to a PNG after filling it with a sample search. Sample
 * files are written to a temporary folder, and a search over them is started with the Start button
 * and waited for in a local event loop. The second result row is then selected and that result is
 * opened on the single-file page. Each page is then shown in turn, given a chance to paint,
 * grabbed and saved under its widget's object name. The page that was current before is shown
 * again at the end, also after a failed write.
 */
#include "app/screenshots.h"

#include "app/main_window.h"
#include "controls/qe_history_combo_box.h"
#include "lang/qt/window_language.h"
#include "ui/options_page.h"
#include "ui/search_commands.h"
#include "ui/search_page.h"
#include "controls/qe_no_focus_list_box.h"
#include "ui/single_file_commands.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

namespace kwerda {

namespace {

// A few files of sample text, searched from the search page as a user would, the
// second result opened on the single-file page.
void ShowSampleSearch(TGlowna& window, const QString& folder) {
    // Names are relative to the sample folder and may contain subfolders; put creates those
    // subfolders before writing.
    const struct {
        const char* name;
        const char* text;
    } files[] = {
        {"notatki/zakupy.txt", "Kupić: mleko, chleb, karmę dla kota.\nOddać książkę do biblioteki.\n"},
        {"notatki/plan.txt", "Poniedziałek: przegląd kodu.\nWtorek: wizyta z kotem u weterynarza.\n"
                             "Środa: spacer z psem, jeśli nie pada.\n"},
        {"opowiadanie.txt", "Kot siedział na parapecie i patrzył na deszcz.\n"
                            "Pies spał pod stołem, a kot udawał, że go nie widzi.\n"},
        {"kod/zwierzeta.c", "struct kot { int wiek; };\nvoid pogladz_kota(struct kot *k);\n"},
    };
    // A file that cannot be opened is passed over without a word, so the sample search then simply
    // has fewer files.
    auto put = [&folder](const char* name, const QByteArray& text) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(text);
    };
    for (const auto& f : files)
        put(f.name, f.text);
    // A long diary with tabs: rows with four-digit line numbers and tab marks.
    QByteArray diary;
    // Days 1 to 1236 hold no match, and then "dzień 1237" and "dzień 1238" follow: 1238 lines, so
    // the rows of this file show four-digit line numbers, and only the last two lines can match.
    for (int day = 1; day <= 1236; ++day)
        diary += "dzień " + QByteArray::number(day) + ":\tbez zmian\n";
    diary += "dzień 1237:\tkot wrócił do domu\ndzień 1238:\tpies szczeka na kota\n";
    put("dziennik/2024.txt", diary);
    // The sample files are searched as UTF-8, whatever code page the options held before.
    window.Opcje->setCodePageName(QStringLiteral("utf-8"));
    SearchPage& page = *window.SzukajWPlikach;
    page.Katalog->setEditText(folder + QLatin1Char('/'));
    page.Maska->setEditText(QStringLiteral("*.*"));
    page.Wyrazenie1->setPlainText(QStringLiteral("\\b(kot|kota|kotem|psem)\\b"));
    // The loop is connected before the click, so a runEnded sent while the run starts is not lost.
    // The loop is entered only while running() is still true, because a run already ended would
    // never send the signal that quits it.
    QEventLoop loop;
    QObject::connect(&window.searchCommands(), &SearchCommands::runEnded, &loop, &QEventLoop::quit);
    page.Start->click();
    if (window.searchCommands().running())
        loop.exec();
    const Wyniki& list = window.searchCommands().wyniki();
    // A match row selected, as after a click.
    if (list.size() > 1) {
        QAbstractItemView* rows = page.WynikiWyszukiwania;
        rows->setCurrentIndex(rows->model()->index(1, 0));
    }
    if (list.size() > 1) {
        // The record is copied out of the list, and its file name, position and length are passed
        // to the single-file page.
        const TWynik w = list[1];
        window.singleFileCommands().showResult(std::string(w.NazwaPliku), false, w.Pozycja, w.Dlugosc);
    }
}

} // namespace

// error may be null; it is set only when false is returned.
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
    // The sample folder and its files are removed when samples goes out of scope at the end of
    // this function, after all the pictures are taken. If it cannot be made, the pages are shown
    // without the sample search.
    QTemporaryDir samples;
    if (samples.isValid())
        ShowSampleSearch(window, samples.path() + QStringLiteral("/przyklady"));
    bool ok = true;
    for (int page = 0; page < window.Strony->count(); ++page) {
        window.ZSzukajWPlikachClick(page);
        // Lets the layout and repaint work caused by the page switch run before grab renders the
        // window.
        QApplication::processEvents();
        const QString file =
            QDir(folder).filePath(window.Strony->widget(page)->objectName() + QStringLiteral(".png"));
        // The first picture that cannot be saved ends the loop; pages after it are not saved.
        if (!window.grab().save(file, "PNG")) {
            if (error)
                *error = QStringLiteral("Cannot write %1").arg(file);
            ok = false;
            break;
        }
    }
    // Shows the remembered page again on both success and failure.
    window.ZSzukajWPlikachClick(previous);
    return ok;
}

} // namespace kwerda
