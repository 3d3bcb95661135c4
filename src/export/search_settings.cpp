/*
 * Saves and loads SearchSettings in section "Wyrazenie" of an IniFile, with overloads that take a
 * file name. Loading starts every key from a default-constructed SearchSettings, so missing keys
 * keep their defaults. Saving always writes the eleven main keys, but writes the three exclusion
 * keys only when needed. The overload that returns bool reads the file's bytes itself first, so a
 * read failure can be reported with its reason, and only then parses the text.
 */
#include "export/search_settings.h"

#include "platform/file_io.h"

#include <cstring>

namespace kwerda {

void SaveSearchSettings(IniFile& ini, const SearchSettings& s) {
    const char* sec = kSearchSettingsSection;
    ini.writeString(sec, "Katalog", s.folder);
    ini.writeString(sec, "Maska", s.mask);
    ini.writeString(sec, "ZamienNa", s.replacement);
    // The expression may span lines, so it is written through WriteWholeText, which is paired with
    // ReadWholeText in LoadSearchSettings.
    WriteWholeText(ini, sec, "Wyrazenie", s.expression);
    ini.writeBool(sec, "Podkatalogi", s.subfolders);
    ini.writeBool(sec, "Zamieniaj", s.replace);
    ini.writeBool(sec, "WyrazenieRegularne", s.regular);
    ini.writeBool(sec, "IstotnaWielkoscLiter", s.caseSensitive);
    ini.writeBool(sec, "TrybWieloliniowy", s.dotAll);
    ini.writeBool(sec, "IgnorujPlikiBinarne", s.skipBinary);
    ini.writeBool(sec, "TylkoCaleSlowa", s.wholeWords);
    // A default-constructed SearchSettings supplies the defaults that the exclusion keys are
    // compared against.
    const SearchSettings d;
    // The keyExists check makes a value that was set back to its default overwrite a stale key, so
    // the file never keeps an older non-default value.
    if (s.excluded != d.excluded || ini.keyExists(sec, "Wyklucz")) ini.writeString(sec, "Wyklucz", s.excluded);
    if (s.ignoreFiles != d.ignoreFiles || ini.keyExists(sec, "PlikiIgnorowania"))
        ini.writeBool(sec, "PlikiIgnorowania", s.ignoreFiles);
    if (s.skipHidden != d.skipHidden || ini.keyExists(sec, "PomijajUkryte"))
        ini.writeBool(sec, "PomijajUkryte", s.skipHidden);
}

SearchSettings LoadSearchSettings(const IniFile& ini) {
    const char* sec = kSearchSettingsSection;
    const SearchSettings d;
    SearchSettings s;
    s.folder = ini.readString(sec, "Katalog", d.folder);
    s.mask = ini.readString(sec, "Maska", d.mask);
    s.replacement = ini.readString(sec, "ZamienNa", d.replacement);
    s.expression = ReadWholeText(ini, sec, "Wyrazenie", d.expression);
    s.subfolders = ini.readBool(sec, "Podkatalogi", d.subfolders);
    s.replace = ini.readBool(sec, "Zamieniaj", d.replace);
    s.regular = ini.readBool(sec, "WyrazenieRegularne", d.regular);
    s.caseSensitive = ini.readBool(sec, "IstotnaWielkoscLiter", d.caseSensitive);
    s.dotAll = ini.readBool(sec, "TrybWieloliniowy", d.dotAll);
    s.skipBinary = ini.readBool(sec, "IgnorujPlikiBinarne", d.skipBinary);
    s.wholeWords = ini.readBool(sec, "TylkoCaleSlowa", d.wholeWords);
    s.excluded = ini.readString(sec, "Wyklucz", d.excluded);
    s.ignoreFiles = ini.readBool(sec, "PlikiIgnorowania", d.ignoreFiles);
    s.skipHidden = ini.readBool(sec, "PomijajUkryte", d.skipHidden);
    return s;
}

void SaveSearchSettingsFile(const std::string& path, const SearchSettings& s) {
    // IniFile is opened on the path and written through it; a failure during the write leaves the
    // keys already written in the file.
    IniFile ini(path);
    SaveSearchSettings(ini, s);
}

SearchSettings LoadSearchSettingsFile(const std::string& path) { return LoadSearchSettings(IniFile(path)); }

bool LoadSearchSettingsFile(const std::string& path, SearchSettings& out, std::string* error) {
    std::string bytes;
    // A non-zero result from ReadWholeFile is passed to strerror as the system's error code.
    if (int err = ReadWholeFile(path, bytes); err != 0) {
        if (error) *error = "Cannot read settings file \"" + path + "\": " + std::strerror(err);
        return false;
    }
    // out is assigned only here, after the read has succeeded.
    out = LoadSearchSettings(IniFile::fromText(path, std::move(bytes)));
    return true;
}

} // namespace kwerda
