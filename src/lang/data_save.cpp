/*
 * TWxDataSave reads stored values for an owner from an INI file: the form's size and position,
 * component properties listed as "Component.Property" in wlasciwosci_, and variables registered in
 * zmienne_. The file name defaults to the executable's path with ".ini", and the section name
 * defaults to the owner's name. CzytajWszystko calls the before hook, then the properties (which
 * read the form position first when zachowajPozFormy_ is set), then the variables, then the after
 * hook. Each reading method refreshes the names first. With TextDecoder set, the file's bytes go
 * through the decoder and every value loses any incomplete UTF-8 tail.
 */
#include "lang/data_save.h"

#include "platform/file_io.h"
#include "platform/program_folder.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <sys/stat.h>
#include <unicode/unistr.h>

namespace kwerda {

namespace {

// value without an incomplete UTF-8 sequence at its end: the 2047-byte cut of a value
// may fall inside a character of a decoded (UTF-8) text.
std::string WholeUtf8(std::string value) {
    // The loop walks back at most four bytes to the last byte that is not a continuation byte.
    size_t lead = value.size();
    for (size_t back = 0; back < 4 && lead > 0; ++back) {
        const unsigned char c = static_cast<unsigned char>(value[--lead]);
        if ((c & 0xC0) != 0x80) {
            // The lead byte's pattern gives the length of its sequence: 110xxxxx needs 2, 1110xxxx
            // needs 3 and 11110xxx needs 4. ASCII and invalid lead bytes count as 1. For example,
            // a lone trailing 0xC5 needs 2 but only 1 byte remains, so it is cut; "\xC5\x82" has 2
            // bytes and is kept.
            const size_t need = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
            if (value.size() - lead < need) value.resize(lead);
            break;
        }
    }
    return value;
}

// The executable's path with its extension replaced by ".ini" (appended when it has none).
std::string DerivedFileName() {
    std::string path = ExecutablePath();
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // A dot counts as an extension only when it comes after the last slash, so "/opt/a.b/kwerda"
    // gives "/opt/a.b/kwerda.ini", not "/opt/a.ini".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
    return path + ".ini";
}

// Upper case by the rules of the user's locale.
std::string LocaleUpper(std::string_view s) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
        .toUpper()
        .toUTF8String(out);
    return out;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only a-z are folded, so non-ASCII letters must match byte for byte, unlike the LocaleUpper
// comparisons used for component and property names.
bool SameTextAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
}

// Removes every leading and trailing character with a code from 0 to 32.
std::string TrimControl(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
    return std::string(s);
}

// The first character of UTF-8 text; an invalid sequence gives its first byte.
uint32_t FirstCodePoint(std::string_view s) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(0);
    // F0-F4 start 4 bytes, C2-DF start 2 bytes, and the rest of E0 and above start 3. Bytes from
    // F5 up are returned by the next line. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
    if (c >= 0xF5 || n > s.size()) return c;
    uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return c;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    return cp;
}

// The platform's floating-point conversion: blanks, a sign, digits with one decimal
// separator (the locale's; "." is turned into it first), an exponent. Nothing else.
double ParseFloat(const std::string& text) {
    // The separator comes from the C locale in effect, falling back to '.' when it has none.
    const char sep = [] {
        const std::lconv* lc = std::localeconv();
        return lc && lc->decimal_point && lc->decimal_point[0] ? lc->decimal_point[0] : '.';
    }();
    auto fail = [&]() -> double { throw ConversionError("'" + text + "' is not a valid floating point value"); };
    std::string s = text;
    // Every '.' becomes the separator first, so "1.5" is read under a comma locale too; under a
    // '.' locale a comma is not accepted.
    std::replace(s.begin(), s.end(), '.', sep);
    std::string_view v = s;
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    // normal is rebuilt in plain "C" form, because from_chars ignores the locale.
    std::string normal;
    size_t i = 0;
    // A '+' is dropped because from_chars does not accept a leading plus sign.
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) {
        if (v[i] == '-') normal += '-';
        ++i;
    }
    // Digits on both sides of the separator count together, so ".5" passes but a lone separator
    // fails at the check below.
    size_t digits = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') normal += v[i++], ++digits;
    if (i < v.size() && v[i] == sep) {
        normal += '.';
        ++i;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9') normal += v[i++], ++digits;
    }
    if (digits == 0) return fail();
    // An exponent needs at least one digit: "1e" and "1e+" fail.
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        normal += 'e';
        ++i;
        if (i < v.size() && (v[i] == '+' || v[i] == '-')) normal += v[i++];
        size_t expDigits = 0;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9') normal += v[i++], ++expDigits;
        if (expDigits == 0) return fail();
    }
    // Only spaces were trimmed, so a trailing tab or any other leftover character fails here.
    if (i != v.size()) return fail();
    double d = 0;
    auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), d);
    // Out-of-range values such as "1e999" make from_chars report an error and fail as well.
    if (ec != std::errc() || end != normal.data() + normal.size()) return fail();
    return d;
}

