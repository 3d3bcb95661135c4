#pragma once
// The program's message texts: status lines, the search summary, export headings,
// the help-file name and two long texts. Each starts with its built-in Polish text
// and may be replaced by a language file. Texts are held in UTF-8.
//
// Language files ("English.lng"): INI files with section "Glowna" holding the control
// keys ("Start.Caption") and the message keys ("JStanZamieniono"). The shipped files are
// UTF-8; a file that is not valid UTF-8 is read as windows-1250, so that language files
// written in windows-1250 keep working (see DecodeLanguageText).
#include <array>
#include <string>
#include <string_view>

namespace kwerda {

struct Messages {
    std::string JStanWyrazenieZawieraBledy = "Podane wyrażenie regularne zawiera błędy";
    std::string JStanTworzenieListyPlikow = "Trwa tworzenie listy plików do przeszukania...";
    std::string JStanRozpoczetoPrzeszukiwanie = "Rozpoczęto przeszukiwanie plików...";
    std::string JStanZnalezionoWPlikach =
        "Znaleziono %s pasujących ciągów znaków w %s plikach w czasie %s sekund";
    std::string JWynikiWyszukiwaniaPlik = "Plik: ";
    std::string JDialogWybierzKatalog = "Wybierz katalog:";
    std::string JEksportLp = "Lp";
    std::string JEksportLinia = "Linia";
    std::string JEksportPlik = "Plik";
    std::string JEksportTekst = "Tekst";
    std::string JEksportWynikiWyszukiwania = "Wyniki wyszukiwania";
    std::string JEksportWygenerowanoPrzyPomocy = builtInGenerator();
    std::string JStanRozpoczetoPrzeszukiwaniePliku = "Rozpoczęto przeszukiwanie pliku...";
    std::string JStanZnalezionoPasujacych = "Znaleziono %s pasujących ciągów znaków";
    std::string JStanRozpoczetoZamiane = "Rozpoczęto zamianę...";
    std::string JStanZamieniono = "Zamieniono %s pasujących ciągów znaków";
    std::string JPlikPomocy = "Pomoc.qch";
    std::string JMSzukaneWyrazenie = "Szukane#wyrażenie";
    std::string JMLicencja = builtInLicence();
    // The results list's context menu.
    std::string JMenuOtworzPlik = "Otwórz plik";
    std::string JMenuOtworzKatalog = "Otwórz katalog";
    std::string JMenuKopiujSciezke = "Kopiuj ścieżkę";
    std::string JMenuKopiujWiersz = "Kopiuj wiersz";
    // The menu's first entry: the row opened on the single-file page, as a double-click.
    std::string JMenuPokazWynik = "Pokaż w pliku";
    // What a run left out, added to its summary and listed on a click on the bar: the
    // count, the hint of the bar, the list's title, and one text a reason (the path,
    // and for an unreadable one the system's reason).
    std::string JStanPominieto = "pominięto plików i katalogów: %s";
    std::string JPominieteKliknij = "Kliknij, aby zobaczyć pominięte pliki i katalogi";
    std::string JPominieteTytul = "Pominięte pliki i katalogi";
    std::string JMaskaPusta = "maska jest pusta: żaden plik nie jest wybrany";
    std::string JMaskaJednymWzorcem = "maska „%s” jest jednym wzorcem: „;” nie rozdziela masek";
    std::string JBrakKatalogu = "katalog nie istnieje: %s";
    std::string JNieMoznaOdczytac = "nie można odczytać: %s (%s)";
    std::string JZaDuzy = "za duży, nie przeszukano: %s";
    std::string JWyrazenieSiePoddalo = "wyrażenie poddało się, przeszukano tylko część: %s (%s)";
    // A results file that ends in part of a record: its name and the bytes left out.
    std::string JWynikiNiepelne =
        "Plik %s kończy się %s bajtami, które nie tworzą całego wyniku; pominięto je.";
    // A text that the chosen code page cannot hold: the code page and the character.
    std::string JStronaKodowaNieMiesci =
        "Tekstu nie można zapisać w stronie kodowej %s: brak w niej znaku „%s”.";
    // The editor's text was changed and is about to be replaced.
    std::string JZapiszZmiany = "Tekst w edytorze został zmieniony. Zapisać zmiany?";
    // Undo of the last replacing run: the question (files, expression, replacement,
    // time; the files' names follow), nothing to undo, the status while it works and
    // after (restored, left), and the files left because they changed since.
    std::string JCofnijPytanie =
        "Przywrócić poprzednią treść %s plików zmienionych przez zamianę „%s” na „%s” (%s)?";
    std::string JCofnijBrak = "Nie ma zamiany, którą można cofnąć.";
    std::string JStanCofanie = "Trwa cofanie zamiany...";
    std::string JStanCofnieto = "Przywrócono %s plików; %s plików zmienionych od zamiany pozostawiono";
    std::string JCofnijPozostawione = "Tych plików nie przywrócono, bo zmieniły się od zamiany:";
    // The preview of a replacing run: the dialog's title, its question (files) and a
    // run that would change no file.
    std::string JPodgladTytul = "Podgląd zamiany";
    std::string JPodgladPytanie = "Zamiana zmieni %s plików, jak pokazano poniżej. Zamienić?";
    std::string JPodgladBezZmian = "Zamiana nie zmieni żadnego pliku.";
    // A file larger than the single-file page holds comfortably (name, its size and
    // the memory it will take, both in MB), and the window that shows it loading.
    std::string JPlikDuzy =
        "Plik %s ma %s MB. Strona „Przeszukaj plik” pokaże go tylko do odczytu i zajmie około %s MB "
        "pamięci. Otworzyć go mimo to?";
    std::string JWczytywaniePliku = "Wczytywanie pliku %s...";
    // Such a file, opened: shown, searched and copied from, never changed on the page.
    std::string JTylkoDoOdczytu = "Otwarto tylko do odczytu: plik jest za duży, by go tu zmieniać";
    // The exclude field holds a pattern that cannot be read: an empty one (two ';' in
    // a row), or one whose "[" is never closed (the pattern).
    std::string JWykluczPustyWzorzec = "Pole „Wyklucz” zawiera pusty wzorzec (dwa znaki „;” obok siebie?)";
    std::string JWykluczNiezamknietyNawias = "Wzorzec „%s” w polu „Wyklucz” nie zamyka nawiasu „[”";

