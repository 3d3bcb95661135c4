/*
 * Builds the single-file search page: a top panel with the expression and replacement boxes, the
 * option boxes, the command buttons and the status bar, and a bottom panel with the file buttons,
 * the file's name and the editor, the two panels held in a splitter. The constructor only creates
 * and lays out the widgets and the two file dialogs. The page itself connects just the
 * regular-expression box, whose toggle swaps which of two option boxes shows. The top panel's
 * height is read and set through the splitter.
 */
#include "ui/single_file_page.h"

#include "controls/large_text_view.h"
#include "controls/qe_history_combo_box.h"
#include "controls/qe_ie_like_splitter.h"
#include "controls/qe_path_progress_bar.h"
#include "ui/file_dialog.h"
#include "ui/page_parts.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kwerda {

SingleFilePage::SingleFilePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PrzeszukajPlik"));
    using namespace parts;

    PasekNarzedzi3 = new QFrame;
    PasekNarzedzi3->setObjectName(QStringLiteral("PasekNarzedzi3"));
    // The default height is also the least, so dragging the splitter cannot hide the expression
    // rows.
    PasekNarzedzi3->setMinimumHeight(DefaultTopHeight);

    LWyrazenie2 = label("LWyrazenie2", QStringLiteral("Szukane\nwyrażenie"));
    Wyrazenie2 = expressionMemo("Wyrazenie2");
    LZamienNa2 = label("LZamienNa2", QStringLiteral("Zamień na"));
    ZamienNa2 = historyBox("ZamienNa2");
    LWyrazenie2->setBuddy(Wyrazenie2);
    LZamienNa2->setBuddy(ZamienNa2);
    Zamieniaj2 = toggleButton("Zamieniaj2", replaceIcon(),
                              QStringLiteral("Zamieniaj odnaleziony tekst na podaną frazę"), false);

    WyrazenieRegularne2 = checkBox("WyrazenieRegularne2", QStringLiteral("Wyrażenie regularne"), true);
    IstotnaWielkoscLiter2 =
        checkBox("IstotnaWielkoscLiter2", QStringLiteral("Istotna wielkość liter"), true);
    TrybWieloliniowy2 = checkBox("TrybWieloliniowy2", QStringLiteral("Tryb wieloliniowy"), false);
    CaleSlowa2 = checkBox("CaleSlowa2", QStringLiteral("Tylko całe słowa"), false);

    Znajdz = button("Znajdz", QStringLiteral("Znajdź lub zamień"));
    Nastepny = button("Nastepny", QStringLiteral("Następny wynik"));
    // Disabled at the start: there is no search yet for Next to go on with.
    Nastepny->setEnabled(false);
    Wszystkie = button("Wszystkie", QStringLiteral("Zamień wszystkie"));

    Stan = new TQePathProgressBar;
    Stan->setObjectName(QStringLiteral("Stan"));
    // A full bar with "Gotowy" is the idle state before any command has run.
    Stan->setValue(100);
    Stan->setPath(QStringLiteral("Gotowy"));

    auto* top = new QGridLayout(PasekNarzedzi3);
    top->setContentsMargins(8, 6, 8, 6);
    top->setHorizontalSpacing(6);
    top->setVerticalSpacing(4);
    top->addWidget(LWyrazenie2, 0, 0);
    top->addWidget(Wyrazenie2, 0, 1, 1, 2);
    top->addWidget(LZamienNa2, 1, 0);
    top->addWidget(ZamienNa2, 1, 1);
    top->addWidget(Zamieniaj2, 1, 2);

    auto* options = new QVBoxLayout;
    options->setSpacing(2);
    options->addWidget(WyrazenieRegularne2);
    options->addWidget(IstotnaWielkoscLiter2);
    auto* shared = new QGridLayout;
    shared->setContentsMargins(0, 0, 0, 0);
    // Both boxes share cell (0, 0) and take each other's place; WyrazenieRegularne2Click keeps
    // exactly one of them visible.
    shared->addWidget(CaleSlowa2, 0, 0);
    shared->addWidget(TrybWieloliniowy2, 0, 0);
    options->addLayout(shared);
    options->addStretch(1);
    // The options and the commands each span both rows of boxes, in columns 3 and 4, and the
    // status bar spans all five columns below them.
    top->addLayout(options, 0, 3, 2, 1);

    auto* commands = new QVBoxLayout;
    commands->setSpacing(4);
    commands->addWidget(Znajdz);
    commands->addWidget(Nastepny);
    commands->addWidget(Wszystkie);
    commands->addStretch(1);
    top->addLayout(commands, 0, 4, 2, 1);

    top->addWidget(Stan, 2, 0, 1, 5);
    // Column 1 holds the expression and replacement boxes, so they take any extra width.
    top->setColumnStretch(1, 1);
    top->setRowStretch(0, 0);

    DolnyPanel2 = new QFrame;
    DolnyPanel2->setObjectName(QStringLiteral("DolnyPanel2"));
    WczytajPlik = button("WczytajPlik", QStringLiteral("Otwórz"), QStringLiteral("Otwórz plik"));
    WczytajPlik->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    ZapiszPlik = button("ZapiszPlik", QStringLiteral("Zapisz"), QStringLiteral("Zapisz plik"));
    ZapiszPlik->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    ZapiszPlikJako = button("ZapiszPlikJako", QStringLiteral("Zapisz jako"),
                            QStringLiteral("Zapisz plik pod inną nazwą"));
    Zamknij = button("Zamknij", QStringLiteral("Zamknij"), QStringLiteral("Zamknij plik"));
    Zamknij->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    PlikEdytora = new QLineEdit;
    PlikEdytora->setObjectName(QStringLiteral("PlikEdytora"));
    PlikEdytora->setReadOnly(true);
    // The name box is read-only, so it takes focus only when clicked, and Tab passes it by.
    PlikEdytora->setFocusPolicy(Qt::ClickFocus);

    Edytor = new QPlainTextEdit;
    Edytor->setObjectName(QStringLiteral("Edytor"));
    Edytor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Edytor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Edytor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    keepSelectionVisible(Edytor);
    PodgladPliku = new LargeTextView;
    PodgladPliku->setObjectName(QStringLiteral("PodgladPliku"));
    PodgladPliku->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The same fixed font as the editor, so a large file looks the same in the view that replaces
    // it.
    PodgladPliku->setFont(Edytor->font());
    keepSelectionVisible(PodgladPliku);
    // Hidden until a file above the large-file limit is opened; it is then shown in the editor's
    // place, with the note above it.
    PodgladPliku->hide();
    TylkoDoOdczytu = new QLabel;
    TylkoDoOdczytu->setObjectName(QStringLiteral("TylkoDoOdczytu"));
    TylkoDoOdczytu->hide();

    auto* bottom = new QVBoxLayout(DolnyPanel2);
    bottom->setContentsMargins(8, 0, 8, 8);
    bottom->setSpacing(4);
    auto* files = new QHBoxLayout;
    files->setSpacing(4);
    files->addWidget(WczytajPlik);
    files->addWidget(ZapiszPlik);
    files->addWidget(ZapiszPlikJako);
    files->addWidget(Zamknij);
    files->addWidget(PlikEdytora, 1);
    bottom->addLayout(files);
    // A row of its own, so that the file's name keeps its room.
    bottom->addWidget(TylkoDoOdczytu);
    bottom->addWidget(Edytor, 1);
    // The editor and the view both take the panel's spare height; only one of them is visible at a
    // time.
    bottom->addWidget(PodgladPliku, 1);

    Rozdzielacz2 = new TQeIELikeSplitter;
    Rozdzielacz2->setObjectName(QStringLiteral("Rozdzielacz2"));
    Rozdzielacz2->addWidget(PasekNarzedzi3);
    Rozdzielacz2->addWidget(DolnyPanel2);
    // When the window grows or shrinks, the bottom panel takes the change and the top panel keeps
    // its height.
    Rozdzielacz2->setStretchFactor(0, 0);
    Rozdzielacz2->setStretchFactor(1, 1);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(Rozdzielacz2);

    DialogOtwieraniaPliku = new FileDialog(FileDialog::Open, QStringLiteral("DialogOtwieraniaPliku"),
                                           QStringLiteral("Wszystkie pliki (*.*)|*.*"), QString(), this);
    DialogZapisywaniaPliku = new FileDialog(FileDialog::Save, QStringLiteral("DialogZapisywaniaPliku"),
                                            QStringLiteral("Wszystkie pliki (*.*)|*.*"), QString(), this);
    // Saving to a name that already exists asks before the file is overwritten.
    DialogZapisywaniaPliku->overwritePrompt = true;

    connect(WyrazenieRegularne2, &QCheckBox::toggled, this, &SingleFilePage::WyrazenieRegularne2Click);
    // Called once by hand so that the visible box matches the initial state: regular expressions
    // checked, so the multiline box shows and the whole-words box is hidden.
    WyrazenieRegularne2Click();
}

int SingleFilePage::topPanelHeight() const {
    return Rozdzielacz2->topPanelHeight();
}

void SingleFilePage::setTopPanelHeight(int height) {
    Rozdzielacz2->setTopPanelHeight(height);
}

void SingleFilePage::WyrazenieRegularne2Click() {
    const bool regular = WyrazenieRegularne2->isChecked();
    // Multiline mode applies only to regular expressions, and whole words only to plain text, so
    // the two boxes never show together.
    TrybWieloliniowy2->setVisible(regular);
    CaleSlowa2->setVisible(!regular);
}

} // namespace kwerda