// Hexadecimal digit as the store reads it: "0"-"9", "A"-"F"; anything else is 0.
unsigned char StoreHexDigit(char c) {
    // Lower-case digits read as 0, so "ff" stores 0x00 while "FF" stores 0xFF.
    if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
    return 0;
}

} // namespace

// The setters are used so that the derived file name and the section name (empty without an owner)
// are computed at once.
TWxDataSave::TWxDataSave(StoreOwner* owner) : owner_(owner) {
    nazwaPlikuIni_.clear();
    zachowajPozFormy_ = true;
    SetAutoNazwaPlikuIni(true);
    SetAutoSekcjaIni(true);
    SetTypDzialania(TTypDzialania::tData);
    zmienne_.clear();
}

void TWxDataSave::SetAutoNazwaPlikuIni(bool on) {
    autoNazwaPlikuIni_ = on;
    // Turning auto off keeps the current name; turning it on replaces the name at once.
    if (on) nazwaPlikuIni_ = DerivedFileName();
}

void TWxDataSave::SetAutoSekcjaIni(bool on) {
    autoSekcjaIni_ = on;
    if (on) sekcjaIni_ = owner_ ? owner_->name() : std::string();
}

void TWxDataSave::SetNazwaPlikuIni(const std::string& name) {
    // While auto is on, the argument is ignored and the derived name is used.
    nazwaPlikuIni_ = autoNazwaPlikuIni_ ? DerivedFileName() : name;
}

void TWxDataSave::SetSekcjaIni(const std::string& name) {
    sekcjaIni_ = autoSekcjaIni_ ? (owner_ ? owner_->name() : std::string()) : name;
}

void TWxDataSave::SetTypDzialania(TTypDzialania t) {
    typDzialania_ = t;
    // Language mode turns off the automatic file name and form position; switching back to another
    // mode does not turn them on again.
    if (t == TTypDzialania::tLanguage) {
        autoNazwaPlikuIni_ = false;
        zachowajPozFormy_ = false;
    }
}

void TWxDataSave::DodajZmienna(const std::string& nazwa, void* adres, int32_t rozmiar, uint8_t rodzaj) {
    // Empty names, null addresses and negative sizes for non-string kinds are rejected. Names are
    // compared exactly, so the first registration of a name wins, although reading later matches
    // file keys without regard to ASCII case.
    if (nazwa.empty() || !adres || (rodzaj != 0 && rozmiar < 0)) return;
    for (const TUserItemStore& z : zmienne_)
        if (z.Nazwa == nazwa) return;
    zmienne_.push_back({nazwa, adres, rozmiar, rodzaj});
}

// Passing the current values back through the setters re-derives the names in auto mode (for
// example after the owner was renamed) and leaves manual names as they are.
void TWxDataSave::refreshNames() {
    SetNazwaPlikuIni(nazwaPlikuIni_);
    SetSekcjaIni(sekcjaIni_);
}

