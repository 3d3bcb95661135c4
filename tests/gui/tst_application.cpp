// The one place that catches what a command does not handle: its text goes to the
// error box and the program keeps handling events.
#include "app/application.h"

#include <QPushButton>
#include <QTest>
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

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    KwerdaApplication app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
