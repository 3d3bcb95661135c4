/*
 * Builds the options page as four group boxes on one fixed-size frame, centred in a scroll area,
 * and holds the small behaviour the controls need. Every colour panel reports its clicks to
 * TloStronyClick with itself as the argument. The code page list holds canonical names as both
 * text and data, so codePageName and setCodePageName work on those names. The colour and sound
 * commands do nothing until setDialogs has supplied a Dialogs object, and the constructor ends by
 * running OdtwarzajDzwiekClick so the sound controls' enabled state matches the checkbox from the
 * start.
 */
#include "ui/options_page.h"

#include "platform/codepage.h"
#include "ui/colour_panel.h"
#include "ui/dialogs.h"
#include "ui/file_dialog.h"
#include "ui/page_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kwerda {

namespace {

// The hint every colour panel shows; it is kept as UTF-8 and read with QString::fromUtf8.
constexpr const char* kClickToChange = "Kliknij aby zmienić";

// Three characters at most; the width is the advance of "MMM" plus 10 pixels, so three wide
// letters fit inside the frame.
QLineEdit* shortEdit(const char* name, const QString& text) {
    auto* e = new QLineEdit(text);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(3);
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("MMM")) + 10);
    return e;
}

QGroupBox* group(const char* name, const QString& title) {
    auto* g = new QGroupBox(title);
    g->setObjectName(QString::fromLatin1(name));
    return g;
}

} // namespace

// The constructor lists these in this order, dropping any name CodePage::byName rejects and any
// whose canonical name is already in the list.
QStringList offeredCodePages() {
    return {QStringLiteral("utf-8"),        QStringLiteral("windows-1250"),
            QStringLiteral("windows-1251"), QStringLiteral("windows-1252"),
            QStringLiteral("windows-1253"), QStringLiteral("windows-1254"),
            QStringLiteral("windows-1257"), QStringLiteral("iso-8859-1"),
            QStringLiteral("iso-8859-2"),   QStringLiteral("iso-8859-4"),
            QStringLiteral("iso-8859-5"),   QStringLiteral("iso-8859-7"),
            QStringLiteral("iso-8859-9"),   QStringLiteral("iso-8859-13"),
            QStringLiteral("iso-8859-15"),  QStringLiteral("iso-8859-16"),
            QStringLiteral("koi8-r"),       QStringLiteral("koi8-u"),
            QStringLiteral("ibm852"),       QStringLiteral("ibm866")};
}

