// Writes one key into an INI file as found and reads the file again: the key must read
// back as written (a one-line value by the reading rules, a whole text exactly), and
// every other key must read as before. Any difference aborts.
//
// Input: byte 0 holds the options (bit 0: a whole text through WriteWholeText and
// ReadWholeText, else one value through writeString and readString), bytes 1 to 3 the
// lengths of the section name, the key name and the value, then those three, the rest
// the file as found. Names a caller could not write as one line are passed over.
#include "fuzz/fuzz_folder.h"
#include "platform/ini_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kwerda;

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A name that a line "name=value" or "[name]" holds as it is.
bool UsableName(std::string_view s) {
    if (s.empty() || Blank(s.front()) || Blank(s.back()) || s.front() == ';') return false;
    for (char c : s)
        if (c == '[' || c == ']' || c == '=' || c == '\r' || c == '\n' || c == '\0') return false;
    return true;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    return true;
}

[[noreturn]] void Differs(const char* what, std::string_view section, std::string_view key) {
    std::fprintf(stderr, "ini_roundtrip: %s (section \"%.*s\", key \"%.*s\")\n", what, int(section.size()),
                 section.data(), int(key.size()), key.data());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const bool whole = data[0] & 1;
    const size_t ns = data[1], nk = data[2], nv = data[3];
    if (size < 4 + ns + nk + nv) return 0;
    const char* p = reinterpret_cast<const char*>(data) + 4;
    const std::string section(p, ns), key(p + ns, nk), value(p + ns + nk, nv);
    const std::string before(p + ns + nk + nv, size - 4 - ns - nk - nv);
    if (!UsableName(section) || !UsableName(key)) return 0;

    static const fuzz::Folder folder;
    const std::string path = folder.write("test.ini", before);

    // Every key as read before, but the one written (and its extra key).
    std::vector<std::pair<std::pair<std::string, std::string>, std::string>> others;
    {
        const IniFile ini(path);
        for (const std::string& s : ini.sections())
            for (const std::string& k : ini.readSection(s)) {
                if (SameName(s, section) && (SameName(k, key) || (whole && SameName(k, key + "Hex")))) continue;
                others.push_back({{s, k}, ini.readString(s, k, "\x01missing")});
            }
    }

    IniFile ini(path);
    if (whole)
        WriteWholeText(ini, section, key, value);
    else
        ini.writeString(section, key, value);

    const IniFile after(path);
    if (whole) {
        if (ReadWholeText(after, section, key, "\x01missing") != value) Differs("the text came back otherwise", section, key);
    } else {
        const std::string_view firstLine = std::string_view(value).substr(0, value.find_first_of("\r\n"));
        if (after.readString(section, key, "\x01missing") != IniReadForm(firstLine))
            Differs("the value came back otherwise", section, key);
    }
    for (const auto& [name, was] : others)
        if (after.readString(name.first, name.second, "\x01missing") != was)
            Differs("another key changed", name.first, name.second);
    return 0;
}
