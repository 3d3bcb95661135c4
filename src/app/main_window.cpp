/*
 * Builds and runs the main window: a header of four checkable page buttons in an exclusive group
 * over a stacked widget of the four pages, where a button's group id, its Tag and its page's index
 * are the same number. The constructor takes or creates the dialogs and sound player, sets up the
 * language store and hands a WindowHost to the search and single-file commands. main calls
 * FormCreate (configuration, language, histories), then showAtStart, runs the event loop, and
 * calls FormDestroy to write the configuration and histories back.
 */
#include "app/main_window.h"

#include "app/application.h"
#include "app/configuration.h"
#include "controls/qe_history_combo_box.h"
#include "lang/qt/window_language.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "ui/accessibility.h"
#include "ui/app_icon.h"
#include "ui/command_host.h"
#include "ui/dialogs.h"
#include "ui/help_page.h"
#include "ui/options_page.h"
#include "ui/page_parts.h"
#include "ui/search_commands.h"
#include "ui/search_page.h"
#include "ui/single_file_commands.h"
#include "ui/single_file_page.h"
#include "ui/sound.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kwerda {

namespace {

// Checkable so that the button group can show the current page; the tag, kept as the "Tag"
// property, is the page's index.
QToolButton* pageButton(const char* name, const QString& caption, int tag) {
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumSize(115, 22);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    b->setProperty("Tag", tag);
    return b;
}

// The window as its pages' commands see it.
class WindowHost : public CommandHost {
public:
    explicit WindowHost(TGlowna& w) : w_(w) {}
    QWidget& window() override { return w_; }
    Messages& messages() override { return w_.messages(); }
    Dialogs& dialogs() override { return w_.dialogs(); }
    SoundPlayer& sound() override { return w_.sound(); }
    const QString& programFolder() const override { return w_.programFolder(); }
    OptionsPage& options() override { return *w_.Opcje; }
    void setContextChars(int chars) override { w_.ZnakiOtoczenia = chars; }
    ColorRef foundColour() const override { return w_.KolorZnalezionego; }
    void setFoundColour(ColorRef colour) override { w_.KolorZnalezionego = colour; }
    void clearLastFile() override { w_.OstatniPlik.clear(); }
    // Switches to the single-file page only when the single-file commands could show the hit;
    // otherwise it returns false and the current page stays.
    bool showResult(const std::string& path, bool fileHeader, int32_t pozycja, int32_t dlugosc) override {
        if (!w_.singleFileCommands().showResult(path, fileHeader, pozycja, dlugosc))
            return false;
        w_.ZSzukajWPlikachClick(TGlowna::PagePrzeszukajPlik);
        // The editor had the hidden page's size when it scrolled to the hit: once the
        // page is laid out, the hit is brought into view again.
        w_.singleFileCommands().scrollToSelection();
        return true;
    }
    void reportError(const QString& text) override { KwerdaApplication::reportError(text); }

private:
    TGlowna& w_;
};

} // namespace

