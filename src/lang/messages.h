#pragma once
// The program's message texts: status lines, the search summary, export headings,
// the help-file name and two long texts. Each starts with its built-in Polish text
// and may be replaced by a language file. Texts are held in UTF-8.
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

    static std::string builtInGenerator();
    static std::string builtInLicence();

    struct Entry {
        const char* key;
        std::string Messages::*text;
    };
    // The 19 keys in their registration order.
    static const std::array<Entry, 19>& entries();
    // The text of a key (found without regard to letter case), or nullptr.
    std::string* find(std::string_view key);
};

// Puts each argument in place of the next "%s" of format, in order; a "%s" without an
// argument stays as it is, an argument without a "%s" is dropped.
std::string FormatMessage(std::string_view format, std::initializer_list<std::string_view> args);

} // namespace kwerda