OptionsPage::OptionsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Opcje"));
    using namespace parts;
    const QString hint = QString::fromUtf8(kClickToChange);
    // Creates a colour panel with its start colour and the common hint; each connection captures
    // its own panel, so one handler serves all nine.
    auto panel = [&](const char* name, ColorRef value) {
        auto* p = new ColourPanel(QString::fromLatin1(name), value);
        p->setToolTip(hint);
        // The page is the context object, so the connection ends when the page is destroyed.
        connect(p, &ColourPanel::clicked, this, [this, p] { TloStronyClick(p); });
        return p;
    };

    // Export: text files and the colours of HTML files.
    GEksport = group("GEksport", QStringLiteral(" Eksport "));
    OtworzPoZapisaniu = checkBox("OtworzPoZapisaniu", QStringLiteral("Otwórz plik po zapisaniu"), false);
    ZnakSeparatora = shortEdit("ZnakSeparatora", QStringLiteral(", "));
    LZnakSeparatora = label("LZnakSeparatora", QStringLiteral("Znak separatora"));
    ZnakOtwierajacy = shortEdit("ZnakOtwierajacy", QStringLiteral("["));
    LZnakOtwierajacy = label("LZnakOtwierajacy", QStringLiteral("Znak otwierający"));
    ZnakZamykajacy = shortEdit("ZnakZamykajacy", QStringLiteral("]"));
    LZnakZamykajacy = label("LZnakZamykajacy", QStringLiteral("Znak zamykający"));
    TloStrony = panel("TloStrony", 16777215);
    LTloStrony = label("LTloStrony", QStringLiteral("Tło strony"));
    ZnalezionyTekst = panel("ZnalezionyTekst", 16711680);
    LZnalezionyTekst = label("LZnalezionyTekst", QStringLiteral("Znaleziony tekst"));
    TloNaglowka = panel("TloNaglowka", 12163711);
    LTloNaglowka = label("LTloNaglowka", QStringLiteral("Tło nagłówka"));
    KrawedzTabeli = panel("KrawedzTabeli", 16777215);
    LKrawedzTabeli = label("LKrawedzTabeli", QStringLiteral("Krawędź tabeli"));
    Tekst = panel("Tekst", 0);
    LTekst = label("LTekst", QStringLiteral("Tekst"));
    ParzystyRzad = panel("ParzystyRzad", 15129811);
    LParzystyRzad = label("LParzystyRzad", QStringLiteral("Parzysty rząd"));
    TekstNaglowka = panel("TekstNaglowka", 16777215);
    LTekstNaglowka = label("LTekstNaglowka", QStringLiteral("Tekst nagłówka"));
    NieparzystyRzad = panel("NieparzystyRzad", 15591136);
    LNieparzystyRzad = label("LNieparzystyRzad", QStringLiteral("Nieparzysty rząd"));

    // Four columns: edits and colour panels in 0 and 2, their labels in 1 and 3; the checkbox and
    // section rows span all four.
    auto* eksport = new QGridLayout(GEksport);
    eksport->setContentsMargins(8, 6, 8, 6);
    eksport->setHorizontalSpacing(8);
    eksport->setVerticalSpacing(6);
    eksport->addWidget(OtworzPoZapisaniu, 0, 0, 1, 4);
    // titledLine stores its title label in LOpcje2 through the pointer.
    eksport->addWidget(titledLine("LOpcje2", QStringLiteral(" Pliki tekstowe "), "Linia7", &LOpcje2), 1, 0, 1, 4);
    eksport->addWidget(ZnakSeparatora, 2, 0);
    eksport->addWidget(LZnakSeparatora, 2, 1, 1, 3);
    eksport->addWidget(ZnakOtwierajacy, 3, 0);
    eksport->addWidget(LZnakOtwierajacy, 3, 1);
    eksport->addWidget(ZnakZamykajacy, 3, 2);
    eksport->addWidget(LZnakZamykajacy, 3, 3);
    eksport->addWidget(titledLine("LOpcje1", QStringLiteral(" Kolorystyka plików HTML "), "Linia6", &LOpcje1), 4, 0, 1, 4);
    // Each entry puts a panel in its column and its label one column to the right, e.g. TloStrony
    // at row 5 column 0 and LTloStrony at row 5 column 1.
    const struct { ColourPanel* panel; QLabel* label; int row; int col; } colours[] = {
        {TloStrony, LTloStrony, 5, 0},       {ZnalezionyTekst, LZnalezionyTekst, 5, 2},
        {TloNaglowka, LTloNaglowka, 6, 0},   {KrawedzTabeli, LKrawedzTabeli, 6, 2},
        {Tekst, LTekst, 7, 0},               {ParzystyRzad, LParzystyRzad, 7, 2},
        {TekstNaglowka, LTekstNaglowka, 8, 0}, {NieparzystyRzad, LNieparzystyRzad, 8, 2},
    };
    for (const auto& c : colours) {
        eksport->addWidget(c.panel, c.row, c.col);
        eksport->addWidget(c.label, c.row, c.col + 1);
    }
    // Only the label columns stretch, so spare width goes to the labels and the panels keep their
    // size.
    eksport->setColumnStretch(1, 1);
    eksport->setColumnStretch(3, 1);
    // An empty stretching row 9 keeps the rows packed at the top of the group.
    eksport->setRowStretch(9, 1);

    // Search results: context length, found-text colour, code page.
    GWynikiWyszukiwania = group("GWynikiWyszukiwania", QStringLiteral(" Wyniki wyszukiwania "));
    // The default "20" is the same value contextLength falls back to.
    IloscZnakowOtoczenia = shortEdit("IloscZnakowOtoczenia", QStringLiteral("20"));
    // Digits only; with the three-character limit the field holds 0 to 3 digits.
    IloscZnakowOtoczenia->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), IloscZnakowOtoczenia));
    LIloscZnakowOtoczenia = label("LIloscZnakowOtoczenia", QStringLiteral("Ilość znaków otoczenia"));
    KolorZnalezionegoTekstu = panel("KolorZnalezionegoTekstu", 16711680);
    LKolorZnalezionegoTekstu =
        label("LKolorZnalezionegoTekstu", QStringLiteral("Kolor znalezionego tekstu"));
    // Text and data of each item are the same canonical name; codePageName reads the data.
    StronaKodowa = new QComboBox;
    StronaKodowa->setObjectName(QStringLiteral("StronaKodowa"));
    for (const QString& name : offeredCodePages()) {
        // Listed under the name the code page module gives it, so that the stored
        // name and the list agree.
        if (const auto cp = CodePage::byName(name.toStdString())) {
            const QString canonical = QString::fromStdString(cp->name());
            // Two offered spellings with one canonical name appear only once.
            if (StronaKodowa->findData(canonical) < 0)
                StronaKodowa->addItem(canonical, canonical);
        }
    }
    LStronaKodowa = label("LStronaKodowa", QStringLiteral("Strona kodowa"));
    LStronaKodowa->setBuddy(StronaKodowa);
    // Selects the locale's code page, appending it if it is not among the offered ones; if the
    // module does not know that name, the first listed item, made current when it was added to the
    // empty list, stays selected.
    setCodePageName(QString::fromStdString(CodePage::fromLocale().name()));
    ZapisujCrLf = checkBox("ZapisujCrLf", QStringLiteral("CR LF w zmienianych plikach"), false);

    auto* wyniki = new QGridLayout(GWynikiWyszukiwania);
    wyniki->setContentsMargins(8, 6, 8, 6);
    wyniki->setHorizontalSpacing(8);
    wyniki->setVerticalSpacing(6);
    wyniki->addWidget(IloscZnakowOtoczenia, 0, 0);
    wyniki->addWidget(LIloscZnakowOtoczenia, 0, 1);
    wyniki->addWidget(KolorZnalezionegoTekstu, 1, 0);
    wyniki->addWidget(LKolorZnalezionegoTekstu, 1, 1);
    // The caption sits on the row above the list; both span the two columns.
    wyniki->addWidget(LStronaKodowa, 2, 0, 1, 2);
    wyniki->addWidget(StronaKodowa, 3, 0, 1, 2);
    wyniki->addWidget(ZapisujCrLf, 4, 0, 1, 2);
    wyniki->setColumnStretch(1, 1);

    // End of a search: the sound.
    GZakonczenieWyszukiwania =
        group("GZakonczenieWyszukiwania", QStringLiteral(" Zakończenie wyszukiwania "));
    OdtwarzajDzwiek = checkBox("OdtwarzajDzwiek", QStringLiteral("Odtwarzaj dźwięk"), false);
    // Starts checked while OdtwarzajDzwiek starts unchecked, so the constructor's final call
    // disables it at first.
    DomyslnyDzwiekInformacji =
        checkBox("DomyslnyDzwiekInformacji", QStringLiteral("Domyślny dźwięk informacji"), true);
    PlikDzwieku = new QLineEdit;
    PlikDzwieku->setObjectName(QStringLiteral("PlikDzwieku"));
    PrzegladajDzwiek = flatButton("PrzegladajDzwiek", browseIcon(), QStringLiteral("Przeglądaj"));
    auto* dzwiek = new QGridLayout(GZakonczenieWyszukiwania);
    dzwiek->setContentsMargins(8, 6, 8, 6);
    dzwiek->setHorizontalSpacing(6);
    dzwiek->setVerticalSpacing(4);
    dzwiek->addWidget(OdtwarzajDzwiek, 0, 0, 1, 2);
    dzwiek->addWidget(DomyslnyDzwiekInformacji, 1, 0, 1, 2);
    dzwiek->addWidget(PlikDzwieku, 2, 0);
    dzwiek->addWidget(PrzegladajDzwiek, 2, 1);
    // The path field takes the spare width; the browse button keeps its own.
    dzwiek->setColumnStretch(0, 1);

    // Language.
    GJezyk = group("GJezyk", QStringLiteral(" Język "));
    WyborJezyka = new QComboBox;
    WyborJezyka->setObjectName(QStringLiteral("WyborJezyka"));
    // Not editable, so only listed entries can be chosen.
    WyborJezyka->setEditable(false);
    ZatwierdzJezyk = flatButton("ZatwierdzJezyk", applyIcon(), QStringLiteral("Zatwierdź"));
    auto* jezyk = new QHBoxLayout(GJezyk);
    jezyk->setContentsMargins(8, 6, 8, 6);
    jezyk->setSpacing(6);
    jezyk->addWidget(WyborJezyka, 1);
    jezyk->addWidget(ZatwierdzJezyk);

    PasekNarzedzi2 = new QFrame;
    PasekNarzedzi2->setObjectName(QStringLiteral("PasekNarzedzi2"));
    auto* panelLayout = new QGridLayout(PasekNarzedzi2);
    panelLayout->setContentsMargins(8, 0, 8, 0);
    panelLayout->setSpacing(8);
    // GEksport spans the three rows of column 0; the other three groups stack in column 1.
    panelLayout->addWidget(GEksport, 0, 0, 3, 1);
    panelLayout->addWidget(GWynikiWyszukiwania, 0, 1);
    panelLayout->addWidget(GZakonczenieWyszukiwania, 1, 1);
    panelLayout->addWidget(GJezyk, 2, 1);
    // A fixed size policy keeps the frame at its size hint, so the stretches around it in the
    // centre grid take all spare room.
    PasekNarzedzi2->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // The panel stays in the middle of the page; a page too small for it (long
    // translations, large fonts) scrolls instead of cutting texts.
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("PrzewijanieOpcji"));
    area->setFrameShape(QFrame::NoFrame);
    // The centre widget follows the viewport while that is larger than the panel, and the
    // stretches centre the panel; when the viewport is smaller, the centre keeps its minimum size
    // and the area scrolls.
    area->setWidgetResizable(true);
    auto* centre = new QWidget;
    centre->setObjectName(QStringLiteral("SrodekOpcji"));
    auto* grid = new QGridLayout(centre);
    grid->setContentsMargins(0, 0, 0, 0);
    // Cell (1, 1) lies between the stretching rows 0 and 2 and the stretching columns 0 and 2.
    grid->addWidget(PasekNarzedzi2, 1, 1);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    area->setWidget(centre);
    // Both backgrounds stay unfilled, so the page's own background shows around the panel.
    area->viewport()->setAutoFillBackground(false);
    centre->setAutoFillBackground(false);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(area);

    // The page owns it as its parent; only PrzegladajDzwiekClick runs it.
    DialogOtwieraniaDzwieku = new FileDialog(FileDialog::Open, QStringLiteral("DialogOtwieraniaDzwieku"),
                                             QStringLiteral("Pliki Wave (*.wav)|*.wav"),
                                             QStringLiteral("wav"), this);

    // toggled is emitted on every change of the check state, also one made by setChecked in code,
    // so settings loaded later update the controls too.
    connect(OdtwarzajDzwiek, &QCheckBox::toggled, this, &OptionsPage::OdtwarzajDzwiekClick);
    connect(PrzegladajDzwiek, &QToolButton::clicked, this, &OptionsPage::PrzegladajDzwiekClick);
    // No toggled signal reports the starting state, so the handler runs once by hand.
    OdtwarzajDzwiekClick();
}

