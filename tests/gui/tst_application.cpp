// The one place that catches what a command does not handle: its text goes to the
// error box and the program keeps handling events.
#include "app/application.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <stdexcept>

using namespace kwerda;

class Failing : public QObject {
    Q_OBJECT
public:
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
    void init() {
        reported.clear();
        KwerdaApplication::setErrorReporter([this](const QString& text) { reported << text; });
    }
    void cleanup() { KwerdaApplication::setErrorReporter({}); }

    void commandErrorIsReportedAndTheProgramGoesOn();
    void errorReachingTheEventLoopIsReported();
    void endOfTheSessionSavesTheConfiguration_data();
    void endOfTheSessionSavesTheConfiguration();

private:
    QStringList reported;
};

void TestApplication::commandErrorIsReportedAndTheProgramGoesOn() {
    QPushButton button(QStringLiteral("fail"));
    Failing failing;
    QObject::connect(&button, &QPushButton::clicked, [&] { RunCommand([&] { failing.fail(); }); });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(reported, QStringList{"Unable to write to /x/Cfg.ini"});
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(failing.calls, 2);
    QCOMPARE(reported.size(), 2);
}

void TestApplication::errorReachingTheEventLoopIsReported() {
    Failing failing;
    QMetaObject::invokeMethod(&failing, "fail", Qt::QueuedConnection);
    QMetaObject::invokeMethod(&failing, "fail", Qt::QueuedConnection);
    QTRY_COMPARE(failing.calls, 2);
    QCOMPARE(reported, (QStringList{"Unable to write to /x/Cfg.ini", "Unable to write to /x/Cfg.ini"}));
}

namespace {
// Whether process pid has a handler of its own for signal.
bool Catches(qint64 pid, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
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
        f.write("[Jezyk]\r\nPytajOWybor=0\r\n");
    }
    QProcess kwerda;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    kwerda.setProcessEnvironment(env);
    kwerda.start(QStringLiteral(KWERDA_BIN_DIR "/kwerda"), {QStringLiteral("--home"), home.path()});
    QVERIFY(kwerda.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(Catches(kwerda.processId(), signal), 30000);
    QCOMPARE(::kill(static_cast<pid_t>(kwerda.processId()), signal), 0);
    QVERIFY(kwerda.waitForFinished(30000));
    QCOMPARE(kwerda.exitStatus(), QProcess::NormalExit);
    QCOMPARE(kwerda.exitCode(), 0);
    QFile f(config);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    QVERIFY2(written.contains("[ZakladkaSzukajWPlikach]"), written.constData());
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    KwerdaApplication app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