    static std::string builtInGenerator();
    static std::string builtInLicence();

    struct Entry {
        const char* key;
        std::string Messages::*text;
    };
    static constexpr size_t Count = 49;
    // The keys in their registration order: the 19 of the first language files, then
    // the newer ones.
    static const std::array<Entry, Count>& entries();
    // The text of a key (found without regard to letter case), or nullptr.
    std::string* find(std::string_view key);
};

// Puts each argument in place of the next "%s" of format, in order; a "%s" without an
// argument stays as it is, an argument without a "%s" is dropped.
std::string FormatMessage(std::string_view format, std::initializer_list<std::string_view> args);

class TWxDataSave;

// The section of a language file: the main window's name.
inline constexpr const char* kLanguageSection = "Glowna";

// Registers the texts of m with the store in table order, each with DodajZmienna
// (Rozmiar 0, Rodzaj 0), so that a read of a language file replaces exactly the texts
// whose keys it holds. m must outlive the store's reads.
void RegisterMessages(TWxDataSave& store, Messages& m);

// The caption of the two expression labels from JMSzukaneWyrazenie: every "#" becomes a
// line break ("\n").
std::string ExpressionLabelCaption(std::string_view text);
// The usage-terms notice from JMLicencja: every "#" becomes an empty line between
// paragraphs ("\n\n").
std::string LicenceNoticeText(std::string_view text);

// The text of a language file's bytes, in UTF-8: the bytes as they are when they are
// valid UTF-8 (a leading byte-order mark dropped), otherwise the bytes read as
// windows-1250. Set as the TextDecoder of a store that reads language files.
std::string DecodeLanguageText(std::string bytes);

// The file of a language: nameOrPath itself when it ends in ".lng"; otherwise
// NAME + ".lng" in the first of LanguageFolders() that holds it (the program folder's
// name when none does).
std::string LanguageFilePath(const std::string& nameOrPath);

// Loads the message texts of the language file at path into m (the command line's
// --language): the texts whose keys the file's section "Glowna" holds are replaced,
// the others stay. Returns false, with *error saying why, when the file cannot be read;
// m is then unchanged.
bool LoadLanguageMessages(const std::string& path, Messages& m, std::string* error = nullptr);

} // namespace kwerda
