// A search-settings file as found: loaded, its settings saved into the same file and
// loaded again. What comes back must be what was saved, as the reading rules of an INI
// value give it (the folder, mask and replacement are one line each; the expression
// comes back whole, line breaks and all). Any difference aborts.
//
// Input: the file.
#include "export/search_settings.h"
#include "fuzz/fuzz_folder.h"
#include "platform/ini_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace kwerda;

[[noreturn]] void Differs(const char* what) {
    std::fprintf(stderr, "settings_file: %s\n", what);
    std::abort();
}

// A one-line text as it reads back after being written.
std::string OneLine(const std::string& s) {
    return IniReadForm(std::string_view(s).substr(0, s.find_first_of("\r\n")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::Folder folder;
    const std::string path = folder.write("found.kwe", std::string(reinterpret_cast<const char*>(data), size));
    SearchSettings loaded;
    std::string error;
    if (!LoadSearchSettingsFile(path, loaded, &error)) Differs("a file that exists could not be loaded");

    SaveSearchSettingsFile(path, loaded);
    SearchSettings expected = loaded;
    expected.folder = OneLine(loaded.folder);
    expected.mask = OneLine(loaded.mask);
    expected.replacement = OneLine(loaded.replacement);
    SearchSettings again;
    if (!LoadSearchSettingsFile(path, again, &error)) Differs("the saved file could not be loaded");
    if (again.expression != expected.expression) Differs("the expression came back otherwise");
    if (again.folder != expected.folder || again.mask != expected.mask || again.replacement != expected.replacement)
        Differs("a one-line text came back otherwise");
    if (!(again == expected)) Differs("an option came back otherwise");
    return 0;
}