// A non-empty program folder gets a trailing '/' so that file names can be appended directly:
// "dir" becomes "dir/", while an empty folder stays empty.
TGlowna::TGlowna(const QString& programFolder, Dialogs* dialogs, SoundPlayer* sound,
                 QWidget* parent)
    : QWidget(parent), programFolder_(programFolder) {
    setObjectName(QStringLiteral("Glowna"));
    setWindowTitle(QStringLiteral("Kwerda"));
    setWindowIcon(kwerdaIcon());
    setMinimumSize(MinimumWidth, MinimumHeight);
    if (!programFolder_.isEmpty() && !programFolder_.endsWith(QLatin1Char('/')))
        programFolder_ += QLatin1Char('/');

    // With null dialogs or sound, the window creates and owns its own; a given object is used as
    // is and must outlive the window.
    if (!dialogs) {
        ownDialogs_ = std::make_unique<QtDialogs>();
        dialogs = ownDialogs_.get();
    }
    dialogs_ = dialogs;
    if (!sound) {
        ownSound_ = std::make_unique<DesktopSoundPlayer>();
        sound = ownSound_.get();
    }
    sound_ = sound;

    // Header: four flat page buttons of one group, exactly one down.
    Zakladki = new QFrame;
    Zakladki->setObjectName(QStringLiteral("Zakladki"));
    Zakladki->setFixedHeight(39);
    Zakladki->setFrameShape(QFrame::StyledPanel);
    Zakladki->setFrameShadow(QFrame::Raised);
    ZSzukajWPlikach = pageButton("ZSzukajWPlikach", QStringLiteral("Szukaj w plikach"), 0);
    ZPrzeszukajPlik = pageButton("ZPrzeszukajPlik", QStringLiteral("Przeszukaj plik"), 1);
    ZOpcje = pageButton("ZOpcje", QStringLiteral("Konfiguracja"), 2);
    ZPomoc = pageButton("ZPomoc", QStringLiteral("Pomoc"), 3);
    pageButtons_ = new QButtonGroup(this);
    pageButtons_->setExclusive(true);
    auto* header = new QHBoxLayout(Zakladki);
    header->setContentsMargins(8, 7, 8, 7);
    header->setSpacing(4);
    const QToolButton* buttons[] = {ZSzukajWPlikach, ZPrzeszukajPlik, ZOpcje, ZPomoc};
    const char* lines[] = {"Linia1", "Linia2", "Linia3"};
    // Each button gets the group id i, equal to its page index, with a separator line after each
    // button but the last.
    for (int i = 0; i < 4; ++i) {
        auto* b = const_cast<QToolButton*>(buttons[i]);
        pageButtons_->addButton(b, i);
        header->addWidget(b);
        if (i < 3)
            header->addWidget(parts::verticalLine(lines[i]));
    }
    header->addStretch(1);
    connect(pageButtons_, &QButtonGroup::idClicked, this, &TGlowna::ZSzukajWPlikachClick);

    // The pages.
    Strony = new QStackedWidget;
    Strony->setObjectName(QStringLiteral("Strony"));
    SzukajWPlikach = new SearchPage;
    PrzeszukajPlik = new SingleFilePage;
    Opcje = new OptionsPage;
    Opcje->setDialogs(dialogs_);
    Pomoc = new HelpPage;
    Strony->addWidget(SzukajWPlikach);
    Strony->addWidget(PrzeszukajPlik);
    Strony->addWidget(Opcje);
    Strony->addWidget(Pomoc);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(Zakladki);
    layout->addWidget(Strony, 1);

    connect(Pomoc->SpisTresci, &QPushButton::clicked, this, &TGlowna::SpisTresciClick);
    connect(Pomoc->Indeks, &QPushButton::clicked, this, &TGlowna::IndeksClick);
    connect(Pomoc->Poradnik, &QPushButton::clicked, this, &TGlowna::PoradnikClick);

    // By default help opens in HelpViewer; setHelpHook replaces this, and an empty hook makes the
    // help buttons do nothing.
    helpHook_ = [this](const QString& file, HelpViewer::Page page) {
        HelpViewer::open(file, page, this);
    };

    // Runs once the pages sit in the window's tree (through Strony's place in the layout), since
    // it finds the expression labels by object name among the window's children.
    showMessageTexts();
    ZSzukajWPlikachClick(PageSzukajWPlikach);
    resize(MinimumWidth, MinimumHeight);

    // Languages: the store over the controls just built, which keeps their built-in texts.
    language_ = std::make_unique<WindowLanguage>(*this, messages_, programFolder_);
    // Lets the language store refresh the texts that showMessageTexts builds from messages_.
    language_->showMessageTexts = [this] { showMessageTexts(); };
    connect(Opcje->ZatwierdzJezyk, &QToolButton::clicked, this,
            [this] { RunCommand([this] { language_->ZatwierdzJezykClick(); }); });

    host_ = std::make_unique<WindowHost>(*this);
    searchCommands_ = new SearchCommands(*host_, *SzukajWPlikach);
    singleFileCommands_ = new SingleFileCommands(*host_, *PrzeszukajPlik, *Pomoc);
    InstallAccessibility(*this, messages_, *language_);
}

TGlowna::~TGlowna() {
    // A run still working (the window was never closed) ends before its objects go.
    searchCommands_->stopAndWait();
}

void TGlowna::closeEvent(QCloseEvent* event) {
    // confirmDiscard can refuse the close, and the window then stays open; otherwise a running
    // search is stopped and waited for before the window closes.
    if (!singleFileCommands_->confirmDiscard()) {
        event->ignore();
        return;
    }
    searchCommands_->stopAndWait();
    event->accept();
}

