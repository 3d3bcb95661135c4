#include "lang/messages.h"

#include <strings.h>

namespace kwerda {

std::string Messages::builtInGenerator() {
    return "Wygenerowano przy pomocy programu Kwerda 1.00, "
           "(c) 2026 zespół Kwerdy, wolne oprogramowanie";
}

std::string Messages::builtInLicence() {
    return "Kwerda jest programem darmowym.#"
           "Możesz go używać, kopiować i rozpowszechniać bez opłat, "
           "pod warunkiem że nie zmieniasz jego plików.#"
           "Program dostarczono bez żadnej gwarancji: autorzy nie odpowiadają "
           "za szkody wynikłe z jego użycia. Przed zamianą tekstu w wielu plikach "
           "zrób kopię zapasową.";
}

const std::array<Messages::Entry, 19>& Messages::entries() {
    static const std::array<Entry, 19> table{{
        {"JStanWyrazenieZawieraBledy", &Messages::JStanWyrazenieZawieraBledy},
        {"JStanTworzenieListyPlikow", &Messages::JStanTworzenieListyPlikow},
        {"JStanRozpoczetoPrzeszukiwanie", &Messages::JStanRozpoczetoPrzeszukiwanie},
        {"JStanZnalezionoWPlikach", &Messages::JStanZnalezionoWPlikach},
        {"JWynikiWyszukiwaniaPlik", &Messages::JWynikiWyszukiwaniaPlik},
        {"JDialogWybierzKatalog", &Messages::JDialogWybierzKatalog},
        {"JEksportLp", &Messages::JEksportLp},
        {"JEksportLinia", &Messages::JEksportLinia},
        {"JEksportPlik", &Messages::JEksportPlik},
        {"JEksportTekst", &Messages::JEksportTekst},
        {"JEksportWynikiWyszukiwania", &Messages::JEksportWynikiWyszukiwania},
        {"JEksportWygenerowanoPrzyPomocy", &Messages::JEksportWygenerowanoPrzyPomocy},
        {"JStanRozpoczetoPrzeszukiwaniePliku", &Messages::JStanRozpoczetoPrzeszukiwaniePliku},
        {"JStanZnalezionoPasujacych", &Messages::JStanZnalezionoPasujacych},
        {"JStanRozpoczetoZamiane", &Messages::JStanRozpoczetoZamiane},
        {"JStanZamieniono", &Messages::JStanZamieniono},
        {"JPlikPomocy", &Messages::JPlikPomocy},
        {"JMSzukaneWyrazenie", &Messages::JMSzukaneWyrazenie},
        {"JMLicencja", &Messages::JMLicencja},
    }};
    return table;
}

std::string* Messages::find(std::string_view key) {
    for (const Entry& e : entries()) {
        std::string_view k(e.key);
        if (k.size() == key.size() && strncasecmp(k.data(), key.data(), k.size()) == 0)
            return &(this->*e.text);
    }
    return nullptr;
}

std::string FormatMessage(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string out;
    auto arg = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && arg != args.end()) {
            out += *arg++;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

} // namespace kwerda
