// The single-file page under load: a large file opened, counted, stepped through,
// replaced and saved from the page's buttons, with the time each command takes and the
// longest pause of the window's event loop while it works (what the user sees as a
// frozen window).
// Usage: kwerda_single_file_bench [MEGABYTES [open [view]]]   (default 20; "open": only
// Open, Find, Next and Close, with the memory they take and give back; "view": the file
// goes to the large-file view whatever its size; offscreen unless QT_QPA_PLATFORM says
// otherwise). Built with -DKWERDA_BENCH=ON.
// The page's own large-file limit holds: a file over it is opened anyway (the bench
// answers the question with Yes) and shown read-only in the large-file view, a smaller
// one goes into the editor.
#include "app/main_window.h"
#include "controls/qe_history_combo_box.h"
#include "controls/qe_path_progress_bar.h"
#include "controls/large_text_view.h"
#include "ui/dialogs.h"
#include "ui/options_page.h"
#include "ui/single_file_commands.h"
#include "ui/single_file_page.h"
#include "ui/sound.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace kwerda;

namespace {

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
    void information(QWidget*, const QString&, const QString&) override {}
    bool question(QWidget*, const QString&, const QString&) override { return true; }
    void error(QWidget*, const QString&, const QString& text) override {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
};

class Silent : public SoundPlayer {
public:
    void playEvent(const QString&) override {}
    void playFile(const QString&) override {}
};

long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key)
        if (key == field)
            status >> value;
    return value;
}
long PeakKiB() {
    return StatusKiB("VmHWM:");
}
long NowKiB() {
    return StatusKiB("VmRSS:");
}

// Ticks every 5 ms on the window's thread; the longest gap between two ticks is the
// longest time the window could not paint.
class StallMeter : public QObject {
public:
    StallMeter() {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] { worst_ = std::max(worst_, since_.restart()); });
    }
    void start() {
        worst_ = 0;
        since_.start();
        timer_.start();
    }
    qint64 stop() {
        QApplication::processEvents();
        worst_ = std::max(worst_, since_.elapsed());
        timer_.stop();
        return worst_;
    }

private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 worst_ = 0;
};

template <class F> void Measure(const char* what, F command, int repeat = 1) {
    StallMeter meter;
    QApplication::processEvents();
    meter.start();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < repeat; ++i)
        command();
    const qint64 ms = t.elapsed();
    const qint64 stall = meter.stop();
    if (repeat == 1)
        std::printf("%-36s %8lld ms   longest pause %6lld ms\n", what, (long long)ms, (long long)stall);
    else
        std::printf("%-36s %8.1f ms each (%d)   longest pause %6lld ms\n", what, double(ms) / repeat, repeat,
                    (long long)stall);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 20;
    const bool openOnly = argc > 2 && std::string(argv[2]) == "open";
    if (argc > 3 && std::string(argv[3]) == "view")
        SingleFileCommands::setLargeFileLimit(0);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.txt"));
    {
        // Lines of Polish text in UTF-8 with LF breaks; every line holds "kota" once.
        const std::string line = "Ala ma kota, a kot ma Alę; zażółć gęślą jaźń 0123456789 wiersz ";
        std::string text;
        text.reserve(size_t(megabytes) << 20);
        for (long n = 0; text.size() < (size_t(megabytes) << 20); ++n)
            text += line + std::to_string(n) + '\n';
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), qint64(text.size())) != qint64(text.size()))
            return 1;
        std::printf("file: %.1f MB, %ld lines of UTF-8 text with LF breaks\n", text.size() / 1048576.0,
                    long(std::count(text.begin(), text.end(), '\n')));
    }

    AnswerDialogs dialogs;
    dialogs.path = path;
    Silent sound;
    QTemporaryDir home;
    TGlowna w(home.path(), &dialogs, &sound);
    w.Opcje->setCodePageName(QStringLiteral("utf-8"));
    w.resize(1000, 700);
    w.show();
    w.ZSzukajWPlikachClick(TGlowna::PagePrzeszukajPlik);
    SingleFilePage& p = *w.PrzeszukajPlik;

    const long before = NowKiB();
    Measure("Open (read, show)", [&] { p.WczytajPlik->click(); });
    const bool large = !p.PodgladPliku->isHidden();
    std::printf("  shown in the %s\n", large ? "large-file view (read-only)" : "editor");
    std::printf("  memory: %ld MiB before, %ld MiB open, peak %ld MiB (%.1f times the file)\n", before / 1024,
                NowKiB() / 1024, PeakKiB() / 1024, double(PeakKiB() - before) / 1024 / megabytes);
    if (openOnly) {
        p.Wyrazenie2->setPlainText(QStringLiteral("kota"));
        Measure("Find: count every match", [&] { p.Znajdz->click(); });
        std::printf("  status: %s\n", qPrintable(p.Stan->Path()));
        Measure("Next (select the next match)", [&] { p.Nastepny->click(); }, 200);
        std::printf("  memory: %ld MiB now, peak %ld MiB (%.1f times the file)\n", NowKiB() / 1024,
                    PeakKiB() / 1024, double(PeakKiB() - before) / 1024 / megabytes);
        Measure("Close", [&] { p.Zamknij->click(); });
        std::printf("  memory after Close: %ld MiB (%ld MiB before Open)\n", NowKiB() / 1024, before / 1024);
        return 0;
    }
    p.Wyrazenie2->setPlainText(QStringLiteral("kota"));
    Measure("Find: count every match", [&] { p.Znajdz->click(); });
    std::printf("  status: %s\n", qPrintable(p.Stan->Path()));
    Measure("Next (select the next match)", [&] { p.Nastepny->click(); }, 200);
    p.ZamienNa2->setEditText(QStringLiteral("psa"));
    p.Zamieniaj2->setChecked(true);
    Measure("Find in replace mode (count, replace)", [&] { p.Znajdz->click(); });
    Measure("Next in replace mode", [&] { p.Nastepny->click(); }, 200);
    p.Zamieniaj2->setChecked(false);
    p.Wyrazenie2->setPlainText(QStringLiteral("\\w+"));
    Measure("Find \\w+: count every word", [&] { p.Znajdz->click(); });
    std::printf("  status: %s\n", qPrintable(p.Stan->Path()));
    p.Wyrazenie2->setPlainText(QStringLiteral("kota"));
    Measure("Replace all kota -> psa", [&] { p.Wszystkie->click(); });
    std::printf("  status: %s\n", qPrintable(p.Stan->Path()));
    Measure("Save (write through a temporary)", [&] { p.ZapiszPlik->click(); });
    std::printf("saved: %.1f MB; peak memory %ld MiB\n", QFile(path).size() / 1048576.0, PeakKiB() / 1024);
    Measure("Close", [&] { p.Zamknij->click(); });
    std::printf("  memory after Close: %ld MiB (%ld MiB before Open)\n", NowKiB() / 1024, before / 1024);
    return 0;
}
