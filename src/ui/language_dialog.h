#pragma once
// TJezykowa, the first-start language dialog (form "Jezykowa"): made right after the
// main window, before the window is first shown. Its creation handler fills the
// language lists and, while "Cfg.ini" asks for it ("PytajOWybor" in section "Jezyk",
// default 1), lets the user choose the language once.
#include <QDialog>
#include <functional>

class QComboBox;
class QPushButton;

namespace kwerda {

class WindowLanguage;

class TJezykowa : public QDialog {
    Q_OBJECT
public:
    // language: the main window's languages; it must outlive the dialog.
    explicit TJezykowa(WindowLanguage& language, QWidget* parent = nullptr);

    // The creation handler:
    // 1. both lists (this dialog's and the options page's `WyborJezyka`) receive
    //    WindowLanguage::languages(), "Polski" first;
    // 2. when "PytajOWybor" reads true: "Polski" is selected and the dialog shown
    //    modally; however it is closed, the language selected then is brought in force,
    //    and "Wybrany" = that language and "PytajOWybor" = 0 are written;
    // 3. the options list selects the entry equal to "Wybrany" (letter case ignored),
    //    or nothing when there is none.
    // Throws what loading the language throws (ConversionError) and IniWriteError;
    // the steps after the failure are skipped.
    void FormCreate();

    // Closes the dialog.
    void OKClick();

    QComboBox* WyborJezyka;
    QPushButton* OK;

    // How the dialog is shown in step 2. The program shows it modally (exec()); tests
    // answer it through a hook of their own, which may pick an entry. An empty hook
    // restores exec().
    using ShowHook = std::function<void(TJezykowa& dialog)>;
    static void setShowHook(ShowHook hook);

private:
    WindowLanguage& language_;
};

} // namespace kwerda
