// What assistive technology reads of the real window: a name for every control, in
// the built-in language and after a language file; labels tied to their controls; the
// path progress bars' texts and values; a colour panel pressed through its action and
// reached and pressed by keys.
#include "app/main_window.h"
#include "controls/qe_path_progress_bar.h"
#include "lang/messages.h"
#include "lang/qt/window_language.h"
#include "ui/colour_panel.h"
#include "ui/options_page.h"
#include "window_fixture.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QTest>
#include <QToolButton>
#include <set>

using namespace kwerda;
using kwerda::test::readFile;
using kwerda::test::WindowFixture;

namespace {

// The roles of the controls a user works with; each of them needs a name.
const std::set<QAccessible::Role>& interactiveRoles() {
    // The set is built once, on the first call. It lists the roles of widgets a user operates;
    // labels, frames and other passive widgets fall outside it and need no name.
    static const std::set<QAccessible::Role> roles = {
        QAccessible::PushButton,   QAccessible::Button,       QAccessible::CheckBox,
        QAccessible::RadioButton,  QAccessible::ComboBox,     QAccessible::EditableText,
        QAccessible::List,         QAccessible::ProgressBar,  QAccessible::ButtonMenu,
        QAccessible::ButtonDropDown, QAccessible::Link,       QAccessible::PageTab,
        QAccessible::SpinBox,      QAccessible::Slider,       QAccessible::Table,
        QAccessible::Tree};
    return roles;
}

// KWERDA_SOURCE_DIR is a string literal joined at compile time with the rest, so the path points
// into the source tree's lang folder.
QString shippedEnglish() {
    return QStringLiteral(KWERDA_SOURCE_DIR "/lang/English.lng");
}

// The values of a language file, read the plain way: one pair of enclosing double
// quotes removed, blanks at either end dropped.
QMap<QString, QString> languageValues(const QString& path) {
    // The result maps key to value; a later line with the same key replaces the earlier one.
    QMap<QString, QString> out;
    // Splitting on "\n" leaves a CR at the end of CR LF lines, and trimmed() removes it.
    for (const QByteArray& raw : readFile(path).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips blank lines, lines starting with ";" and lines with no "=".
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || eq < 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        // The value is trimmed before the quotes come off, so blanks inside the quotes stay. For
        // example, `X = " Eksport "` gives " Eksport ".
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        out.insert(line.left(eq).trimmed(), value);
    }
    return out;
}

// The built-in message texts the table below names.
QString builtInMessage(const QString& key) {
    // A default Messages holds the built-in texts of the messages.
    const Messages m;
    const QMap<QString, std::string> texts = {
        {QStringLiteral("JEksportWynikiWyszukiwania"), m.JEksportWynikiWyszukiwania},
        {QStringLiteral("JEksportPlik"), m.JEksportPlik},
        {QStringLiteral("JEksportTekst"), m.JEksportTekst},
    };
    // An unknown key yields "<no text>" rather than an empty string, so it cannot pass as an empty
    // name.
    return texts.contains(key) ? QString::fromStdString(texts.value(key)) : QStringLiteral("<no text>");
}

// A window over a fresh program folder that holds the shipped English file.
struct Window {
    // The fixture owns the window; `w` only points into it.
    WindowFixture f;
    TGlowna* w = nullptr;
    Window() {
        // The copy is made before make(), so English.lng is already in the program folder when the
        // window is created.
        QVERIFY(QFile::copy(shippedEnglish(), f.path(QStringLiteral("English.lng"))));
        w = &f.make();
    }
    // Brings the languages in force one after another.
    void load(const QStringList& languages) {
        // Each load applies over the one before. "English", then "Polski", checks that the
        // built-in texts return after a language file.
        for (const QString& language : languages)
            w->language().load(language);
    }
    // Searches all descendants by object name; it gives null when no child has that name and type.
    template <class T = QWidget> T* control(const QString& name) const {
        return w->findChild<T*>(name);
    }
};

// Returns null for an object that has no accessible interface.
QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void everyControlHasAName_data();
    void everyControlHasAName();
    void controlsAreNamedByLabelHintOrText_data();
    void controlsAreNamedByLabelHintOrText();
    void progressBarReadsAsItsTextAndValue_data();
    void progressBarReadsAsItsTextAndValue();
    void labelsAreTiedToTheirControls_data();
    void labelsAreTiedToTheirControls();
    void colourPanelIsPressedThroughItsAction();
    void colourPanelIsReachedAndPressedByKeys_data();
    void colourPanelIsReachedAndPressedByKeys();
};

// Covers three cases: no language loaded, English loaded, and English replaced by the built-in
// one.
void TestAccessibility::everyControlHasAName_data() {
    QTest::addColumn<QStringList>("languages");
    QTest::newRow("built-in") << QStringList();
    QTest::newRow("English") << QStringList{QStringLiteral("English")};
    QTest::newRow("English, then built-in") << QStringList{QStringLiteral("English"), QStringLiteral("Polski")};
}

