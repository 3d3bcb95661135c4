/*
 * Builds the search page: an upper panel with the folder, mask, exclude, expression and
 * replacement fields, the option check boxes, the run buttons and the progress bar, and a lower
 * panel with the results list and the buttons that save, load and export results and settings. A
 * splitter holds the two panels, the upper one above. The file dialogs for results, export and
 * settings are made here as children of the page. The constructor only builds and lays out; apart
 * from the splitter height passed through two methods, the page's own behaviour is the
 * regular-expression box choosing which of two options shows.
 */
#include "ui/search_page.h"

#include "controls/qe_history_combo_box.h"
#include "controls/qe_ie_like_splitter.h"
#include "controls/qe_no_focus_list_box.h"
#include "controls/qe_path_progress_bar.h"
#include "ui/file_dialog.h"
#include "ui/page_parts.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kwerda {

// Each widget gets an object name equal to its field's name, set on its creation.
SearchPage::SearchPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SzukajWPlikach"));
    using namespace parts;

    // Upper panel: where to search, what to search for, the options.
    PasekNarzedzi1 = new QFrame;
    PasekNarzedzi1->setObjectName(QStringLiteral("PasekNarzedzi1"));
    // The splitter cannot shrink the upper panel below DefaultTopHeight.
    PasekNarzedzi1->setMinimumHeight(DefaultTopHeight);

    LKatalog = label("LKatalog", QStringLiteral("Katalog"));
    Katalog = historyBox("Katalog");
    Przegladaj = flatButton("Przegladaj", browseIcon(), QStringLiteral("Przeglądaj"));
    Podkatalogi = toggleButton("Podkatalogi", subfoldersIcon(),
                               QStringLiteral("Uwzględniaj podkatalogi"), true);
    LMaska = label("LMaska", QStringLiteral("Maska"));
    Maska = historyBox("Maska");
    LWyklucz = label("LWyklucz", QStringLiteral("Wyklucz"));
    Wyklucz = historyBox("Wyklucz");
    // Patterns follow .gitignore rules and are separated by ";"; the tooltip's example shows a
    // folder, a suffix, a path from the top and a "!" re-inclusion.
    Wyklucz->setToolTip(QStringLiteral("Katalogi i pliki, których nie przeszukiwać, jak w .gitignore, "
                                       "rozdzielone znakiem „;”: build/;*.o;/docs;!zostaw.o"));
    LWyrazenie1 = label("LWyrazenie1", QStringLiteral("Szukane\nwyrażenie"));
    Wyrazenie1 = expressionMemo("Wyrazenie1");
    LZamienNa1 = label("LZamienNa1", QStringLiteral("Zamień na"));
    ZamienNa1 = historyBox("ZamienNa1");
    Zamieniaj1 = toggleButton("Zamieniaj1", replaceIcon(),
                              QStringLiteral("Zamieniaj odnaleziony tekst na podaną frazę"), false);
    // With a buddy, a shortcut in a label's text moves the focus to its field.
    LKatalog->setBuddy(Katalog);
    LMaska->setBuddy(Maska);
    LWyklucz->setBuddy(Wyklucz);
    LWyrazenie1->setBuddy(Wyrazenie1);
    LZamienNa1->setBuddy(ZamienNa1);

    WyrazenieRegularne1 = checkBox("WyrazenieRegularne1", QStringLiteral("Wyrażenie regularne"), true);
    IstotnaWielkoscLiter1 =
        checkBox("IstotnaWielkoscLiter1", QStringLiteral("Istotna wielkość liter"), true);
    TrybWieloliniowy1 = checkBox("TrybWieloliniowy1", QStringLiteral("Tryb wieloliniowy"), false);
    CaleSlowa1 = checkBox("CaleSlowa1", QStringLiteral("Tylko całe słowa"), false);
    PrzeszukujPlikiTekstowe =
        checkBox("PrzeszukujPlikiTekstowe", QStringLiteral("Ignoruj pliki binarne"), false);
    PlikiIgnorowania = toggleButton("PlikiIgnorowania", ignoreFilesIcon(),
                                    QStringLiteral("Uwzględniaj pliki ignorowania: pomijaj to, co wskazują "
                                                   "pliki .gitignore i .ignore (w drzewie roboczym gita także "
                                                   ".git/info/exclude i core.excludesFile), oraz katalog .git"),
                                    false);
    PomijajUkryte = toggleButton("PomijajUkryte", hiddenIcon(),
                                 QStringLiteral("Pomijaj pliki i katalogi ukryte (nazwy zaczynające się od kropki)"),
                                 false);

    Start = button("Start", QStringLiteral("Start"));
    Start->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    Zatrzymaj = button("Zatrzymaj", QStringLiteral("Stop"));
    Zatrzymaj->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    // A replacing run shown as a diff before it runs, and the undo of the last one.
    Podglad = button("Podglad", QStringLiteral("Podgląd"),
                     QStringLiteral("Pokaż zmiany, które wprowadzi zamiana, i zamień po potwierdzeniu"));
    Podglad->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    CofnijZamiane = button("CofnijZamiane", QStringLiteral("Cofnij"),
                           QStringLiteral("Przywróć pliki sprzed ostatniej zamiany"));
    CofnijZamiane->setIcon(QIcon::fromTheme(QStringLiteral("edit-undo"), style()->standardIcon(QStyle::SP_ArrowBack)));

    Postep = new TQePathProgressBar;
    Postep->setObjectName(QStringLiteral("Postep"));
    // An idle page shows a full bar with the path "Gotowy", so a page that has not run yet looks
    // ready.
    Postep->setValue(100);
    Postep->setPath(QStringLiteral("Gotowy"));

    // Columns: 0 labels, 1 fields (the only column that stretches), 2 and 3 toggle buttons, 4 the
    // options, 5 the commands; row 4 holds the bar across all six columns.
    auto* top = new QGridLayout(PasekNarzedzi1);
    top->setContentsMargins(8, 4, 8, 4);
    top->setHorizontalSpacing(6);
    top->setVerticalSpacing(3);
    top->addWidget(LKatalog, 0, 0);
    top->addWidget(Katalog, 0, 1);
    top->addWidget(Przegladaj, 0, 2);
    top->addWidget(Podkatalogi, 0, 3);
    top->addWidget(LMaska, 1, 0);
    // The exclude field shares the mask's row, so that the panel keeps its height.
    auto* maskRow = new QHBoxLayout;
    maskRow->setSpacing(6);
    // The stretch factors 1 and 2 give the exclude field twice the spare width of the mask: of 90
    // spare pixels, 30 go to the mask and 60 to the exclude field.
    maskRow->addWidget(Maska, 1);
    maskRow->addWidget(LWyklucz);
    maskRow->addWidget(Wyklucz, 2);
    top->addLayout(maskRow, 1, 1);
    top->addWidget(PlikiIgnorowania, 1, 2);
    top->addWidget(PomijajUkryte, 1, 3);
    top->addWidget(LWyrazenie1, 2, 0);
    // The expression has no button beside it, so it spans columns 1 to 3.
    top->addWidget(Wyrazenie1, 2, 1, 1, 3);
    top->addWidget(LZamienNa1, 3, 0);
    top->addWidget(ZamienNa1, 3, 1);
    // Column 2 stays empty in this row; the replace toggle lines up with the subfolder and
    // hidden-file toggles in column 3.
    top->addWidget(Zamieniaj1, 3, 3);

    // "Tryb wieloliniowy" and "Tylko całe słowa" share one place; one of them shows.
    auto* options = new QVBoxLayout;
    options->setSpacing(2);
    options->addWidget(WyrazenieRegularne1);
    options->addWidget(IstotnaWielkoscLiter1);
    // Both options sit in cell 0,0 of a grid with no margins; a hidden widget takes no room in a
    // layout, so the one shown fills the place and the column keeps its height.
    auto* shared = new QGridLayout;
    shared->setContentsMargins(0, 0, 0, 0);
    shared->addWidget(CaleSlowa1, 0, 0);
    shared->addWidget(TrybWieloliniowy1, 0, 0);
    options->addLayout(shared);
    options->addWidget(PrzeszukujPlikiTekstowe);
    options->addStretch(1);
    // The options and the commands each span rows 0 to 3, beside all four field rows.
    top->addLayout(options, 0, 4, 4, 1);

    auto* commands = new QVBoxLayout;
    commands->setSpacing(4);
    commands->addWidget(Start);
    commands->addWidget(Zatrzymaj);
    commands->addWidget(Podglad);
    commands->addWidget(CofnijZamiane);
    commands->addStretch(1);
    top->addLayout(commands, 0, 5, 4, 1);

    // Column 1 alone takes the extra width when the window grows.
    top->addWidget(Postep, 4, 0, 1, 6);
    top->setColumnStretch(1, 1);
    top->setColumnMinimumWidth(4, 8);

    // Lower panel: the results and the commands that keep them and the settings.
    DolnyPanel1 = new QFrame;
    DolnyPanel1->setObjectName(QStringLiteral("DolnyPanel1"));
    // Each icon is used twice: for saving or opening results and for saving or opening the
    // settings.
    const QIcon save = style()->standardIcon(QStyle::SP_DialogSaveButton);
    const QIcon open = style()->standardIcon(QStyle::SP_DialogOpenButton);
    ZapiszWyniki1 = button("ZapiszWyniki1", QStringLiteral("Zapisz"),
                           QStringLiteral("Zapisz wyniki wyszukiwania"));
    ZapiszWyniki1->setIcon(save);
    WczytajWyniki1 = button("WczytajWyniki1", QStringLiteral("Otwórz"),
                            QStringLiteral("Wczytaj wyniki wyszukiwania"));
    WczytajWyniki1->setIcon(open);
    EksportujWyniki1 = button("EksportujWyniki1", QStringLiteral("Eksportuj"),
                              QStringLiteral("Eksportuj wyniki wyszukiwania"));
    EksportujWyniki1->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    ZapiszWyrazenie1 = button("ZapiszWyrazenie1", QStringLiteral("Zapisz"),
                              QStringLiteral("Zapisz wyrażenie regularne"));
    ZapiszWyrazenie1->setIcon(save);
    WczytajWyrazenie1 = button("WczytajWyrazenie1", QStringLiteral("Otwórz"),
                               QStringLiteral("Wczytaj wyrażenie regularne"));
    WczytajWyrazenie1->setIcon(open);

    WynikiWyszukiwania = new TQeNoFocusListBox;
    WynikiWyszukiwania->setObjectName(QStringLiteral("WynikiWyszukiwania"));
    // The results rows have a fixed height of 18.
    WynikiWyszukiwania->setItemHeight(18);

    auto* bottom = new QVBoxLayout(DolnyPanel1);
    bottom->setContentsMargins(8, 0, 8, 8);
    bottom->setSpacing(4);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addWidget(ZapiszWyniki1);
    buttons->addWidget(WczytajWyniki1);
    buttons->addWidget(EksportujWyniki1);
    buttons->addStretch(1);
    buttons->addWidget(verticalLine("Linia4"));
    buttons->addWidget(ZapiszWyrazenie1);
    buttons->addWidget(WczytajWyrazenie1);
    bottom->addLayout(buttons);
    bottom->addWidget(WynikiWyszukiwania, 1);

    Rozdzielacz1 = new TQeIELikeSplitter;
    Rozdzielacz1->setObjectName(QStringLiteral("Rozdzielacz1"));
    Rozdzielacz1->addWidget(PasekNarzedzi1);
    Rozdzielacz1->addWidget(DolnyPanel1);
    // Factors 0 and 1 give any change of the window's height to the lower panel; the upper panel
    // keeps its size until the splitter is dragged.
    Rozdzielacz1->setStretchFactor(0, 0);
    Rozdzielacz1->setStretchFactor(1, 1);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(Rozdzielacz1);

    // The file dialogs of the page.
    DialogZapisywaniaWynikow = new FileDialog(
        FileDialog::Save, QStringLiteral("DialogZapisywaniaWynikow"),
        QStringLiteral("Pliki wyników wyszukiwania (*.kws)|*.kws"), QStringLiteral("kws"), this);
    // Only the save dialogs ask before overwriting; the open dialogs only read.
    DialogZapisywaniaWynikow->overwritePrompt = true;
    DialogOtwieraniaWynikow = new FileDialog(
        FileDialog::Open, QStringLiteral("DialogOtwieraniaWynikow"),
        QStringLiteral("Pliki wyników wyszukiwania (*.kws)|*.kws"), QStringLiteral("kws"), this);
    // The three text formats share the "txt" extension and the two HTML ones share "htm", so the
    // extension alone cannot tell the formats of one kind apart.
    DialogEksportuWynikow = new FileDialog(
        FileDialog::Save, QStringLiteral("DialogEksportuWynikow"),
        QStringLiteral("Pliki tekstowe - wartości rozdzielone przecinkami (*.txt)|*.txt|"
                       "Pliki tekstowe - wykaz (*.txt)|*.txt|"
                       "Pliki tekstowe - tabela (*.txt)|*.txt|"
                       "Pliki HTML - wykaz (*.htm)|*.htm|"
                       "Pliki HTML - tabela (*.htm)|*.htm"),
        QStringLiteral("txt"), this);
    DialogEksportuWynikow->overwritePrompt = true;
    DialogEksportuWynikow->extensionFollowsFilter = true;
    DialogZapisywaniaUstawien = new FileDialog(
        FileDialog::Save, QStringLiteral("DialogZapisywaniaUstawien"),
        QStringLiteral("Pliki ustawień wyszukiwania (*.kwe)|*.kwe"), QStringLiteral("kwe"), this);
    DialogZapisywaniaUstawien->overwritePrompt = true;
    DialogOtwieraniaUstawien = new FileDialog(
        FileDialog::Open, QStringLiteral("DialogOtwieraniaUstawien"),
        QStringLiteral("Pliki ustawień wyszukiwania (*.kwe)|*.kwe"), QStringLiteral("kwe"), this);

    // toggled fires only on a change, so the handler is also called once now, making the shown
    // option match the box's starting state.
    connect(WyrazenieRegularne1, &QCheckBox::toggled, this, &SearchPage::WyrazenieRegularne1Click);
    WyrazenieRegularne1Click();
}

// The upper panel's height is kept by the splitter; this and setTopPanelHeight only pass it
// through.
int SearchPage::topPanelHeight() const {
    return Rozdzielacz1->topPanelHeight();
}

void SearchPage::setTopPanelHeight(int height) {
    Rozdzielacz1->setTopPanelHeight(height);
}

// A checked box shows "Tryb wieloliniowy" and hides "Tylko całe słowa"; an unchecked one does the
// reverse, so exactly one of the two is visible in their shared cell.
void SearchPage::WyrazenieRegularne1Click() {
    const bool regular = WyrazenieRegularne1->isChecked();
    TrybWieloliniowy1->setVisible(regular);
    CaleSlowa1->setVisible(!regular);
}

} // namespace kwerda
