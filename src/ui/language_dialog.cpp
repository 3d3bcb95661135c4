/*
 * A modal dialog with one language list and an OK button. FormCreate copies the language names
 * from the WindowLanguage into this list and, when there is one, into its options list. If the
 * configuration still asks for a choice, it shows the dialog through the shared show hook or
 * exec(), brings the selected language in force and records it. It then makes the options list
 * select the recorded language.
 */
#include "ui/language_dialog.h"

#include "lang/qt/window_language.h"
#include "platform/ini_file.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kwerda {

namespace {

// A function-local static shared by all dialogs; it stays empty, so exec() is used, until
// setShowHook fills it.
TJezykowa::ShowHook& showHook() {
    static TJezykowa::ShowHook hook;
    return hook;
}

} // namespace

void TJezykowa::setShowHook(ShowHook hook) {
    showHook() = std::move(hook);
}

TJezykowa::TJezykowa(WindowLanguage& language, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      language_(language) {
    setObjectName(QStringLiteral("Jezykowa"));
    setWindowTitle(QStringLiteral("Kwerda"));
    setModal(true);

    WyborJezyka = new QComboBox;
    WyborJezyka->setObjectName(QStringLiteral("WyborJezyka"));
    WyborJezyka->setEditable(false);
    WyborJezyka->setMinimumWidth(158);
    OK = new QPushButton(QStringLiteral("OK"));
    OK->setObjectName(QStringLiteral("OK"));
    OK->setMinimumSize(88, 22);
    OK->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 9, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(WyborJezyka);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OK);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // The dialog takes its layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(OK, &QPushButton::clicked, this, &TJezykowa::OKClick);
}

void TJezykowa::OKClick() {
    accept();
}

void TJezykowa::FormCreate() {
    const QStringList names = language_.languages();
    WyborJezyka->clear();
    WyborJezyka->addItems(names);
    QComboBox* options = language_.optionsList();
    if (options) {
        options->clear();
        options->addItems(names);
    }

    IniFile configuration = language_.openConfiguration();
    if (configuration.readBool(WindowLanguage::Section, "PytajOWybor", true)) {
        // On an empty list no entry can be selected, and currentText() below is then empty.
        WyborJezyka->setCurrentIndex(0);
        if (showHook())
            showHook()(*this);
        else
            exec();
        // Nothing reads how the dialog was closed: the entry selected then applies.
        const QString chosen = WyborJezyka->currentText();
        // Loading comes before both writes, so a throw leaves PytajOWybor true and the next
        // FormCreate reading that file asks again.
        language_.load(chosen);
        configuration.writeString(WindowLanguage::Section, "Wybrany", chosen.toStdString());
        configuration.writeBool(WindowLanguage::Section, "PytajOWybor", false);
    }

    if (options) {
        // Read even when the dialog was not shown, so a choice stored earlier is reselected; an
        // empty value and a name not in the list both leave no entry selected, since findText
        // gives -1.
        const QString chosen =
            QString::fromStdString(configuration.readString(WindowLanguage::Section, "Wybrany", ""));
        // MatchFixedString compares without regard to letter case.
        options->setCurrentIndex(chosen.isEmpty() ? -1 : options->findText(chosen, Qt::MatchFixedString));
    }
}

} // namespace kwerda
