/*
 * Builds an ExportConfig from section ZakladkaOpcje of an INI file, starting each field from a
 * default-constructed ExportConfig so that a missing key leaves the struct's default in place.
 */
#include "export/export_config.h"

namespace kwerda {

ExportConfig ReadExportConfig(const IniFile& ini) {
    const char* sec = kOptionsSection;
    const ExportConfig d;
    ExportConfig c;
    c.separator = ini.readString(sec, "ZnakSeparatora", d.separator);
    c.opening = ini.readString(sec, "ZnakOtwierajacy", d.opening);
    c.closing = ini.readString(sec, "ZnakZamykajacy", d.closing);
    // The value is read as text and parsed here, so any text that ParseInteger rejects falls back
    // to 20 instead of failing.
    c.contextLength = ParseInteger(ini.readString(sec, "IloscZnakowOtoczenia", "20")).value_or(20);
    // The uint32_t default goes through readInteger as int32_t and comes back by cast, so a
    // negative number in the file wraps to a large colour value.
    auto colour = [&](const char* key, uint32_t def) {
        return static_cast<uint32_t>(ini.readInteger(sec, key, static_cast<int32_t>(def)));
    };
    c.colours.TloStrony = colour("TloStrony", d.colours.TloStrony);
    c.colours.TloNaglowka = colour("TloNaglowka", d.colours.TloNaglowka);
    c.colours.Tekst = colour("Tekst", d.colours.Tekst);
    c.colours.TekstNaglowka = colour("TekstNaglowka", d.colours.TekstNaglowka);
    c.colours.ZnalezionyTekst = colour("ZnalezionyTekst", d.colours.ZnalezionyTekst);
    c.colours.KrawedzTabeli = colour("KrawedzTabeli", d.colours.KrawedzTabeli);
    c.colours.ParzystyRzad = colour("ParzystyRzad", d.colours.ParzystyRzad);
    c.colours.NieparzystyRzad = colour("NieparzystyRzad", d.colours.NieparzystyRzad);
    // An empty default is kept so that the caller can choose the locale's code page.
    c.codePage = ini.readString(sec, "StronaKodowa", "");
    return c;
}

} // namespace kwerda
