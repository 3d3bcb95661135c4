// The one place that catches what a command does not handle: its text goes to the
// error box and the program keeps handling events; the application's colours, readable
// in every colour scheme.
#include "app/application.h"
#include "controls/qe_path_progress_bar.h"
#include "ui/search_page.h"
#include "palettes.h"
#include "window_fixture.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <stdexcept>

using namespace kwerda;

// Slot that counts each call before it throws, so a test can tell that the slot really ran as well
// as that its error was reported.
class Failing : public QObject {
    Q_OBJECT
public:
    // Raised before the throw, so it counts calls that failed.
    int calls = 0;
public slots:
    void fail() {
        ++calls;
        throw std::runtime_error("Unable to write to /x/Cfg.ini");
    }
};

class TestApplication : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function: it empties the list and sends every report into it, so each
    // test sees only its own reports.
    void init() {
        reported.clear();
        KwerdaApplication::setErrorReporter([this](const QString& text) { reported << text; });
    }
    // Runs after each test function and sets an empty reporter, so no later test writes into a
    // list it does not own.
    void cleanup() { KwerdaApplication::setErrorReporter({}); }

    void commandErrorIsReportedAndTheProgramGoesOn();
    void errorReachingTheEventLoopIsReported();
    void endOfTheSessionSavesTheConfiguration_data();
    void endOfTheSessionSavesTheConfiguration();
    void everyColourSchemeReads_data();
    void everyColourSchemeReads();

private:
    QStringList reported;
};

void TestApplication::commandErrorIsReportedAndTheProgramGoesOn() {
    QPushButton button(QStringLiteral("fail"));
    Failing failing;
    // The command goes through RunCommand; the test expects the exception to stop there and its
    // text to reach the reporter, not to leave the click handler.
    QObject::connect(&button, &QPushButton::clicked, [&] { RunCommand([&] { failing.fail(); }); });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(reported, QStringList{"Unable to write to /x/Cfg.ini"});
    // A second click after the first exception shows that the button and the event loop still
    // work.
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(failing.calls, 2);
    QCOMPARE(reported.size(), 2);
}

void TestApplication::errorReachingTheEventLoopIsReported() {
    Failing failing;
    // A queued call reaches the slot from the event loop, outside any RunCommand, so this
    // exception can only be caught where the loop dispatches events.
    QMetaObject::invokeMethod(&failing, "fail", Qt::QueuedConnection);
    QMetaObject::invokeMethod(&failing, "fail", Qt::QueuedConnection);
    // QTRY_COMPARE spins the event loop until both queued calls have run; the second one running
    // shows the first throw did not end the loop.
    QTRY_COMPARE(failing.calls, 2);
    QCOMPARE(reported, (QStringList{"Unable to write to /x/Cfg.ini", "Unable to write to /x/Cfg.ini"}));
}

namespace {
// Whether process pid has a handler of its own for signal.
bool Catches(qint64 pid, int signal) {
    // The file is only on Linux; if it cannot be opened (no /proc, or the process has gone) the
    // answer is false, and the caller just keeps retrying.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // SigCgt is a hex mask of caught signals with signal n at bit n-1; SIGTERM is 15, so a
        // mask of 4000 has bit 14 set and gives true.
        if (line.startsWith("SigCgt:")) return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}
} // namespace

void TestApplication::endOfTheSessionSavesTheConfiguration_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// The program, ended by its session (or its terminal, or Ctrl+C), ends as quitting it
// does: its configuration is written on the way out.
void TestApplication::endOfTheSessionSavesTheConfiguration() {
    QFETCH(int, signal);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString config = home.filePath(QStringLiteral("Cfg.ini"));
    {
        // Not a first start: no language dialog.
        QFile f(config);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Written as the program writes it, with CRLF line breaks.
        f.write("[Jezyk]\r\nPytajOWybor=0\r\n");
    }
    QProcess kwerda;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Offscreen lets the program start with no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    kwerda.setProcessEnvironment(env);
    // --home points the program at the temporary folder, so the Cfg.ini written above is the one
    // it reads and rewrites.
    kwerda.start(QStringLiteral(KWERDA_BIN_DIR "/kwerda"), {QStringLiteral("--home"), home.path()});
    QVERIFY(kwerda.waitForStarted());
    // The signal is sent only once the program has its own handler; before that, the default
    // action would end it abnormally and the exit checks below would fail. It waits up to 30 s.
    QTRY_VERIFY_WITH_TIMEOUT(Catches(kwerda.processId(), signal), 30000);
    QCOMPARE(::kill(static_cast<pid_t>(kwerda.processId()), signal), 0);
    QVERIFY(kwerda.waitForFinished(30000));
    // A normal exit with code 0 shows that the handler turned the signal into an ordinary quit
    // rather than the signal killing the process.
    QCOMPARE(kwerda.exitStatus(), QProcess::NormalExit);
    QCOMPARE(kwerda.exitCode(), 0);
    QFile f(config);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    // The section is there only if the configuration was written on the way out; on failure the
    // file's text is printed.
    QVERIFY2(written.contains("[ZakladkaSzukajWPlikach]"), written.constData());
}

