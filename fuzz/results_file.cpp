// A results file as found: loaded, saved and loaded again. Every whole record must be
// loaded (a remainder of part of a record left out), keep the numbers it holds and
// texts that begin as its texts do (cut at a character boundary of the code page),
// and come back from the saved file exactly as it was loaded. Any difference aborts.
//
// Input: byte 0 holds the options (bit 0: windows-1250, else UTF-8), the rest the file.
#include "fuzz/fuzz_folder.h"
#include "search/wynik.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

using namespace kwerda;

[[noreturn]] void Differs(const char* what, size_t record) {
    std::fprintf(stderr, "results_file: %s (record %zu)\n", what, record);
    std::abort();
}

bool Same(const TWynik& a, const TWynik& b) {
    return a.TekstPrzed == b.TekstPrzed && a.TekstPo == b.TekstPo && a.TekstZnaleziony == b.TekstZnaleziony &&
           a.NazwaPliku == b.NazwaPliku && a.NumerLinii == b.NumerLinii && a.Pozycja == b.Pozycja &&
           a.Dlugosc == b.Dlugosc;
}

bool StartsWith(std::string_view whole, std::string_view part) { return whole.substr(0, part.size()) == part; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const CodePage cp = data[0] & 1 ? CodePage::windows1250() : CodePage::utf8();
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const fuzz::Folder folder;
    const std::string path = folder.write("found.kws", bytes);

    Wyniki first(cp);
    try {
        LoadResultsFile(path, first);
    } catch (const std::runtime_error&) {
        // Only a file without one whole record may be refused.
        if (bytes.size() >= kRecordSize) Differs("a file of whole records was refused", 0);
        return 0;
    }
    if (bytes.size() < kRecordSize) Differs("a file shorter than a record was loaded", 0);
    if (first.size() != bytes.size() / kRecordSize) Differs("not every whole record was loaded", first.size());
    if (first.fileCount() + first.matchCount() != first.size()) Differs("headers and matches do not add up", 0);
    for (size_t i = 0; i < first.size(); ++i) {
        const TWynik raw = DecodeRecord(bytes.data() + i * kRecordSize);
        const TWynik got = first[i];
        if (got.NumerLinii != raw.NumerLinii || got.Pozycja != raw.Pozycja || got.Dlugosc != raw.Dlugosc)
            Differs("a number changed on loading", i);
        if (!StartsWith(raw.TekstPrzed, got.TekstPrzed) || !StartsWith(raw.TekstPo, got.TekstPo) ||
            !StartsWith(raw.TekstZnaleziony, got.TekstZnaleziony) || !StartsWith(raw.NazwaPliku, got.NazwaPliku))
            Differs("a text changed on loading", i);
    }

    const std::string saved = folder.path() + "saved.kws";
    SaveResultsFile(saved, first);
    Wyniki second(cp);
    LoadResultsFile(saved, second);
    if (second.size() != first.size()) Differs("the saved file holds another number of records", second.size());
    for (size_t i = 0; i < first.size(); ++i)
        if (!Same(first[i], second[i])) Differs("a record came back otherwise from the saved file", i);
    return 0;
}
