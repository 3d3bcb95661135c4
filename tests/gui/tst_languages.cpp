// Languages on a real window: the shipped English file relabels every control key and
// message at once and "Polski" brings the built-in texts back; the language list; the
// first-start dialog; the options page's language command and its errors.
#include "app/application.h"
#include "app/main_window.h"
#include "ui/single_file_page.h"
#include "control_keys.h"
#include "fake_dialogs.h"
#include "window_fixture.h"
#include "lang/qt/window_language.h"
#include "ui/help_page.h"
#include "ui/language_dialog.h"
#include "ui/options_page.h"
#include "ui/sound.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QStackedWidget>
#include <QToolButton>

using namespace kwerda;
using kwerda::test::FakeDialogs;
using kwerda::test::readFile;
using kwerda::test::writeFile;
using Fixture = kwerda::test::WindowFixture;

namespace {

// The path is built by joining string literals at compile time and reads the English file from the
// source tree, which the tests then copy into the fixture's folder.
QString shippedEnglish() {
    return QStringLiteral(KWERDA_SOURCE_DIR "/lang/English.lng");
}

// The values of a language file's [Glowna] section, read the plain way: one pair of
// enclosing double quotes removed, blanks at either end dropped.
QMap<QString, QString> languageValues(const QString& path) {
    // Lines are not filtered by section: every key=value line of any section is stored, and a
    // later repeated key overwrites the earlier one. For example, Start.Caption = "Start " gives
    // the key "Start.Caption" and the value "Start ", keeping the blank inside the quotes.
    QMap<QString, QString> out;
    for (const QByteArray& raw : readFile(path).split('\n')) {
        QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('[')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        out.insert(line.left(eq).trimmed(), value);
    }
    return out;
}

// True only for keys of the form "<name>.Caption" where name is listed by SectionTitleControls(),
// such as "GJezyk.Caption"; these are the texts expected with one space on each side.
bool isSectionTitle(const std::string& key) {
    for (const std::string& name : SectionTitleControls())
        if (key == name + ".Caption")
            return true;
    return false;
}

QString valueOf(TGlowna& w, const std::string& key) {
    const QtStoreOwner::Target t = w.language().storeOwner().resolve(key);
    // An unresolved key gives "<missing>", so a comparison fails with a readable value instead of
    // reading through an empty target.
    return t ? t.read().toString() : QStringLiteral("<missing>");
}


// Installs a reporter that collects texts for as long as the object lives, and removes it in the
// destructor, since the lambda holds this.
struct ReportedErrors {
    QStringList texts;
    ReportedErrors() {
        KwerdaApplication::setErrorReporter([this](const QString& t) { texts << t; });
    }
    ~ReportedErrors() { KwerdaApplication::setErrorReporter({}); }
};

} // namespace

class TestLanguages : public QObject {
    Q_OBJECT
private slots:
    // Show hooks capture locals of the finished test by reference, so each is cleared after every
    // test.
    void cleanup() { TJezykowa::setShowHook({}); }

    void englishRelabelsEveryKeyAndPolskiRestores();
    void languageListOrder();
    void firstStartAsksOnce();
    void laterStartLoadsChosenLanguage();
    void confirmLanguageWritesChoice();
    void confirmWithoutSelectionReportsError();
    void badValueStopsReadBeforeAfterHandler();
    void titlesKeepOneSpaceWhateverTheFileLacks();
    void englishCutsNoTextInTheSmallestWindow_data();
    void englishCutsNoTextInTheSmallestWindow();
};

