#pragma once
// The main window "Glowna": a header of four page buttons over the page stack
// `Strony` (search in files, single file, options, help). It owns the pages, the
// message texts, the dialogs and the sound player that the pages' commands use.
#include "lang/messages.h"
#include "ui/colour_panel.h"
#include "ui/help_viewer.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QButtonGroup;
class QFrame;
class QStackedWidget;
class QToolButton;

namespace kwerda {

class CommandHost;
class Dialogs;
class HelpPage;
class OptionsPage;
class SearchCommands;
class SearchPage;
class SingleFileCommands;
class SingleFilePage;
class SoundPlayer;
class WindowLanguage;

class TGlowna : public QWidget {
    Q_OBJECT
public:
    static constexpr int MinimumWidth = 600;
    static constexpr int MinimumHeight = 420;

    enum PageIndex { PageSzukajWPlikach = 0, PagePrzeszukajPlik = 1, PageOpcje = 2, PagePomoc = 3 };

    // programFolder: where the configuration, history, language and help files live
    // (ends in '/'). dialogs and sound: replacements for the desktop's (tests); the
    // window keeps using them but does not own them. Without them it makes its own.
    explicit TGlowna(const QString& programFolder, Dialogs* dialogs = nullptr,
                     SoundPlayer* sound = nullptr, QWidget* parent = nullptr);
    ~TGlowna() override;

    const QString& programFolder() const { return programFolder_; }
    Messages& messages() { return messages_; }
    Dialogs& dialogs() { return *dialogs_; }
    SoundPlayer& sound() { return *sound_; }
    // The languages: the property store Jezyk over the controls and the message texts,
    // the language commands.
    WindowLanguage& language() { return *language_; }

    // Program start, after construction: reads "Cfg.ini" and the history files of the
    // program folder into the controls, the splitters and the placement, brings the
    // controls that depend on check boxes in line, selects the most recent history
    // entries and takes ZnakiOtoczenia and KolorZnalezionego from the options.
    void FormCreate();
    // Program end: writes "Cfg.ini" (every key, in the file's order) and then the four
    // history files. Throws IniWriteError or std::runtime_error when a file cannot be
    // written; what comes after the failure is not written.
    void FormDestroy();
    // Shows the window in the state the configuration asked for (maximized or normal).
    void showAtStart();

    // The window's rectangle when shown normally, and whether it opens maximized.
    void setPlacement(const QRect& normal, bool maximized);
    // The normal (not maximized) rectangle, kept while the window is maximized.
    QRect normalRectangle() const;
    // 0 normal, 1 minimized, 2 maximized.
    int windowStateNumber() const;

    // Taken from the options at start and again by each search run: the context
    // characters on each side of a match, and the found-text colour of the results
    // (which also follows every new colour of its panel at once).
    int ZnakiOtoczenia = 20;
    ColorRef KolorZnalezionego = 16711680;
    // The file that received the latest result record.
    QString OstatniPlik;

    // The shared handler of the four header buttons: shows page `tag` (0 to 3) and
    // puts its button down.
    void ZSzukajWPlikachClick(int tag);
    int currentPage() const;

    // Puts the message texts into the controls built from them: the two expression
    // labels (JMSzukaneWyrazenie, "#" a line break) and the usage terms (JMLicencja,
    // "#" a paragraph break). Run at start and after every language read.
    void showMessageTexts();

    // The help file: the program folder + JPlikPomocy, or the data folder's file of that
    // name (the shipped help) when the program folder has none; a path of its own when
    // the message names one.
    QString helpFilePath() const;
    // Opens the help window; tests replace it. The default shows HelpViewer.
    using HelpHook = std::function<void(const QString& helpFile, HelpViewer::Page page)>;
    void setHelpHook(HelpHook hook);
    void SpisTresciClick();
    void IndeksClick();
    void PoradnikClick();

    // The commands of the search page, and of the single-file page with the test panel;
    // they reach the window through a CommandHost of its own.
    SearchCommands& searchCommands() { return *searchCommands_; }
    SingleFileCommands& singleFileCommands() { return *singleFileCommands_; }

    // The pages and the frame's controls under their names.
    QFrame* Zakladki;
    QToolButton* ZSzukajWPlikach;
    QToolButton* ZPrzeszukajPlik;
    QToolButton* ZOpcje;
    QToolButton* ZPomoc;
    QStackedWidget* Strony;
    SearchPage* SzukajWPlikach;
    SingleFilePage* PrzeszukajPlik;
    OptionsPage* Opcje;
    HelpPage* Pomoc;

protected:
    // Closing keeps unsaved editor text when the user cancels, and otherwise waits for
    // a run to end (a replacing run finishes the file it writes).
    void closeEvent(QCloseEvent* event) override;

private:
    void openHelp(HelpViewer::Page page);

    QString programFolder_;
    Messages messages_;
    std::unique_ptr<Dialogs> ownDialogs_;
    Dialogs* dialogs_;
    std::unique_ptr<SoundPlayer> ownSound_;
    SoundPlayer* sound_;
    HelpHook helpHook_;
    std::unique_ptr<WindowLanguage> language_;
    std::unique_ptr<CommandHost> host_;
    QButtonGroup* pageButtons_;
    SearchCommands* searchCommands_ = nullptr;
    SingleFileCommands* singleFileCommands_ = nullptr;
    bool startMaximized_ = false;
};

} // namespace kwerda