void TGlowna::FormCreate() {
    ZSzukajWPlikachClick(PageSzukajWPlikach);
    OstatniPlik.clear();
    {
        // The IniFile lives only in this block: ReadConfiguration and the language store read it
        // before the histories load.
        const IniFile ini = OpenConfiguration(programFolder_);
        ReadConfiguration(*this, ini);
        language_->loadAtStart(ini);
    }
    // Histories load after the configuration, so the exclude box's text from Cfg.ini is already
    // there to be kept.
    LoadHistories(*this);
    // The expression options of the search follow the restored check boxes.
    searchCommands_->IstotnaWielkoscLiter1Click();
    SzukajWPlikach->WyrazenieRegularne1Click();
    searchCommands_->TrybWieloliniowy1Click();
    PrzeszukajPlik->WyrazenieRegularne2Click();
    Opcje->OdtwarzajDzwiekClick();
    for (TQeHistoryComboBox* box : {SzukajWPlikach->Katalog, SzukajWPlikach->Maska,
                                    SzukajWPlikach->ZamienNa1, PrzeszukajPlik->ZamienNa2}) {
        // Shows each box's first history entry, the most recent one; an empty list leaves the
        // box's text as it is.
        if (box->count() > 0)
            box->setCurrentIndex(0);
    }
    // A first start offers the mask of every file, so that a folder and an expression
    // are all a first search needs.
    if (SzukajWPlikach->Maska->count() == 0 && SzukajWPlikach->Maska->currentText().isEmpty())
        SzukajWPlikach->Maska->setEditText(QStringLiteral("*.*"));
    ZnakiOtoczenia = Opcje->contextLength();
    KolorZnalezionego = Opcje->KolorZnalezionegoTekstu->colorRef();
}

void TGlowna::FormDestroy() {
    // Help viewers close before anything is written; an IniWriteError from WriteConfiguration
    // skips SaveHistories and reaches main, which reports it.
    HelpViewer::closeAll();
    IniFile ini = OpenConfiguration(programFolder_);
    WriteConfiguration(*this, ini);
    SaveHistories(*this);
}

// Uses the maximized state kept by setPlacement, since ReadConfiguration runs before the window is
// shown.
void TGlowna::showAtStart() {
    if (startMaximized_)
        showMaximized();
    else
        showNormal();
}

void TGlowna::setPlacement(const QRect& normal, bool maximized) {
    setGeometry(normal);
    startMaximized_ = maximized;
    // A hidden window only keeps the state for showAtStart; a visible one takes it at once.
    if (isVisible()) {
        if (maximized)
            showMaximized();
        else
            showNormal();
    }
}

QRect TGlowna::normalRectangle() const {
    // normalGeometry is the rectangle a maximized window returns to; when it is invalid, the
    // current geometry is used.
    const QRect normal = normalGeometry();
    return normal.isValid() ? normal : geometry();
}

int TGlowna::windowStateNumber() const {
    // Minimized is checked first, so a window both minimized and maximized reports 1, and
    // ReadConfiguration then restores it normal rather than maximized.
    if (isMinimized())
        return 1;
    if (isMaximized())
        return 2;
    return 0;
}

void TGlowna::ZSzukajWPlikachClick(int tag) {
    // Out-of-range tags such as -1 are ignored; checking the button here keeps the header in step
    // when a page is chosen from code, as showResult does.
    if (tag < 0 || tag >= Strony->count())
        return;
    Strony->setCurrentIndex(tag);
    if (QAbstractButton* b = pageButtons_->button(tag))
        b->setChecked(true);
}

int TGlowna::currentPage() const {
    return Strony->currentIndex();
}

void TGlowna::showMessageTexts() {
    // Fills the texts that come from messages_ rather than from the widgets: both expression
    // labels share one caption, plus the licence text and the read-only label.
    const QString caption = QString::fromStdString(ExpressionLabelCaption(messages_.JMSzukaneWyrazenie));
    findChild<QLabel*>(QStringLiteral("LWyrazenie1"))->setText(caption);
    findChild<QLabel*>(QStringLiteral("LWyrazenie2"))->setText(caption);
    Pomoc->SkroconaPomoc->setPlainText(QString::fromStdString(LicenceNoticeText(messages_.JMLicencja)));
    PrzeszukajPlik->TylkoDoOdczytu->setText(QString::fromStdString(messages_.JTylkoDoOdczytu));
}

QString TGlowna::helpFilePath() const {
    const QString name = QString::fromStdString(messages_.JPlikPomocy);
    // Example with the name "help" and program folder "dir/": gives "dir/help" when that is a
    // file, else the data folder's copy when that is a file, else "dir/help" anyway, even if it is
    // missing.
    if (QDir::isAbsolutePath(name))
        return name;
    // A help file of the user's in the program folder, else the shipped one.
    const QString shipped = QString::fromStdString(DataFolder()) + name;
    if (!QFileInfo(programFolder_ + name).isFile() && QFileInfo(shipped).isFile())
        return shipped;
    return programFolder_ + name;
}

void TGlowna::setHelpHook(HelpHook hook) {
    helpHook_ = std::move(hook);
}

void TGlowna::openHelp(HelpViewer::Page page) {
    if (helpHook_)
        helpHook_(helpFilePath(), page);
}

void TGlowna::SpisTresciClick() {
    openHelp(HelpViewer::Contents);
}

void TGlowna::IndeksClick() {
    openHelp(HelpViewer::Index);
}

void TGlowna::PoradnikClick() {
    openHelp(HelpViewer::Guide);
}

} // namespace kwerda
