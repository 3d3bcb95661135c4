/*
 * Holds the built-in long texts, the table that ties each message key to a member of Messages, and
 * the helpers that read a language file into those members. LoadLanguageMessages first checks that
 * the file can be read. It then sets up a TWxDataSave with a fixed file and section,
 * DecodeLanguageText as its decoder and every message registered as a text variable.
 * CzytajWszystko then overwrites just the members whose keys the section holds. FormatMessage
 * fills the "%s" slots of a text, and the "#"-replacing helpers turn two texts into display
 * captions.
 */
#include "lang/messages.h"

#include "lang/data_save.h"
#include "platform/file_io.h"
#include "platform/program_folder.h"

#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unicode/unistr.h>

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

const std::array<Messages::Entry, Messages::Count>& Messages::entries() {
    // A function-local static, built once on the first call. Its order is the registration order
    // used by RegisterMessages and the order find scans.
    static const std::array<Entry, Count> table{{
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
        {"JMenuOtworzPlik", &Messages::JMenuOtworzPlik},
        {"JMenuOtworzKatalog", &Messages::JMenuOtworzKatalog},
        {"JMenuKopiujSciezke", &Messages::JMenuKopiujSciezke},
        {"JMenuKopiujWiersz", &Messages::JMenuKopiujWiersz},
        {"JWynikiNiepelne", &Messages::JWynikiNiepelne},
        {"JStronaKodowaNieMiesci", &Messages::JStronaKodowaNieMiesci},
        {"JZapiszZmiany", &Messages::JZapiszZmiany},
        {"JCofnijPytanie", &Messages::JCofnijPytanie},
        {"JCofnijBrak", &Messages::JCofnijBrak},
        {"JStanCofanie", &Messages::JStanCofanie},
        {"JStanCofnieto", &Messages::JStanCofnieto},
        {"JCofnijPozostawione", &Messages::JCofnijPozostawione},
        {"JPodgladTytul", &Messages::JPodgladTytul},
        {"JPodgladPytanie", &Messages::JPodgladPytanie},
        {"JPodgladBezZmian", &Messages::JPodgladBezZmian},
        {"JMenuPokazWynik", &Messages::JMenuPokazWynik},
        {"JStanPominieto", &Messages::JStanPominieto},
        {"JPominieteKliknij", &Messages::JPominieteKliknij},
        {"JPominieteTytul", &Messages::JPominieteTytul},
        {"JMaskaPusta", &Messages::JMaskaPusta},
        {"JMaskaJednymWzorcem", &Messages::JMaskaJednymWzorcem},
        {"JBrakKatalogu", &Messages::JBrakKatalogu},
        {"JNieMoznaOdczytac", &Messages::JNieMoznaOdczytac},
        {"JZaDuzy", &Messages::JZaDuzy},
        {"JWyrazenieSiePoddalo", &Messages::JWyrazenieSiePoddalo},
        {"JPlikDuzy", &Messages::JPlikDuzy},
        {"JWczytywaniePliku", &Messages::JWczytywaniePliku},
        {"JTylkoDoOdczytu", &Messages::JTylkoDoOdczytu},
        {"JWykluczPustyWzorzec", &Messages::JWykluczPustyWzorzec},
        {"JWykluczNiezamknietyNawias", &Messages::JWykluczNiezamknietyNawias},
    }};
    return table;
}

std::string* Messages::find(std::string_view key) {
    for (const Entry& e : entries()) {
        std::string_view k(e.key);
        // Equal lengths are checked first, so strncasecmp over k.size() bytes compares whole keys.
        // "jeksportlp" finds JEksportLp, but the prefix "JEksportL" finds nothing.
        if (k.size() == key.size() && strncasecmp(k.data(), key.data(), k.size()) == 0)
            return &(this->*e.text);
    }
    return nullptr;
}