// The order is the configuration's, not the grid's; a new panel must be placed where the stored
// list expects it.
QList<ColourPanel*> OptionsPage::colourPanels() const {
    return {TloStrony,       TloNaglowka,  Tekst,           TekstNaglowka,          ZnalezionyTekst,
            KrawedzTabeli,   ParzystyRzad, NieparzystyRzad, KolorZnalezionegoTekstu};
}

int OptionsPage::contextLength() const {
    bool ok = false;
    const int n = IloscZnakowOtoczenia->text().toInt(&ok);
    // An empty field fails toInt and gives 20, while "0" converts and gives 0.
    return ok ? n : 20;
}

QString OptionsPage::codePageName() const {
    // With no item selected, currentData() is invalid and the result is an empty string.
    return StronaKodowa->currentData().toString();
}

bool OptionsPage::setCodePageName(const QString& name) {
    const auto cp = CodePage::byName(name.toStdString());
    if (!cp)
        return false;
    const QString canonical = QString::fromStdString(cp->name());
    // Lookup is by the canonical name, so any spelling byName accepts finds the item the
    // constructor added.
    int index = StronaKodowa->findData(canonical);
    if (index < 0) {
        StronaKodowa->addItem(canonical, canonical);
        // A name that was not offered is appended and selected; the list keeps it for later calls.
        index = StronaKodowa->count() - 1;
    }
    StronaKodowa->setCurrentIndex(index);
    return true;
}