// Every widget of the main window is checked. Any interactive one with an empty or blank name is
// collected, with its object name, class and role in hexadecimal.
void TestAccessibility::everyControlHasAName() {
    QFETCH(QStringList, languages);
    Window t;
    t.load(languages);
    QStringList unnamed;
    for (QWidget* child : t.w->findChildren<QWidget*>()) {
        // A combo box's pop-up list is a window of its own.
        if (child->window() != t.w)
            continue;
        QAccessibleInterface* iface = accessible(child);
        // Every widget must have an interface; its object name says which one failed.
        QVERIFY2(iface, qPrintable(child->objectName()));
        if (!interactiveRoles().count(iface->role()))
            continue;
        // A name made only of blanks counts as missing.
        if (iface->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QStringLiteral("%1 (%2, role %3)")
                           .arg(child->objectName(), QString::fromLatin1(child->metaObject()->className()))
                           .arg(int(iface->role()), 0, 16);
    }
    // All unnamed controls are reported together in one failure.
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
}

void TestAccessibility::controlsAreNamedByLabelHintOrText_data() {
    // control ("box/field": a combo box's text field), and the language key whose text
    // names it (a label's caption, a hint, the shown text, or a message text for a
    // control with neither label nor hint).
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("key");
    const struct { const char* control; const char* key; } rows[] = {
        {"TekstTest", "LTekstTest.Caption"},                    // a label's buddy
        {"ZamienNa2/field", "LZamienNa2.Caption"},              // a combo box's text field
        {"Start", "Start.Caption"},                             // a button's caption
        {"Przegladaj", "Przegladaj.Hint"},                      // icon buttons
        {"Zamieniaj2", "Zamieniaj2.Hint"},
        {"ZatwierdzJezyk", "ZatwierdzJezyk.Hint"},              // ... inside a group frame
        {"TloStrony", "LTloStrony.Caption"},                    // colour panels
        {"KolorZnalezionegoTekstu", "LKolorZnalezionegoTekstu.Caption"},
        {"ZnakSeparatora", "LZnakSeparatora.Caption"},          // a label beside its field
        {"IloscZnakowOtoczenia", "LIloscZnakowOtoczenia.Caption"},
        {"Postep", "Postep.Path"},                              // a progress bar
        {"StanTest", "StanTest.Path"},
        {"WynikiWyszukiwania", "JEksportWynikiWyszukiwania"},   // neither label nor hint
        {"Edytor", "JEksportTekst"},
        {"PlikDzwieku", "JEksportPlik"},
        {"SkroconaPomoc", "LSkroconaPomoc.Caption"},            // under a section title
    };
    // The 16 controls run under three language sequences, making 48 rows with tags such as
    // "English>Polski Start".
    const QList<QStringList> sequences = {
        {}, {QStringLiteral("English")}, {QStringLiteral("English"), QStringLiteral("Polski")}};
    for (const QStringList& languages : sequences) {
        for (const auto& r : rows) {
            const QString tag = (languages.isEmpty() ? QStringLiteral("built-in") : languages.join('>')) +
                                QLatin1Char(' ') + QLatin1String(r.control);
            QTest::newRow(qPrintable(tag)) << languages << QString::fromLatin1(r.control)
                                           << QString::fromLatin1(r.key);
        }
    }
}

void TestAccessibility::controlsAreNamedByLabelHintOrText() {
    QFETCH(QStringList, languages);
    QFETCH(QString, control);
    QFETCH(QString, key);
    Window t;
    t.load(languages);
    QString expected;
    // value() on an empty list gives an empty string, so no language loaded falls to the built-in
    // branches. With English loaded last, the text comes from the shipped file. Otherwise "J" keys
    // are message texts and all others are the window's built-in values.
    if (languages.value(languages.size() - 1) == QLatin1String("English"))
        expected = languageValues(shippedEnglish()).value(key, QStringLiteral("<no text>"));
    else if (key.startsWith(QLatin1Char('J')))
        expected = builtInMessage(key);
    else
        expected = t.w->language().builtInValue(key.toStdString()).toString();
    // The part before "/" names the widget. "/field" takes the line edit inside that widget, which
    // must be a QComboBox.
    QWidget* widget = t.control(control.section(QLatin1Char('/'), 0, 0));
    if (control.endsWith(QLatin1String("/field")))
        widget = static_cast<QComboBox*>(widget)->lineEdit();
    QVERIFY(widget);
    QAccessibleInterface* iface = accessible(widget);
    QVERIFY(iface);
    // The expected text is trimmed because captions may keep surrounding spaces, such as "
    // Licencja  ", while the name is compared without them.
    QCOMPARE(iface->text(QAccessible::Name), expected.trimmed());
}

// "past the last folder" reads value 3 against max 2 as 2. A max of 0 reads 0 even with value 100.
void TestAccessibility::progressBarReadsAsItsTextAndValue_data() {
    // Value and Max as set, and the value a screen reader gets: the bar as it shows it.
    QTest::addColumn<QString>("bar");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("readValue");
    QTest::newRow("folder of a run") << "Postep" << "/home/ala/projekty/kwerda/" << 3 << 7 << 3;
    QTest::newRow("summary") << "Stan" << "Znaleziono 12 pasujących ciągów znaków" << 100 << 100 << 100;
    QTest::newRow("past the last folder") << "Postep" << "Znaleziono 3" << 3 << 2 << 2;
    QTest::newRow("no folders") << "StanTest" << "Gotowy" << 100 << 0 << 0;
}

void TestAccessibility::progressBarReadsAsItsTextAndValue() {
    QFETCH(QString, bar);
    QFETCH(QString, path);
    QFETCH(int, value);
    QFETCH(int, max);
    QFETCH(int, readValue);
    Window t;
    auto* b = t.control<TQePathProgressBar>(bar);
    QVERIFY(b);
    // Max is set before the value, so the value is read against the new maximum.
    b->setMax(max);
    b->setValue(value);
    b->setPath(path);
    QAccessibleInterface* iface = accessible(b);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::ProgressBar);
    QCOMPARE(iface->text(QAccessible::Name), path);
    // The Value text is whatever percentText yields for the values as set, while currentValue is
    // the bounded number.
    QCOMPARE(iface->text(QAccessible::Value), TQePathProgressBar::percentText(value, max));
    QAccessibleValueInterface* v = iface->valueInterface();
    QVERIFY(v);
    QCOMPARE(v->currentValue().toInt(), readValue);
    QCOMPARE(v->maximumValue().toInt(), max);
    QCOMPARE(v->minimumValue().toInt(), 0);
}