void TestLanguages::englishRelabelsEveryKeyAndPolskiRestores() {
    Fixture f;
    TGlowna& w = f.make();
    const QMap<QString, QString> english = languageValues(shippedEnglish());
    QVERIFY(QFile::copy(shippedEnglish(), f.path(QStringLiteral("English.lng"))));

    // The sizes must match so the loop below covers the same keys that kControlKeys checks when
    // going back to Polski.
    QCOMPARE(WindowControlKeys().size(), kwerda::test::kControlKeys.size());
    w.language().load(QStringLiteral("English"));

    for (const std::string& key : WindowControlKeys()) {
        const QString k = QString::fromStdString(key);
        QVERIFY2(english.contains(k), qPrintable(k + QStringLiteral(" is not in English.lng")));
        QString expected = english.value(k);
        // Section titles are expected as stored in the file, padded with one space on each side.
        if (isSectionTitle(key))
            expected = QStringLiteral(" ") + expected + QStringLiteral(" ");
        QCOMPARE(valueOf(w, key), expected);
    }
    // The message texts and the controls built from them follow.
    QCOMPARE(QString::fromStdString(w.messages().JPlikPomocy), QStringLiteral("Help.qch"));
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("LWyrazenie1"))->text(), QStringLiteral("Search\nexpression"));
    QVERIFY(w.Pomoc->SkroconaPomoc->toPlainText().startsWith(QStringLiteral("Kwerda is free of charge.")));
    QVERIFY(w.helpFilePath().endsWith(QStringLiteral("/Help.qch")));
    QCOMPARE(w.PrzeszukajPlik->TylkoDoOdczytu->text(), QStringLiteral("Opened read-only: too large to edit here"));

    // Back to the built-in language: every text as the window was built.
    w.language().load(QStringLiteral("Polski"));
    for (const auto& k : kwerda::test::kControlKeys) {
        // Entries with text give the built-in text directly; entries without text are compared
        // with the language's own built-in value for that key.
        if (k.text)
            QCOMPARE(valueOf(w, k.key), QString::fromUtf8(k.text));
        else
            QCOMPARE(valueOf(w, k.key), w.language().builtInValue(k.key).toString());
    }
    QCOMPARE(QString::fromStdString(w.messages().JPlikPomocy), QStringLiteral("Pomoc.qch"));
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("LWyrazenie1"))->text(), QStringLiteral("Szukane\nwyrażenie"));
    QCOMPARE(w.PrzeszukajPlik->TylkoDoOdczytu->text(),
             QStringLiteral("Otwarto tylko do odczytu: plik jest za duży, by go tu zmieniać"));
}

void TestLanguages::languageListOrder() {
    Fixture f;
    TGlowna& w = f.make();
    // The names test the filter: a wrong extension, an empty base name and an upper-case ".LNG",
    // all expected to be left out, as is the folder named Folder.lng.
    for (const char* name : {"Zulu.lng", "Alfa.lng", "notes.txt", ".lng", "Beta.LNG"})
        QVERIFY(writeFile(f.path(QString::fromLatin1(name)), "[Glowna]\r\n"));
    QVERIFY(QDir(f.home.path()).mkdir(QStringLiteral("Folder.lng")));
    QVERIFY(QFile::copy(shippedEnglish(), f.path(QStringLiteral("English.lng"))));

    const QStringList list = w.language().languages();
    // The program folder's files first in name order, then the shipped ones not seen yet.
    QCOMPARE(list.mid(0, 4),
             (QStringList{"Polski", "Alfa", "English", "Zulu"}));
    // English lies both in the program folder and among the shipped files, but must be listed
    // once.
    QCOMPARE(list.count(QStringLiteral("English")), 1);
    QVERIFY(!list.contains(QStringLiteral("Folder")));
    QVERIFY(!list.contains(QStringLiteral("Beta")));
    QVERIFY(!list.contains(QStringLiteral("notes")));
    QVERIFY(!list.contains(QString()));
}

void TestLanguages::firstStartAsksOnce() {
    Fixture f;
    QVERIFY(QFile::copy(shippedEnglish(), f.path(QStringLiteral("English.lng"))));
    TGlowna& w = f.make();
    w.FormCreate();

    int shown = 0;
    QStringList offered;
    QString selectedWhenShown;
    // The hook stands in for showing the dialog: it records what is offered and preselected, picks
    // English and confirms.
    TJezykowa::setShowHook([&](TJezykowa& d) {
        ++shown;
        for (int i = 0; i < d.WyborJezyka->count(); ++i)
            offered << d.WyborJezyka->itemText(i);
        selectedWhenShown = d.WyborJezyka->currentText();
        d.WyborJezyka->setCurrentIndex(d.WyborJezyka->findText(QStringLiteral("English")));
        d.OKClick();
    });
    {
        TJezykowa dialog(w.language());
        dialog.FormCreate();
    }
    QCOMPARE(shown, 1);
    QCOMPARE(offered.value(0), QStringLiteral("Polski"));
    QVERIFY(offered.contains(QStringLiteral("English")));
    QCOMPARE(selectedWhenShown, QStringLiteral("Polski"));
    // The choice is in force and kept.
    QCOMPARE(valueOf(w, "Start.Caption"), QStringLiteral("Start"));
    QCOMPARE(valueOf(w, "ZOpcje.Caption"), languageValues(shippedEnglish()).value("ZOpcje.Caption"));
    QCOMPARE(w.Opcje->WyborJezyka->currentText(), QStringLiteral("English"));
    const QByteArray cfg = readFile(f.path(QStringLiteral("Cfg.ini")));
    // Cfg.ini is expected with CRLF line ends; PytajOWybor=0 is what stops the second dialog from
    // asking.
    QVERIFY(cfg.contains("[Jezyk]\r\n"));
    QVERIFY(cfg.contains("Wybrany=English\r\n"));
    QVERIFY(cfg.contains("PytajOWybor=0\r\n"));

    // A second dialog does not ask again.
    {
        TJezykowa dialog(w.language());
        dialog.FormCreate();
    }
    QCOMPARE(shown, 1);
    QCOMPARE(w.Opcje->WyborJezyka->currentText(), QStringLiteral("English"));
}