void OptionsPage::TloStronyClick(ColourPanel* panel) {
    // Without dialogs or without a panel, nothing happens.
    if (!dialogs_ || !panel)
        return;
    // A cancelled dialog gives no value and the panel keeps its colour; window() makes the page's
    // top-level window the dialog's parent.
    if (const auto chosen = dialogs_->getColor(window(), panel->color()))
        panel->setColor(*chosen);
}

void OptionsPage::OdtwarzajDzwiekClick() {
    const bool on = OdtwarzajDzwiek->isChecked();
    DomyslnyDzwiekInformacji->setEnabled(on);
    PlikDzwieku->setEnabled(on);
    PrzegladajDzwiek->setEnabled(on);
    // A disabled path field shows the button face, an enabled one the window colour.
    QPalette pal = PlikDzwieku->palette();
    // The colour comes from the page's palette, not the field's, so repeated toggles read from an
    // unchanged source.
    pal.setColor(QPalette::All, QPalette::Base,
                 palette().color(on ? QPalette::Base : QPalette::Button));
    PlikDzwieku->setPalette(pal);
}

void OptionsPage::PrzegladajDzwiekClick() {
    if (!dialogs_)
        return;
    // Only when execute reports a chosen file does the path field change.
    if (DialogOtwieraniaDzwieku->execute(*dialogs_, window()))
        PlikDzwieku->setText(DialogOtwieraniaDzwieku->fileName());
}

} // namespace kwerda
