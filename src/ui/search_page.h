#pragma once
// Page 0, "Szukaj w plikach": the search fields and options above the splitter, the
// results list with its buttons below it. The members are the page's controls under
// their names.
#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace kwerda {

class FileDialog;
class TQeHistoryComboBox;
class TQeIELikeSplitter;
class TQeNoFocusListBox;
class TQePathProgressBar;

class SearchPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultTopHeight = 154;  // height of PasekNarzedzi1, also its minimum

    explicit SearchPage(QWidget* parent = nullptr);

    // The splitter position: the height of the upper panel.
    int topPanelHeight() const;
    void setTopPanelHeight(int height);

    // Shows "Tryb wieloliniowy" in regular-expression mode and "Tylko całe słowa" in
    // plain-text mode, in the same place.
    void WyrazenieRegularne1Click();

    TQeIELikeSplitter* Rozdzielacz1;
    QFrame* PasekNarzedzi1;
    QFrame* DolnyPanel1;

    QLabel* LKatalog;
    TQeHistoryComboBox* Katalog;
    QToolButton* Przegladaj;
    QToolButton* Podkatalogi;
    QLabel* LMaska;
    TQeHistoryComboBox* Maska;
    // What the run leaves out: gitignore patterns, ignore files, hidden names.
    QLabel* LWyklucz;
    TQeHistoryComboBox* Wyklucz;
    QLabel* LWyrazenie1;
    QPlainTextEdit* Wyrazenie1;
    QLabel* LZamienNa1;
    TQeHistoryComboBox* ZamienNa1;
    QToolButton* Zamieniaj1;
    QCheckBox* WyrazenieRegularne1;
    QCheckBox* IstotnaWielkoscLiter1;
    QCheckBox* TrybWieloliniowy1;
    QCheckBox* CaleSlowa1;
    QCheckBox* PrzeszukujPlikiTekstowe;
    // Toggle buttons beside the exclude field, like Podkatalogi: the options column keeps
    // its height.
    QToolButton* PlikiIgnorowania;
    QToolButton* PomijajUkryte;
    QPushButton* Start;
    QPushButton* Zatrzymaj;
    TQePathProgressBar* Postep;

    QPushButton* ZapiszWyniki1;
    QPushButton* WczytajWyniki1;
    QPushButton* EksportujWyniki1;
    QPushButton* ZapiszWyrazenie1;
    QPushButton* WczytajWyrazenie1;
    // The replacing run shown as a diff before it runs, and the undo of the last one.
    QPushButton* Podglad;
    QPushButton* CofnijZamiane;
    TQeNoFocusListBox* WynikiWyszukiwania;

    FileDialog* DialogZapisywaniaWynikow;
    FileDialog* DialogOtwieraniaWynikow;
    FileDialog* DialogEksportuWynikow;
    FileDialog* DialogZapisywaniaUstawien;
    FileDialog* DialogOtwieraniaUstawien;
};

} // namespace kwerda