void TestApplication::everyColourSchemeReads_data() {
    QTest::addColumn<QPalette>("palette");
    // One row per palette from CheckedPalettes, named by its entry.
    for (const auto& [name, palette] : kwerda::test::CheckedPalettes())
        QTest::newRow(name) << palette;
}

// Whatever colour scheme the desktop gives (set while the program runs), every text
// colour of the application's palette reads at 4.5:1 on what it is drawn on, the
// selection keeps its text colour, and the window's progress bar, drawn over its fill
// and its empty part, shows its text at that contrast.
void TestApplication::everyColourSchemeReads() {
    QFETCH(QPalette, palette);
    // Kept to be set back at the end, so later rows and tests start from the same palette.
    const QPalette old = QApplication::palette();
    QApplication::setPalette(palette);
    QApplication::processEvents();
    // Read back after the events are handled rather than using palette, since the checks are on
    // what the application ends up with.
    const QPalette now = QApplication::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const struct {
            QPalette::ColorRole text, background;
        } pairs[] = {{QPalette::Text, QPalette::Base},           {QPalette::WindowText, QPalette::Window},
                     {QPalette::ButtonText, QPalette::Button},   {QPalette::ToolTipText, QPalette::ToolTipBase},
                     {QPalette::HighlightedText, QPalette::Highlight}, {QPalette::Link, QPalette::Base}};
        for (const auto& pair : pairs) {
            // Each text role is checked against the role it is drawn on, for both the active and
            // the inactive group.
            const double ratio = ContrastRatio(now.color(group, pair.text), now.color(group, pair.background));
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("roles %1 on %2: %3:1")
                                                  .arg(int(pair.text)).arg(int(pair.background)).arg(ratio)));
        }
        // Whatever else changes, the selected-text colour must stay the one the scheme gave.
        QCOMPARE(now.color(group, QPalette::HighlightedText), palette.color(group, QPalette::HighlightedText));
    }

    kwerda::test::WindowFixture f;
    TGlowna& w = f.make();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    TQePathProgressBar* bar = w.SzukajWPlikach->Postep;
    QFont font = bar->font();
    // A large bold font gives the text enough pixels to measure; the minimum height, font height
    // plus 8, keeps it from being clipped.
    font.setPixelSize(24);
    font.setBold(true);
    bar->setFont(font);
    bar->setMinimumHeight(QFontMetrics(font).height() + 8);
    // At least 20 ink pixels are needed on each side of the 40% boundary, so the text has to reach
    // over both the fill and the empty part.
    bar->setPath(QStringLiteral("Przerwano: znaleziono 12 pasujących ciągów znaków w 3 plikach WWMM"));
    bar->setMax(100);
    bar->setValue(40);
    QApplication::processEvents();
    // RGB32 gives every pixel the same format whatever the grab returned.
    const QImage image = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The split column comes from TQePathProgressBar::fillWidth for value 40 of 100 over the
    // grabbed width; the left part is checked on Highlight, the right on Button.
    const int fill = TQePathProgressBar::fillWidth(40, 100, image.width());
    const QColor filled = bar->palette().color(QPalette::Highlight), empty = bar->palette().color(QPalette::Button);
    for (const auto& [area, background] : {std::pair{QRect(0, 0, fill, image.height()), filled},
                                            std::pair{QRect(fill, 0, image.width() - fill, image.height()), empty}}) {
        const kwerda::test::Ink ink = kwerda::test::InkIn(image, area, background);
        // With fewer than 20 pixels a few stray edge pixels could decide the contrast, so such an
        // area fails.
        QVERIFY(ink.pixels >= 20);
        QVERIFY2(ContrastRatio(ink.colour, background) >= 4.5,
                 qPrintable(ink.colour.name() + QStringLiteral(" on ") + background.name()));
    }
    // The window goes before the old palette is set back, so it never has to follow that change.
    f.window.reset();
    QApplication::setPalette(old);
}

int main(int argc, char** argv) {
    // Offscreen only when the variable is unset, so a run can still choose a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // main is written out instead of QTEST_MAIN so that the one application object is a
    // KwerdaApplication.
    KwerdaApplication app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
