#pragma once
// The values of "Cfg.ini" that an export needs, for users without the window (the
// command line's --config): section "ZakladkaOpcje".
#include "export/export.h"
#include "platform/ini_file.h"

#include <string>

namespace kwerda {

inline constexpr const char* kOptionsSection = "ZakladkaOpcje";

struct ExportConfig {
    std::string separator = ", ";  // "ZnakSeparatora", bytes as in the file
    std::string opening = "[";     // "ZnakOtwierajacy"
    std::string closing = "]";     // "ZnakZamykajacy"
    int32_t contextLength = 20;    // "IloscZnakowOtoczenia" (a text); 20 when it is no integer
    ExportColours colours;         // "TloStrony", "TloNaglowka", "Tekst", "TekstNaglowka",
                                   // "ZnalezionyTekst", "KrawedzTabeli", "ParzystyRzad",
                                   // "NieparzystyRzad", in decimal
    std::string codePage;          // "StronaKodowa" ("utf-8", "windows-1250", ...); "" when
                                   // missing: the caller takes the locale's
};

// Reads the values above, each with its default when the key is missing or does not
// convert. The strings are read by the INI rules, so surrounding blanks need quotes in
// the file: ZnakSeparatora=", ".
ExportConfig ReadExportConfig(const IniFile& ini);

} // namespace kwerda
