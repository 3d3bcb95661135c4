#include "ui/accessibility.h"

#include "lang/messages.h"
#include "lang/qt/window_language.h"
#include "ui/colour_panel.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <string>

namespace kwerda {

namespace {

// A caption as a screen reader should read it: "&&" is one "&", a lone "&" only marks
// the mnemonic; section titles lose their surrounding blanks.
QString plainCaption(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&'))
                out += caption[++i];
            continue;
        }
        out += caption[i];
    }
    return out.trimmed();
}

class ColourPanelAccessible : public QAccessibleWidget {
public:
    explicit ColourPanelAccessible(ColourPanel* panel) : QAccessibleWidget(panel, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name: {
            if (!panel()->accessibleName().isEmpty())
                return panel()->accessibleName();
            const QString label = BuddyLabelText(panel());
            return label.isEmpty() ? panel()->toolTip() : label;
        }
        case QAccessible::Value:
            return panel()->color().name();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // A click opens the colour dialog; the assistive technology's call returns
        // first, as a button's press does.
        ColourPanel* p = panel();
        QMetaObject::invokeMethod(p, [p] { emit p->clicked(); }, Qt::QueuedConnection);
    }

private:
    ColourPanel* panel() const { return static_cast<ColourPanel*>(widget()); }
};

// An icon-only button is named by its hint, now and after every change of the hint
// (a language read writes hints as properties).
class HintNames : public QObject {
public:
    using QObject::QObject;

    void follow(QAbstractButton* button) {
        button->installEventFilter(this);
        button->setAccessibleName(button->toolTip());
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTipChange) {
            auto* w = static_cast<QWidget*>(watched);
            w->setAccessibleName(w->toolTip());
        }
        return false;
    }
};

// Gives each label "LX" without a buddy its neighbour "X" (the same parent) as buddy.
void pairLabels(QWidget& window) {
    for (QLabel* label : window.findChildren<QLabel*>()) {
        const QString name = label->objectName();
        if (label->buddy() || name.size() < 2 || !name.startsWith(QLatin1Char('L')))
            continue;
        QWidget* parent = label->parentWidget();
        if (!parent)
            continue;
        auto* control = parent->findChild<QWidget*>(name.mid(1), Qt::FindDirectChildrenOnly);
        if (control && BuddyLabelText(control).isEmpty())
            label->setBuddy(control);
    }
}

// The controls with neither label nor hint, and the texts that name them.
struct MessageName {
    const char* control;
    std::string Messages::*text;
};
constexpr MessageName kMessageNames[] = {
    {"WynikiWyszukiwania", &Messages::JEksportWynikiWyszukiwania},
    {"PlikDzwieku", &Messages::JEksportPlik},
    {"PlikEdytora", &Messages::JEksportPlik},
    {"Edytor", &Messages::JEksportTekst},
    {"PodgladPliku", &Messages::JEksportTekst},
};
struct TitleName {
    const char* control;
    const char* title;
};
constexpr TitleName kTitleNames[] = {
    {"SkroconaPomoc", "LSkroconaPomoc"},
};

// The text field of an editable combo box is a control of its own for assistive
// technology; it takes the combo box's label.
void nameComboBoxFields(QWidget& window) {
    for (QComboBox* box : window.findChildren<QComboBox*>()) {
        if (QLineEdit* field = box->lineEdit())
            field->setAccessibleName(BuddyLabelText(box));
    }
}

// Names the controls whose names do not follow their texts by themselves; run at start
// and after every language read.
void nameUnlabelled(QWidget& window, const Messages& messages) {
    for (const MessageName& m : kMessageNames) {
        if (auto* w = window.findChild<QWidget*>(QLatin1String(m.control)))
            w->setAccessibleName(QString::fromStdString(messages.*m.text).trimmed());
    }
    for (const TitleName& t : kTitleNames) {
        auto* w = window.findChild<QWidget*>(QLatin1String(t.control));
        auto* title = window.findChild<QLabel*>(QLatin1String(t.title));
        if (w && title)
            w->setAccessibleName(plainCaption(title->text()));
    }
    nameComboBoxFields(window);
}

} // namespace

QString BuddyLabelText(const QWidget* control) {
    const QWidget* parent = control ? control->parentWidget() : nullptr;
    if (!parent)
        return QString();
    for (const QObject* child : parent->children()) {
        if (auto* label = qobject_cast<const QLabel*>(child); label && label->buddy() == control)
            return plainCaption(label->text());
    }
    return QString();
}

void InstallAccessibleInterfaces() {
    QAccessible::installFactory(&AccessibleInterfaceFor);
}

QAccessibleInterface* AccessibleInterfaceFor(const QString& className, QObject* object) {
    if (className == QLatin1String(ColourPanel::staticMetaObject.className()))
        return new ColourPanelAccessible(static_cast<ColourPanel*>(object));
    return nullptr;
}

void InstallAccessibility(QWidget& window, const Messages& messages, WindowLanguage& language) {
    InstallAccessibleInterfaces();
    pairLabels(window);

    auto* hints = new HintNames(&window);
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        if (b->text().isEmpty())
            hints->follow(b);
    }

    nameUnlabelled(window, messages);
    language.showMessageTexts = [&window, &messages, shown = std::move(language.showMessageTexts)] {
        if (shown)
            shown();
        nameUnlabelled(window, messages);
    };
}

} // namespace kwerda
