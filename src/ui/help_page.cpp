/*
 * Builds the "Pomoc" page entirely in its constructor. Each child widget is created, given an
 * object name equal to its member name, and kept in a public member. The widgets are then stacked
 * in one vertical layout: the centred about panel, the help-file buttons, the expression test grid
 * and the usage terms box, with a titled line before each of the last three. The four static
 * functions supply the about panel's wording. No signals are connected here.
 */
#include "ui/help_page.h"

#include "controls/qe_path_progress_bar.h"
#include "controls/r_url_label.h"
#include "ui/app_icon.h"
#include "ui/page_parts.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kwerda {

QString HelpPage::copyrightText() {
    return QStringLiteral("Copyright (c) 2026 zespół Kwerdy, wolne oprogramowanie");
}

QString HelpPage::translatorText() {
    return QStringLiteral("Oryginalna wersja językowa: zespół Kwerdy");
}

// One text serves as both the link target and the visible text of Mail.
QString HelpPage::mailAddress() {
    return QStringLiteral("kwerda@example.org");
}

// Carries no scheme. Strona's URL type is set to Http separately, before this text is given as its
// URL.
QString HelpPage::webAddress() {
    return QStringLiteral("kwerda.example.org");
}

HelpPage::HelpPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Pomoc"));
    using namespace parts;

    // About panel.
    PasekNarzedzi4 = new QFrame;
    PasekNarzedzi4->setObjectName(QStringLiteral("PasekNarzedzi4"));
    Ikonka = new QLabel;
    Ikonka->setObjectName(QStringLiteral("Ikonka"));
    Ikonka->setPixmap(kwerdaPixmap(32));
    // The fixed size matches the 32-pixel pixmap, so the grid cell cannot stretch or squeeze the
    // icon.
    Ikonka->setFixedSize(32, 32);
    Nazwa = label("Nazwa", QStringLiteral("Kwerda 1.00"));
    // Starts from the label's own font, so only the pixel size (23) and the weight change.
    QFont big = Nazwa->font();
    big.setPixelSize(23);
    big.setBold(true);
    Nazwa->setFont(big);
    Copyrighty = label("Copyrighty", copyrightText());
    Tlumacz = label("Tlumacz", translatorText());
    Mail = new TRUrllabel;
    Mail->setObjectName(QStringLiteral("Mail"));
    Mail->setUrlType(TRUrllabel::Mail);
    Mail->setURL(mailAddress());
    Mail->setText(mailAddress());
    Mail->setToolTip(QStringLiteral("Napisz do mnie"));
    Mail->setActiveColor(QColor(128, 0, 128));
    Strona = new TRUrllabel;
    Strona->setObjectName(QStringLiteral("Strona"));
    Strona->setUrlType(TRUrllabel::Http);
    Strona->setURL(webAddress());
    Strona->setText(webAddress());
    Strona->setToolTip(QStringLiteral("Odwiedź moją stronę"));
    Strona->setActiveColor(QColor(128, 0, 128));

    auto* about = new QGridLayout(PasekNarzedzi4);
    about->setContentsMargins(8, 4, 8, 4);
    about->setHorizontalSpacing(8);
    about->setVerticalSpacing(1);
    about->addWidget(Ikonka, 0, 0);
    about->addWidget(Nazwa, 0, 1, 1, 2);
    about->addWidget(Copyrighty, 1, 0, 1, 3);
    about->addWidget(Tlumacz, 2, 0, 1, 3);
    auto* links = new QHBoxLayout;
    links->setSpacing(16);
    links->addWidget(Mail);
    links->addWidget(Strona);
    links->addStretch(1);
    about->addLayout(links, 3, 0, 1, 3);
    about->setColumnStretch(2, 1);
    PasekNarzedzi4->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    // Help file.
    SpisTresci = button("SpisTresci", QStringLiteral("Spis treści"),
                        QStringLiteral("Wyświetl spis treści pliku pomocy"));
    Indeks = button("Indeks", QStringLiteral("Indeks"), QStringLiteral("Wyświetl indeks pliku pomocy"));
    Poradnik = button("Poradnik", QStringLiteral("Przewodnik"),
                      QStringLiteral("Wyświetl sekcję Poradnik pliku pomocy"));

    // Expression test panel.
    LTekstTest = label("LTekstTest", QStringLiteral("Tekst"));
    TekstTest = new QLineEdit;
    TekstTest->setObjectName(QStringLiteral("TekstTest"));
    LTekstTest->setBuddy(TekstTest);
    LWyrazenieTest = label("LWyrazenieTest", QStringLiteral("Wyrażenie"));
    WyrazenieTest = new QLineEdit;
    WyrazenieTest->setObjectName(QStringLiteral("WyrazenieTest"));
    LWyrazenieTest->setBuddy(WyrazenieTest);
    ZnajdzTest = button("ZnajdzTest", QStringLiteral("Znajdź"));
    NastepnyTest = button("NastepnyTest", QStringLiteral("Następny"));
    // Starts disabled, and nothing in this file enables it.
    NastepnyTest->setEnabled(false);
    StanTest = new TQePathProgressBar;
    StanTest->setObjectName(QStringLiteral("StanTest"));
    StanTest->setValue(100);
    StanTest->setPath(QStringLiteral("Gotowy"));
    // Applied to the text field only, not to the expression field.
    keepSelectionVisible(TekstTest);

    // Usage terms.
    SkroconaPomoc = new QPlainTextEdit;
    SkroconaPomoc->setObjectName(QStringLiteral("SkroconaPomoc"));
    SkroconaPomoc->setReadOnly(true);
    // Click focus leaves the read-only terms out of the Tab order, while a click still focuses
    // them so text can be selected.
    SkroconaPomoc->setFocusPolicy(Qt::ClickFocus);
    SkroconaPomoc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SkroconaPomoc->setMinimumHeight(60);
    // Base and text take the palette's tooltip colours, so the terms are not drawn in the usual
    // edit-field colours.
    QPalette tip = SkroconaPomoc->palette();
    tip.setColor(QPalette::Base, tip.color(QPalette::ToolTipBase));
    tip.setColor(QPalette::Text, tip.color(QPalette::ToolTipText));
    SkroconaPomoc->setPalette(tip);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(8, 4, 8, 8);
    page->setSpacing(6);
    auto* aboutRow = new QHBoxLayout;
    aboutRow->addStretch(1);
    aboutRow->addWidget(PasekNarzedzi4);
    aboutRow->addStretch(1);
    page->addLayout(aboutRow);

    // LPomoc is set only through the pointer given here. The same holds for LTest and
    // LSkroconaPomoc below.
    page->addWidget(titledLine("LPomoc", QStringLiteral(" Plik pomocy "), "Linia9", &LPomoc));
    auto* helpButtons = new QHBoxLayout;
    helpButtons->setSpacing(8);
    helpButtons->addWidget(SpisTresci);
    helpButtons->addWidget(Indeks);
    helpButtons->addWidget(Poradnik);
    helpButtons->addStretch(1);
    page->addLayout(helpButtons);

    page->addWidget(titledLine("LTest", QStringLiteral(" Testowanie wyrażeń regularnych "), "Linia10", &LTest));
    auto* test = new QGridLayout;
    test->setHorizontalSpacing(8);
    test->setVerticalSpacing(4);
    test->addWidget(LTekstTest, 0, 0);
    test->addWidget(TekstTest, 0, 1);
    test->addWidget(ZnajdzTest, 0, 2);
    test->addWidget(LWyrazenieTest, 1, 0);
    test->addWidget(WyrazenieTest, 1, 1);
    test->addWidget(NastepnyTest, 1, 2);
    test->addWidget(StanTest, 2, 0, 1, 3);
    // Only column 1, holding the two line edits, takes extra width; the labels and buttons keep
    // their hinted width.
    test->setColumnStretch(1, 1);
    page->addLayout(test);

    page->addWidget(titledLine("LSkroconaPomoc", QStringLiteral(" Licencja  "), "Linia11", &LSkroconaPomoc));
    // Stretch factor 1 gives the terms box all vertical space left over, never less than its
    // 60-pixel minimum height.
    page->addWidget(SkroconaPomoc, 1);
}

} // namespace kwerda