void TestLanguages::laterStartLoadsChosenLanguage() {
    Fixture f;
    QVERIFY(QFile::copy(shippedEnglish(), f.path(QStringLiteral("English.lng"))));
    // A stored choice with asking turned off means the dialog is never shown, yet English is still
    // loaded and selected.
    QVERIFY(writeFile(f.path(QStringLiteral("Cfg.ini")),
                      "[Jezyk]\r\nWybrany=English\r\nPytajOWybor=0\r\n"));
    TGlowna& w = f.make();
    w.FormCreate();
    int shown = 0;
    TJezykowa::setShowHook([&](TJezykowa&) { ++shown; });
    TJezykowa dialog(w.language());
    dialog.FormCreate();
    QCOMPARE(shown, 0);
    QCOMPARE(w.Opcje->WyborJezyka->currentText(), QStringLiteral("English"));
    const QMap<QString, QString> english = languageValues(shippedEnglish());
    QCOMPARE(valueOf(w, "ZPomoc.Caption"), english.value("ZPomoc.Caption"));
    QCOMPARE(valueOf(w, "GJezyk.Caption"), QStringLiteral(" ") + english.value("GJezyk.Caption") + QStringLiteral(" "));
}

void TestLanguages::confirmLanguageWritesChoice() {
    Fixture f;
    QVERIFY(QFile::copy(shippedEnglish(), f.path(QStringLiteral("English.lng"))));
    // The comment, the foreign section with its blanks and Polish letters, and the [Jezyk] section
    // without Wybrany must all survive; confirming only appends Wybrany at the end, which here is
    // inside [Jezyk].
    const QByteArray before = "; mine\r\n[Inne]\r\nKlucz = wartość \r\n[Jezyk]\r\nPytajOWybor=0\r\n";
    QVERIFY(writeFile(f.path(QStringLiteral("Cfg.ini")), before));
    TGlowna& w = f.make();
    w.FormCreate();
    TJezykowa dialog(w.language());
    dialog.FormCreate();
    // With no Wybrany stored, nothing is selected in the options list.
    QCOMPARE(w.Opcje->WyborJezyka->currentIndex(), -1);
    // Qt's own buttons (the question about unsaved text) speak the window's language.
    const auto discard = [] { return QCoreApplication::translate("QPlatformTheme", "Discard"); };
    QCOMPARE(discard(), QStringLiteral("Odrzuć"));

    w.Opcje->WyborJezyka->setCurrentIndex(w.Opcje->WyborJezyka->findText(QStringLiteral("English")));
    QTest::mouseClick(w.Opcje->ZatwierdzJezyk, Qt::LeftButton);
    const QMap<QString, QString> english = languageValues(shippedEnglish());
    QCOMPARE(valueOf(w, "ZSzukajWPlikach.Caption"), english.value("ZSzukajWPlikach.Caption"));
    QCOMPARE(discard(), QStringLiteral("Discard"));
    QCOMPARE(readFile(f.path(QStringLiteral("Cfg.ini"))),
             before + "Wybrany=English\r\n");

    // And back.
    w.Opcje->WyborJezyka->setCurrentIndex(0);
    QTest::mouseClick(w.Opcje->ZatwierdzJezyk, Qt::LeftButton);
    QCOMPARE(valueOf(w, "ZSzukajWPlikach.Caption"), QStringLiteral("Szukaj w plikach"));
    QCOMPARE(valueOf(w, "GJezyk.Caption"), QStringLiteral(" Język "));
    QCOMPARE(discard(), QStringLiteral("Odrzuć"));
    QVERIFY(readFile(f.path(QStringLiteral("Cfg.ini"))).endsWith("Wybrany=Polski\r\n"));
}

