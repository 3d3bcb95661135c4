// The search page under load: a run over a large tree started from the window, with the
// longest pause of the window's event loop while it works, the memory the rows take,
// and the time to save, load and scroll through them.
// Usage: kwerda_window_bench FOLDER EXPRESSION   (run offscreen or under a display)
#include "app/main_window.h"
#include "controls/qe_history_combo_box.h"
#include "controls/qe_no_focus_list_box.h"
#include "controls/qe_path_progress_bar.h"
#include "ui/dialogs.h"
#include "ui/search_commands.h"
#include "ui/search_page.h"
#include "ui/sound.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <string>

using namespace kwerda;

namespace {

// Resident memory now and at its peak, in KiB.
std::pair<long, long> Memory() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long rss = 0, peak = 0;
    while (status >> key) {
        if (key == "VmRSS:")
            status >> rss;
        else if (key == "VmHWM:")
            status >> peak;
    }
    return {rss, peak};
}

class AnswerDialogs : public Dialogs {
public:
    QString path;
    std::optional<FileDialogAnswer> getOpenFileName(QWidget*, const FileDialogRequest&) override {
        return FileDialogAnswer{path, 0};
    }
    std::optional<FileDialogAnswer> getSaveFileName(QWidget*, const FileDialogRequest&) override {
        return FileDialogAnswer{path, 0};
    }
    std::optional<QColor> getColor(QWidget*, const QColor&) override { return std::nullopt; }
    QString getExistingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
    void information(QWidget*, const QString&, const QString& text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    void error(QWidget*, const QString&, const QString& text) override {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
};

class Silent : public SoundPlayer {
public:
    void playEvent(const QString&) override {}
    void playFile(const QString&) override {}
};

// The longest gap between two turns of the event loop while `work` runs to its end.
struct PauseMeter {
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer tick;
    PauseMeter() {
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
    }
    void start() {
        clock.start();
        last = 0;
        longest = 0;
        tick.start();
    }
    double stopMs() {
        tick.stop();
        return longest / 1e6;
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER EXPRESSION\n", argv[0]);
        return 2;
    }
    QTemporaryDir home;
    AnswerDialogs dialogs;
    dialogs.path = home.filePath(QStringLiteral("rows.kws"));
    Silent sound;
    TGlowna window(home.path(), &dialogs, &sound);
    window.FormCreate();
    window.show();
    SearchPage& page = *window.SzukajWPlikach;
    page.Katalog->setEditText(QString::fromLocal8Bit(argv[1]));
    page.Wyrazenie1->setPlainText(QString::fromLocal8Bit(argv[2]));
    QApplication::processEvents();

    const auto before = Memory();
    PauseMeter pauses;
    QElapsedTimer wall;
    QEventLoop loop;
    QObject::connect(&window.searchCommands(), &SearchCommands::runEnded, &loop, &QEventLoop::quit);
    pauses.start();
    wall.start();
    page.Start->click();
    loop.exec();
    const double runMs = wall.elapsed();
    const double runPause = pauses.stopMs();
    const auto after = Memory();
    const size_t rows = window.searchCommands().wyniki().size();
    std::printf("run: %s\n", qPrintable(page.Postep->Path()));
    std::printf("rows: %zu, run %.0f ms, longest event-loop pause during the run %.1f ms\n", rows, runMs, runPause);
    std::printf("memory: %ld KiB before, %ld KiB after (%.1f bytes a row), peak %ld KiB\n", before.first,
                after.first, rows ? (after.first - before.first) * 1024.0 / rows : 0.0, after.second);

    // Scrolling: to the end and back, one page at a time for a while, each repaint done.
    TQeNoFocusListBox* list = page.WynikiWyszukiwania;
    QScrollBar* bar = list->verticalScrollBar();
    wall.restart();
    pauses.start();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    bar->setValue(bar->maximum() / 2);
    QApplication::processEvents();
    for (int i = 0; i < 200; ++i) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        list->viewport()->repaint();
    }
    std::printf("scroll: jumps and 200 page steps with repaints in %lld ms (longest step %.1f ms)\n",
                static_cast<long long>(wall.elapsed()), pauses.stopMs());

    // The results file: save and load back from the buttons.
    wall.restart();
    page.ZapiszWyniki1->click();
    const qint64 saveMs = wall.restart();
    page.WczytajWyniki1->click();
    QApplication::processEvents();
    const qint64 loadMs = wall.elapsed();
    std::printf("results file: %lld MiB saved in %lld ms, loaded in %lld ms (%zu rows)\n",
                static_cast<long long>(QFile(dialogs.path).size() >> 20), static_cast<long long>(saveMs),
                static_cast<long long>(loadMs), window.searchCommands().wyniki().size());
    std::printf("memory after load: %ld KiB, peak %ld KiB\n", Memory().first, Memory().second);
    return 0;
}