std::string FormatMessage(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string out;
    auto arg = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        // A '%' is replaced only when an 's' follows and an argument is left. "a%sb%s" with
        // {"1","2","3"} gives "a1b2", and with {"1"} gives "a1b%s".
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && arg != args.end()) {
            out += *arg++;
            // Skips the 's' that was consumed together with the '%'.
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

void RegisterMessages(TWxDataSave& store, Messages& m) {
    // Kind 0 makes the store write the value's text straight into the std::string member of m.
    // Rozmiar is unused for that kind.
    for (const Messages::Entry& e : Messages::entries()) store.DodajZmienna(e.key, &(m.*e.text), 0, 0);
}

namespace {

// Every '#' is replaced, and text without one comes back unchanged. "Szukane#wyrażenie" with "\n"
// becomes two lines.
std::string ReplaceHash(std::string_view text, std::string_view with) {
    std::string out;
    for (char c : text) {
        if (c == '#')
            out += with;
        else
            out += c;
    }
    return out;
}

bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t n;
        // Continuation bytes are 0x80–0xBF by default. The lead bytes below narrow this for the
        // second byte only, which rules out overlong forms (E0, F0), surrogates (ED) and values
        // past U+10FFFF (F4).
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) n = 2;
        else if (c == 0xE0) n = 3, lo = 0xA0;
        else if (c >= 0xE1 && c <= 0xEC) n = 3;
        else if (c == 0xED) n = 3, hi = 0x9F;  // no surrogates
        else if (c >= 0xEE && c <= 0xEF) n = 3;
        else if (c == 0xF0) n = 4, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) n = 4;
        else if (c == 0xF4) n = 4, hi = 0x8F;
        else return false;
        // A sequence cut short by the end of the text fails, so text ending in a lone 0xC3 is not
        // UTF-8.
        if (i + n > s.size()) return false;
        unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
        if (c1 < lo || c1 > hi) return false;
        for (size_t k = 2; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

bool IsFile(const std::string& path) {
    struct stat st{};
    // A missing path or a directory gives false. stat follows symbolic links.
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace

std::string ExpressionLabelCaption(std::string_view text) { return ReplaceHash(text, "\n"); }

std::string LicenceNoticeText(std::string_view text) { return ReplaceHash(text, "\n\n"); }

std::string DecodeLanguageText(std::string bytes) {
    // compare does not throw on inputs shorter than three bytes; it just reports a mismatch. Empty
    // input is valid UTF-8 and comes back empty.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        // When the mark is present but the rest is not valid UTF-8, control falls through to the
        // conversion below, which then converts the mark's three bytes too.
        if (IsValidUtf8(std::string_view(bytes).substr(3))) return bytes.substr(3);
    } else if (IsValidUtf8(bytes)) {
        return bytes;
    }
    std::string out;
    icu::UnicodeString(bytes.data(), static_cast<int32_t>(bytes.size()), "windows-1250").toUTF8String(out);
    return out;
}

std::string LanguageFilePath(const std::string& nameOrPath) {
    const std::string ext = ".lng";
    // The suffix test is case-sensitive. A name ending in ".lng" comes back untouched, whether
    // relative or not and whether it exists or not.
    if (nameOrPath.size() >= ext.size() &&
        nameOrPath.compare(nameOrPath.size() - ext.size(), ext.size(), ext) == 0)
        return nameOrPath;
    const std::vector<std::string> folders = LanguageFolders();
    // Folder strings are joined directly to the name, so they must end in a separator. "English"
    // becomes folder + "English.lng".
    for (const std::string& folder : folders)
        if (IsFile(folder + nameOrPath + ext)) return folder + nameOrPath + ext;
    return folders.front() + nameOrPath + ext;
}

bool LoadLanguageMessages(const std::string& path, Messages& m, std::string* error) {
    std::string bytes;
    // The bytes read here are only a readability check. The store opens and reads the file again
    // on its own.
    if (int err = ReadWholeFile(path, bytes); err != 0) {
        if (error) *error = "Cannot read language file \"" + path + "\": " + std::strerror(err);
        return false;
    }
    TWxDataSave store;
    // Both automatic settings must be off before the setters run; otherwise SetNazwaPlikuIni and
    // SetSekcjaIni are ignored and the derived names stay.
    store.SetAutoNazwaPlikuIni(false);
    store.SetAutoSekcjaIni(false);
    store.SetNazwaPlikuIni(path);
    store.SetSekcjaIni(kLanguageSection);
    store.TextDecoder = DecodeLanguageText;
    RegisterMessages(store, m);
    // With no owner, CzytajWlasciwosci stops at once, so only the registered texts are loaded. A
    // readable file without the section still returns true.
    store.CzytajWszystko();
    return true;
}

} // namespace kwerda