void TestLanguages::confirmWithoutSelectionReportsError() {
    Fixture f;
    TGlowna& w = f.make();
    ReportedErrors errors;
    // With the list cleared the current index is -1; confirming must report exactly that, write no
    // Cfg.ini and leave the language as it was.
    w.Opcje->WyborJezyka->clear();
    QTest::mouseClick(w.Opcje->ZatwierdzJezyk, Qt::LeftButton);
    QCOMPARE(errors.texts, QStringList{QStringLiteral("List index out of bounds (-1)")});
    QVERIFY(!QFile::exists(f.path(QStringLiteral("Cfg.ini"))));
    QCOMPARE(valueOf(w, "Start.Caption"), QStringLiteral("Start"));
}

void TestLanguages::badValueStopsReadBeforeAfterHandler() {
    Fixture f;
    TGlowna& w = f.make();
    // A value that does not convert for its property (an opacity is a number) ends the
    // read there: the entries before it are in, those after it not, and the section
    // titles get no spaces.
    QVERIFY(writeFile(f.path(QStringLiteral("Zepsuty.lng")),
                      "[Glowna]\r\nCaleSlowa1.Caption=Whole words\r\nZOpcje.windowOpacity=abc\r\n"
                      "ZPomoc.Caption=Help\r\nGJezyk.Caption=Language\r\n"));
    auto& entries = w.language().Jezyk().Wlasciwosci();
    // The property list sets the reading order; putting the opacity second makes it fail after
    // CaleSlowa1.Caption and before the two captions that follow.
    entries.insert(entries.begin() + 1, "ZOpcje.windowOpacity");
    bool failed = false;
    try {
        w.language().load(QStringLiteral("Zepsuty"));
    } catch (const ConversionError&) {
        failed = true;
    }
    QVERIFY(failed);
    QCOMPARE(valueOf(w, "CaleSlowa1.Caption"), QStringLiteral("Whole words"));
    QCOMPARE(valueOf(w, "ZPomoc.Caption"), QStringLiteral("Pomoc"));
    QCOMPARE(valueOf(w, "GJezyk.Caption"), QStringLiteral(" Język "));
}

void TestLanguages::titlesKeepOneSpaceWhateverTheFileLacks() {
    Fixture f;
    TGlowna& w = f.make();
    // A file with one title only, and a language whose file is missing: loaded twice,
    // the titles have one space on each side, never more.
    QVERIFY(writeFile(f.path(QStringLiteral("Czesciowy.lng")), "[Glowna]\r\nGJezyk.Caption=Sprache\r\n"));
    // Each name is loaded twice to show that reloading adds no second pair of spaces; the missing
    // Brakujacy file leaves the values already in force, so " Sprache " stays.
    for (const char* language : {"Czesciowy", "Czesciowy", "Brakujacy", "Brakujacy"}) {
        w.language().load(QString::fromLatin1(language));
        QCOMPARE(valueOf(w, "GJezyk.Caption"), QStringLiteral(" Sprache "));
        QCOMPARE(valueOf(w, "GEksport.Caption"), QStringLiteral(" Eksport "));
        QCOMPARE(valueOf(w, "LTest.Caption"), QStringLiteral(" Testowanie wyrażeń regularnych "));
    }
}

void TestLanguages::englishCutsNoTextInTheSmallestWindow_data() {
    QTest::addColumn<int>("page");
    QTest::newRow("SzukajWPlikach") << 0;
    QTest::newRow("PrzeszukajPlik") << 1;
    QTest::newRow("Opcje") << 2;
    QTest::newRow("Pomoc") << 3;
}

// The English texts, longer than some Polish ones, still fit the window at 600 x 420.
void TestLanguages::englishCutsNoTextInTheSmallestWindow() {
    QFETCH(int, page);
    Fixture f;
    TGlowna& w = f.make();
    QVERIFY(QFile::copy(shippedEnglish(), f.path(QStringLiteral("English.lng"))));
    w.language().load(QStringLiteral("English"));
    w.resize(600, 420);
    // VerifyNoCaptionCut checks the chosen page at this size, and the size check after it confirms
    // the window did not grow to make the texts fit.
    kwerda::test::VerifyNoCaptionCut(w, page);
    QCOMPARE(w.size(), QSize(600, 420));
}

// QTEST_MAIN supplies main(); the moc include is needed for the Q_OBJECT class declared in this
// file.
QTEST_MAIN(TestLanguages)
#include "tst_languages.moc"