void TestAccessibility::labelsAreTiedToTheirControls_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("control");
    QTest::newRow("history box") << "LKatalog" << "Katalog";
    QTest::newRow("code page list") << "LStronaKodowa" << "StronaKodowa";
    QTest::newRow("colour panel") << "LTloStrony" << "TloStrony";
    QTest::newRow("short field") << "LZnakZamykajacy" << "ZnakZamykajacy";
}

// The label's interface must be among the control's Label relations, so the label's text is
// announced with the control.
void TestAccessibility::labelsAreTiedToTheirControls() {
    QFETCH(QString, label);
    QFETCH(QString, control);
    Window t;
    QAccessibleInterface* iface = accessible(t.control(control));
    QAccessibleInterface* labelIface = accessible(t.control(label));
    QVERIFY(iface && labelIface);
    QList<QAccessibleInterface*> labels;
    for (const auto& relation : iface->relations(QAccessible::Label))
        labels << relation.first;
    QVERIFY2(labels.contains(labelIface), qPrintable(control));
}

void TestAccessibility::colourPanelIsPressedThroughItsAction() {
    Window t;
    ColourPanel* panel = t.w->Opcje->TloNaglowka;
    const QColor chosen(12, 34, 56);
    // The queued answer is what FakeDialogs::getColor returns when the panel opens its colour
    // dialog.
    t.f.dialogs.colourAnswers.push_back(chosen);
    QAccessibleInterface* iface = accessible(panel);
    QVERIFY(iface);
    QAccessibleActionInterface* actions = iface->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The press action opens the colour dialog through the fake dialogs, the same as a click.
    actions->doAction(QAccessibleActionInterface::pressAction());
    // QTRY_COMPARE keeps polling until the colour arrives or time runs out.
    QTRY_COMPARE(panel->color(), chosen);
    // The Value text is the colour's name: (12, 34, 56) gives "#0c2238".
    QCOMPARE(iface->text(QAccessible::Value), chosen.name());
}

void TestAccessibility::colourPanelIsReachedAndPressedByKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    // The keypad Enter carries KeypadModifier, as a real keypad key event does.
    QTest::newRow("Enter of the keypad") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void TestAccessibility::colourPanelIsReachedAndPressedByKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Window t;
    // The window is shown and made active so key focus and Tab traversal work.
    t.w->show();
    QApplication::setActiveWindow(t.w);
    QVERIFY(QTest::qWaitForWindowActive(t.w));
    // ZOpcje is clicked before focus is moved into Opcje's fields.
    QTest::mouseClick(t.w->ZOpcje, Qt::LeftButton);
    // Tab from the field before the panels reaches the first of them.
    QLineEdit* field = t.w->Opcje->ZnakZamykajacy;
    field->setFocus();
    // Focus may take effect only after events are processed, so the check waits for it.
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Tab);
    // Whatever widget Tab moved focus to must be a colour panel; otherwise the failure names it.
    auto* panel = qobject_cast<ColourPanel*>(QApplication::focusWidget());
    QVERIFY2(panel, qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                           : QStringLiteral("nothing")));
    // The panel's colour is kept because the dialog must be opened with it as the initial colour.
    const QColor before = panel->color();
    const QColor chosen(200, 10, 90);
    t.f.dialogs.colourAnswers.push_back(chosen);
    QTest::keyClick(panel, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Exactly one colour request is expected: one key press opens the dialog once, starting from
    // the panel's old colour.
    QCOMPARE(t.f.dialogs.colourRequests, QList<QColor>{before});
    QCOMPARE(panel->color(), chosen);
}

// QTEST_MAIN creates the application object and runs each private slot with its data rows. The
// .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
