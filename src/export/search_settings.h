#pragma once
// Search-settings files (".kwe"): the folder, mask, replacement, expression and the seven
// on/off options of the search page, kept in section "Wyrazenie" of an INI file.
#include "platform/ini_file.h"

#include <string>

namespace kwerda {

// The settings as the search page holds them. Texts are kept as bytes.
struct SearchSettings {
    std::string folder;           // "Katalog": one or more folders separated by ';'
    std::string mask;             // "Maska"
    std::string replacement;      // "ZamienNa"
    std::string expression;       // "Wyrazenie" (may span lines)
    bool subfolders = true;       // "Podkatalogi"
    bool replace = false;         // "Zamieniaj"
    bool regular = true;          // "WyrazenieRegularne"
    bool caseSensitive = true;    // "IstotnaWielkoscLiter"
    bool dotAll = false;          // "TrybWieloliniowy"
    bool skipBinary = false;      // "IgnorujPlikiBinarne"
    bool wholeWords = false;      // "TylkoCaleSlowa"
    // What the walk leaves out; off by default, and then not written at all.
    std::string excluded;         // "Wyklucz": gitignore patterns separated by ';'
    bool ignoreFiles = false;     // "PlikiIgnorowania": .gitignore, .ignore and git's own
    bool skipHidden = false;      // "PomijajUkryte": names beginning with '.'

    bool operator==(const SearchSettings&) const = default;
};

inline constexpr const char* kSearchSettingsSection = "Wyrazenie";

// Writes the eleven keys in their order: Katalog, Maska, ZamienNa, Wyrazenie,
// Podkatalogi, Zamieniaj, WyrazenieRegularne, IstotnaWielkoscLiter, TrybWieloliniowy,
// IgnorujPlikiBinarne, TylkoCaleSlowa. Texts are written as they are (their first line
// only, for the three one-line texts); the expression goes through WriteWholeText, so
// one with line breaks (key "WyrazenieHex") comes back whole. Options are "1"/"0".
// Then Wyklucz, PlikiIgnorowania and PomijajUkryte, each only when it is not at its
// default or the file holds it already, so that the settings of a run that leaves
// nothing out are the eleven keys alone.
// Every other line of the file stays. Throws IniWriteError; keys written before the
// failing one stay in the file.
void SaveSearchSettings(IniFile& ini, const SearchSettings& s);
// Reads the keys, each with the default of SearchSettings when missing or not an
// integer. Never fails: a file without the section gives the defaults.
SearchSettings LoadSearchSettings(const IniFile& ini);

// The same on a file by name (the file is created when missing).
void SaveSearchSettingsFile(const std::string& path, const SearchSettings& s);
// Defaults when the file is missing or unreadable, as the window's load command does
// (its open dialog only offers existing files).
SearchSettings LoadSearchSettingsFile(const std::string& path);
// For callers that name a file the user typed (the command line's --settings): false,
// with *error naming the file and the system's reason, when the file cannot be read;
// out is then unchanged.
bool LoadSearchSettingsFile(const std::string& path, SearchSettings& out, std::string* error);

} // namespace kwerda
