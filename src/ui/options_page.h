#pragma once
// Page 2, "Opcje": export options and colours, the results options (context length,
// found-text colour, code page), the end-of-search sound and the language choice, in
// four groups on one panel centred in the page.
#include <QList>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace kwerda {

class ColourPanel;
class Dialogs;
class FileDialog;

class OptionsPage : public QWidget {
    Q_OBJECT
public:
    explicit OptionsPage(QWidget* parent = nullptr);

    // The dialogs the page's commands use (colour dialog, wave file choice). Not owned.
    void setDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }

    // The nine colour panels in the order the configuration keeps them: TloStrony,
    // TloNaglowka, Tekst, TekstNaglowka, ZnalezionyTekst, KrawedzTabeli, ParzystyRzad,
    // NieparzystyRzad, KolorZnalezionegoTekstu.
    QList<ColourPanel*> colourPanels() const;

    // The number of context characters: the text of IloscZnakowOtoczenia as an
    // integer, 20 when it is none (for example empty).
    int contextLength() const;

    // The chosen code page's canonical name ("utf-8", "windows-1250", ...).
    QString codePageName() const;
    // Selects the code page of that name (any spelling the code page module accepts);
    // a name it does not know leaves the choice as it was and returns false.
    bool setCodePageName(const QString& name);

    // Shared click handler of the colour panels: opens the colour dialog on the
    // panel's colour; a confirmed colour becomes the panel's.
    void TloStronyClick(ColourPanel* panel);
    // Enables the sound file controls and the default-sound box while the sound is on.
    void OdtwarzajDzwiekClick();
    // Chooses the wave file.
    void PrzegladajDzwiekClick();

    QFrame* PasekNarzedzi2;
    QGroupBox* GEksport;
    QGroupBox* GWynikiWyszukiwania;
    QGroupBox* GZakonczenieWyszukiwania;
    QGroupBox* GJezyk;

    QCheckBox* OtworzPoZapisaniu;
    QLabel* LOpcje2;
    QLineEdit* ZnakSeparatora;
    QLabel* LZnakSeparatora;
    QLineEdit* ZnakOtwierajacy;
    QLabel* LZnakOtwierajacy;
    QLineEdit* ZnakZamykajacy;
    QLabel* LZnakZamykajacy;
    QLabel* LOpcje1;
    ColourPanel* TloStrony;
    QLabel* LTloStrony;
    ColourPanel* ZnalezionyTekst;
    QLabel* LZnalezionyTekst;
    ColourPanel* TloNaglowka;
    QLabel* LTloNaglowka;
    ColourPanel* KrawedzTabeli;
    QLabel* LKrawedzTabeli;
    ColourPanel* Tekst;
    QLabel* LTekst;
    ColourPanel* ParzystyRzad;
    QLabel* LParzystyRzad;
    ColourPanel* TekstNaglowka;
    QLabel* LTekstNaglowka;
    ColourPanel* NieparzystyRzad;
    QLabel* LNieparzystyRzad;

    QLineEdit* IloscZnakowOtoczenia;
    QLabel* LIloscZnakowOtoczenia;
    ColourPanel* KolorZnalezionegoTekstu;
    QLabel* LKolorZnalezionegoTekstu;
    QComboBox* StronaKodowa;
    QLabel* LStronaKodowa;
    // A replacing run writes CR LF after every line of a file it rewrites (otherwise the
    // file keeps its own line breaks).
    QCheckBox* ZapisujCrLf;

    QCheckBox* OdtwarzajDzwiek;
    QCheckBox* DomyslnyDzwiekInformacji;
    QLineEdit* PlikDzwieku;
    QToolButton* PrzegladajDzwiek;

    QComboBox* WyborJezyka;
    QToolButton* ZatwierdzJezyk;

    FileDialog* DialogOtwieraniaDzwieku;

private:
    Dialogs* dialogs_ = nullptr;
};

// The code pages offered: UTF-8 first, then the single-byte code pages users of
// Central, Western and Eastern European text meet. Names as the code page module
// spells them.
QStringList offeredCodePages();

} // namespace kwerda
