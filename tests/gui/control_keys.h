/*
 * Short constants hold the texts that several keys share, so each copy in the table is the same
 * string: the colour fields' click hint, the file dialog filters and the hint of both replace
 * switches. Each filter is a sequence of description and pattern pairs joined by "|". The table
 * pairs each key with its expected text, and entries are matched by key name. Texts are kept
 * exactly as the window shows them, surrounding spaces included, as in " Eksport " and the two
 * trailing spaces of LSkroconaPomoc.
 */
#pragma once
// The 117 control keys of the language files with the window's built-in texts, in the
// keys' order. A null text marks the texts that are ours to word (the about panel's
// copyright, credit and web address): they only have to be there.
#include <array>

namespace kwerda::test {

// One row: a key made of a control's object name and a property (Caption, Hint, Filter, Path or
// URL) after the dot, with the text that property has by default.
struct ControlKey {
    const char* key;
    // A null value means no exact text is required, only that the key exists.
    const char* text;
};

// This hint is shared by nine keys: the Hint of each clickable colour field, such as TloStrony and
// TloNaglowka.
inline constexpr const char* kClick = "Kliknij aby zmienić";
// Both the open and the save file dialogs use this single pair, which matches every file.
inline constexpr const char* kAllFiles = "Wszystkie pliki (*.*)|*.*";
// The filter for settings files, used by both the open and save settings dialogs.
inline constexpr const char* kKwe = "Pliki ustawień wyszukiwania (*.kwe)|*.kwe";
// The filter for results files, used by both the open and save results dialogs. Its pattern uses
// the same extension the results file tests write.
inline constexpr const char* kKws = "Pliki wyników wyszukiwania (*.kws)|*.kws";
// The same hint serves both replace switches, Zamieniaj1 and Zamieniaj2.
inline constexpr const char* kReplaceHint = "Zamieniaj odnaleziony tekst na podaną frazę";
inline constexpr const char* kExportFilter =
    "Pliki tekstowe - wartości rozdzielone przecinkami (*.txt)|*.txt|"
    "Pliki tekstowe - wykaz (*.txt)|*.txt|"
    "Pliki tekstowe - tabela (*.txt)|*.txt|"
    "Pliki HTML - wykaz (*.htm)|*.htm|"
    "Pliki HTML - tabela (*.htm)|*.htm";

// Giving more than 117 entries fails to compile. Giving fewer would leave trailing rows with null
// key and text, so the size is also a count of the rows written.
inline constexpr std::array<ControlKey, 117> kControlKeys{{
    {"CaleSlowa1.Caption", "Tylko całe słowa"},
    {"CaleSlowa2.Caption", "Tylko całe słowa"},
    {"CofnijZamiane.Caption", "Cofnij"},
    {"CofnijZamiane.Hint", "Przywróć pliki sprzed ostatniej zamiany"},
    {"Copyrighty.Caption", nullptr},
    {"DialogEksportuWynikow.Filter", kExportFilter},
    {"DialogOtwieraniaDzwieku.Filter", "Pliki Wave (*.wav)|*.wav"},
    {"DialogOtwieraniaPliku.Filter", kAllFiles},
    {"DialogOtwieraniaUstawien.Filter", kKwe},
    {"DialogOtwieraniaWynikow.Filter", kKws},
    {"DialogZapisywaniaPliku.Filter", kAllFiles},
    {"DialogZapisywaniaUstawien.Filter", kKwe},
    {"DialogZapisywaniaWynikow.Filter", kKws},
    {"DomyslnyDzwiekInformacji.Caption", "Domyślny dźwięk informacji"},
    {"EksportujWyniki1.Caption", "Eksportuj"},
    {"EksportujWyniki1.Hint", "Eksportuj wyniki wyszukiwania"},
    {"GEksport.Caption", " Eksport "},
    {"GJezyk.Caption", " Język "},
    {"GWynikiWyszukiwania.Caption", " Wyniki wyszukiwania "},
    {"GZakonczenieWyszukiwania.Caption", " Zakończenie wyszukiwania "},
    {"Indeks.Caption", "Indeks"},
    {"Indeks.Hint", "Wyświetl indeks pliku pomocy"},
    {"IstotnaWielkoscLiter1.Caption", "Istotna wielkość liter"},
    {"IstotnaWielkoscLiter2.Caption", "Istotna wielkość liter"},
    {"KolorZnalezionegoTekstu.Hint", kClick},
    {"KrawedzTabeli.Hint", kClick},
    {"LIloscZnakowOtoczenia.Caption", "Ilość znaków otoczenia"},
    {"LKatalog.Caption", "Katalog"},
    {"LKolorZnalezionegoTekstu.Caption", "Kolor znalezionego tekstu"},
    {"LKrawedzTabeli.Caption", "Krawędź tabeli"},
    {"LMaska.Caption", "Maska"},
    {"LNieparzystyRzad.Caption", "Nieparzysty rząd"},
    {"LOpcje1.Caption", " Kolorystyka plików HTML "},
    {"LOpcje2.Caption", " Pliki tekstowe "},
    {"LParzystyRzad.Caption", "Parzysty rząd"},
    {"LPomoc.Caption", " Plik pomocy "},
    {"LSkroconaPomoc.Caption", " Licencja  "},
    {"LStronaKodowa.Caption", "Strona kodowa"},
    {"LTekst.Caption", "Tekst"},
    {"LTekstNaglowka.Caption", "Tekst nagłówka"},
    {"LTekstTest.Caption", "Tekst"},
    {"LTest.Caption", " Testowanie wyrażeń regularnych "},
    {"LTloNaglowka.Caption", "Tło nagłówka"},
    {"LTloStrony.Caption", "Tło strony"},
    {"LWyklucz.Caption", "Wyklucz"},
    {"LWyrazenieTest.Caption", "Wyrażenie"},
    {"LZamienNa1.Caption", "Zamień na"},
    {"LZamienNa2.Caption", "Zamień na"},
    {"LZnakOtwierajacy.Caption", "Znak otwierający"},
    {"LZnakSeparatora.Caption", "Znak separatora"},
    {"LZnakZamykajacy.Caption", "Znak zamykający"},
    {"LZnalezionyTekst.Caption", "Znaleziony tekst"},
    {"Mail.Hint", "Napisz do mnie"},
    {"Nastepny.Caption", "Następny wynik"},
    {"NastepnyTest.Caption", "Następny"},
    {"NieparzystyRzad.Hint", kClick},
    {"OdtwarzajDzwiek.Caption", "Odtwarzaj dźwięk"},
    {"OtworzPoZapisaniu.Caption", "Otwórz plik po zapisaniu"},
    {"ParzystyRzad.Hint", kClick},
    {"PlikiIgnorowania.Hint",
     "Uwzględniaj pliki ignorowania: pomijaj to, co wskazują pliki .gitignore i .ignore (w drzewie roboczym "
     "gita także .git/info/exclude i core.excludesFile), oraz katalog .git"},
    {"PomijajUkryte.Hint", "Pomijaj pliki i katalogi ukryte (nazwy zaczynające się od kropki)"},
    {"Podglad.Caption", "Podgląd"},
    {"Podglad.Hint", "Pokaż zmiany, które wprowadzi zamiana, i zamień po potwierdzeniu"},
    {"Podkatalogi.Hint", "Uwzględniaj podkatalogi"},
    {"Poradnik.Caption", "Przewodnik"},
    {"Poradnik.Hint", "Wyświetl sekcję Poradnik pliku pomocy"},
    {"Postep.Path", "Gotowy"},
    {"Przegladaj.Hint", "Przeglądaj"},
    {"PrzegladajDzwiek.Hint", "Przeglądaj"},
    {"PrzeszukujPlikiTekstowe.Caption", "Ignoruj pliki binarne"},
    {"SpisTresci.Caption", "Spis treści"},
    {"SpisTresci.Hint", "Wyświetl spis treści pliku pomocy"},
    {"Stan.Path", "Gotowy"},
    {"StanTest.Path", "Gotowy"},
    {"Start.Caption", "Start"},
    {"Strona.Caption", nullptr},
    {"Strona.Hint", "Odwiedź moją stronę"},
    {"Strona.URL", nullptr},
    {"Tekst.Hint", kClick},
    {"TekstNaglowka.Hint", kClick},
    {"TloNaglowka.Hint", kClick},
    {"TloStrony.Hint", kClick},
    {"Tlumacz.Caption", nullptr},
    {"TrybWieloliniowy1.Caption", "Tryb wieloliniowy"},
    {"TrybWieloliniowy2.Caption", "Tryb wieloliniowy"},
    {"WczytajPlik.Caption", "Otwórz"},
    {"WczytajPlik.Hint", "Otwórz plik"},
    {"WczytajWyniki1.Caption", "Otwórz"},
    {"WczytajWyniki1.Hint", "Wczytaj wyniki wyszukiwania"},
    {"WczytajWyrazenie1.Caption", "Otwórz"},
    {"WczytajWyrazenie1.Hint", "Wczytaj wyrażenie regularne"},
    {"Wszystkie.Caption", "Zamień wszystkie"},
    {"Wyklucz.Hint", "Katalogi i pliki, których nie przeszukiwać, jak w .gitignore, rozdzielone znakiem „;”: "
                     "build/;*.o;/docs;!zostaw.o"},
    {"WyrazenieRegularne1.Caption", "Wyrażenie regularne"},
    {"WyrazenieRegularne2.Caption", "Wyrażenie regularne"},
    {"Zamieniaj1.Hint", kReplaceHint},
    {"Zamieniaj2.Hint", kReplaceHint},
    {"Zamknij.Caption", "Zamknij"},
    {"Zamknij.Hint", "Zamknij plik"},
    {"ZapisujCrLf.Caption", "CR LF w zmienianych plikach"},
    {"ZapiszPlik.Caption", "Zapisz"},
    {"ZapiszPlik.Hint", "Zapisz plik"},
    {"ZapiszPlikJako.Caption", "Zapisz jako"},
    {"ZapiszPlikJako.Hint", "Zapisz plik pod inną nazwą"},
    {"ZapiszWyniki1.Caption", "Zapisz"},
    {"ZapiszWyniki1.Hint", "Zapisz wyniki wyszukiwania"},
    {"ZapiszWyrazenie1.Caption", "Zapisz"},
    {"ZapiszWyrazenie1.Hint", "Zapisz wyrażenie regularne"},
    {"Zatrzymaj.Caption", "Stop"},
    {"ZatwierdzJezyk.Hint", "Zatwierdź"},
    {"Znajdz.Caption", "Znajdź lub zamień"},
    {"ZnajdzTest.Caption", "Znajdź"},
    {"ZnalezionyTekst.Hint", kClick},
    {"ZOpcje.Caption", "Konfiguracja"},
    {"ZPomoc.Caption", "Pomoc"},
    {"ZPrzeszukajPlik.Caption", "Przeszukaj plik"},
    {"ZSzukajWPlikach.Caption", "Szukaj w plikach"},
}};

} // namespace kwerda::test