bool TWxDataSave::fileExists() const {
    struct stat st{};
    // An empty name or a directory counts as no file.
    return !nazwaPlikuIni_.empty() && stat(nazwaPlikuIni_.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

IniFile TWxDataSave::openReader() const {
    // Without a decoder, IniFile reads the path itself; with one, a failed read gives empty text
    // and therefore no sections.
    if (!TextDecoder) return IniFile(nazwaPlikuIni_);
    std::string bytes;
    if (ReadWholeFile(nazwaPlikuIni_, bytes) != 0) bytes.clear();
    return IniFile::fromText(nazwaPlikuIni_, TextDecoder(std::move(bytes)));
}

void TWxDataSave::CzytajWszystko() {
    if (BeforeCzytajWsz) BeforeCzytajWsz(this);
    CzytajWlasciwosci();
    CzytajZmienne();
    if (AfterCzytajWsz) AfterCzytajWsz(this);
}

void TWxDataSave::CzytajWlasciwosci() {
    refreshNames();
    // Form position is read only after the owner, the section and the file have all been checked.
    if (!owner_ || sekcjaIni_.empty() || !fileExists()) return;
    if (zachowajPozFormy_) CzytajPozycjeFormy();

    const IniFile ini = openReader();
    const std::vector<std::string> keys = ini.readSection(sekcjaIni_);
    if (keys.empty()) return;

    const std::vector<std::string> components = owner_->componentNames();
    for (const std::string& entry : wlasciwosci_) {
        size_t dot = entry.find('.');
        // Entries without a dot, or with an empty part on either side of the first dot, are
        // skipped.
        if (dot == std::string::npos || dot == 0 || dot + 1 == entry.size()) continue;
        const std::string c = LocaleUpper(std::string_view(entry).substr(0, dot));
        const std::string p = LocaleUpper(std::string_view(entry).substr(dot + 1));

        auto comp = std::find_if(components.begin(), components.end(),
                                 [&](const std::string& n) { return LocaleUpper(n) == c; });
        if (comp == components.end()) continue;
        const std::vector<PropertyInfo> props = owner_->properties(static_cast<size_t>(comp - components.begin()));
        auto prop = std::find_if(props.begin(), props.end(),
                                 [&](const PropertyInfo& pi) { return LocaleUpper(pi.name) == p; });
        if (prop == props.end()) continue;

        // The key is rebuilt from the real names. For example, entry "edit1.text" for component
        // "Edit1" with property "Text" looks for "Edit1.Text", which also matches "EDIT1.TEXT" in
        // the file.
        const std::string n = *comp + "." + prop->name;
        auto key = std::find_if(keys.begin(), keys.end(), [&](const std::string& k) { return SameTextAscii(k, n); });
        if (key == keys.end() || !ini.valueExists(sekcjaIni_, *key)) continue;
        std::string value = ini.readString(sekcjaIni_, *key, "");
        if (TextDecoder) value = WholeUtf8(std::move(value));
        // Leading and trailing bytes up to 32 are removed before conversion; without a matching
        // key the property keeps its value.
        assign(*prop, TrimControl(value));
    }
}

void TWxDataSave::assign(const PropertyInfo& p, const std::string& text) {
    if (!p.set) return;
    switch (p.kind) {
    case PropertyKind::Integer:
        // Text that is no integer sets 0, unlike Char and WideChar, which keep the old value on
        // empty text.
        p.set(ParseInteger(text).value_or(0));
        break;
    case PropertyKind::Char:
        // An empty text has no first character: the property keeps its value.
        if (!text.empty()) p.set(static_cast<uint32_t>(static_cast<unsigned char>(text[0])));
        break;
    case PropertyKind::WideChar:
        if (!text.empty()) p.set(FirstCodePoint(text));
        break;
    case PropertyKind::Enumeration: {
        std::vector<std::pair<std::string, int32_t>> values = p.valueNames;
        // Names are tried in ordinal order, stable for equal ordinals, so the first matching name
        // wins; with no match the property is left unchanged.
        std::stable_sort(values.begin(), values.end(), [](auto& a, auto& b) { return a.second < b.second; });
        for (const auto& [name, ordinal] : values) {
            if (SameTextAscii(name, text)) {
                p.set(ordinal);
                break;
            }
        }
        break;
    }
    case PropertyKind::Float:
        // ParseFloat throws ConversionError, which is not caught in this file, so a bad value ends
        // CzytajWlasciwosci and the entries after it are not read.
        p.set(ParseFloat(text));
        break;
    case PropertyKind::String:
    case PropertyKind::Variant:
        p.set(text);
        break;
    case PropertyKind::Set: {
        uint32_t bits = 0;
        size_t i = 0;
        while (i < text.size()) {
            // Words are split at blanks, commas and brackets, and names are matched only for
            // ordinals 0 to 31. For example, "[fsBold, fsItalic]" with ordinals 0 and 1 gives bits
            // 3; unknown words are ignored, and empty text sets 0.
            size_t end = text.find_first_of(" ,[]", i);
            if (end == std::string::npos) end = text.size();
            std::string_view word = std::string_view(text).substr(i, end - i);
            i = end + 1;
            if (word.empty()) continue;
            for (const auto& [name, ordinal] : p.valueNames) {
                if (ordinal >= 0 && ordinal <= 31 && SameTextAscii(name, word)) {
                    bits |= 1u << ordinal;
                    break;
                }
            }
        }
        p.set(bits);
        break;
    }
    case PropertyKind::Int64: {
        std::optional<int64_t> v = ParseInteger64(text);
        // Unlike Integer, a bad Int64 text throws instead of becoming 0.
        if (!v) throw ConversionError("'" + text + "' is not a valid integer value");
        p.set(*v);
        break;
    }
    case PropertyKind::Other:
        break;
    }
}

void TWxDataSave::CzytajPozycjeFormy() {
    refreshNames();
    StoreForm* form = owner_ ? owner_->form() : nullptr;
    if (!form || sekcjaIni_.empty() || !fileExists()) return;
    const IniFile ini = openReader();
    if (ini.readSection(sekcjaIni_).empty()) return;
    const std::string f = owner_->name();
    // Width and height are read only for resizable forms; each read falls back to the form's
    // current value.
    if (form->resizable()) {
        form->setWidth(ini.readInteger(sekcjaIni_, f + ".Width", form->width()));
        form->setHeight(ini.readInteger(sekcjaIni_, f + ".Height", form->height()));
    }
    form->setTop(ini.readInteger(sekcjaIni_, f + ".Top", form->top()));
    form->setLeft(ini.readInteger(sekcjaIni_, f + ".Left", form->left()));
    // The state is applied last, after size and position.
    try {
        form->setWindowState(ini.readInteger(sekcjaIni_, f + ".State", form->windowState()));
    } catch (...) {
        // A state the form cannot take is left as it is.
    }
}

void TWxDataSave::CzytajZmienne() {
    refreshNames();
    // Variables do not need an owner, only a section name and an existing file.
    if (sekcjaIni_.empty() || !fileExists()) return;
    const IniFile ini = openReader();
    const std::vector<std::string> keys = ini.readSection(sekcjaIni_);
    if (keys.empty()) return;

    for (const TUserItemStore& z : zmienne_) {
        auto key = std::find_if(keys.begin(), keys.end(), [&](const std::string& k) { return SameTextAscii(k, z.Nazwa); });
        if (key == keys.end()) continue;
        std::string v = ini.readString(sekcjaIni_, z.Nazwa, "");
        if (TextDecoder) v = WholeUtf8(std::move(v));
        // Rodzaj 0 requires Adres to point to a std::string, Rodzaj 1 is a block of Rozmiar bytes,
        // and any other kind is skipped.
        if (z.Rodzaj == 0) {
            *static_cast<std::string*>(z.Adres) = std::move(v);
        } else if (z.Rodzaj == 1) {
            // A value shorter than two hex characters per byte leaves the whole block untouched.
            // With Rozmiar 2, "0AFF" gives {0x0A, 0xFF}.
            if (static_cast<int64_t>(z.Rozmiar) > 2 * static_cast<int64_t>(v.size())) continue;
            auto* block = static_cast<unsigned char*>(z.Adres);
            for (int32_t i = 0; i < z.Rozmiar && static_cast<size_t>(2 * i + 1) < v.size(); ++i)
                block[i] = static_cast<unsigned char>(StoreHexDigit(v[2 * i]) << 4 | StoreHexDigit(v[2 * i + 1]));
        }
    }
    // The hook gets the same reader after all variables are read, even when zmienne_ is empty, but
    // not when the section is missing or empty.
    if (OnCzytajZmienne) OnCzytajZmienne(this, ini);
}

} // namespace kwerda
