// What a run's expression costs in memory: for each search of the benchmark table, the
// heap and resident memory the shared compiled expression takes once per run, what each
// searching thread holds on top of it for the expression (its match state, JIT stack,
// automaton scratch), and that with its buffers after searching the sample files.
// Usage: kwerda_expression_memory SEARCHES.tsv SAMPLE_FILE...
#include "search/compiled_expression.h"
#include "search/file_searcher.h"

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace kwerda;

namespace {

// Bytes the allocator has handed out, small blocks and mapped ones.
size_t HeapInUse() {
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

// Resident bytes of the process (heap, JIT code and stacks, mapped files), with the
// allocator's free memory given back first.
size_t Resident() {
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    size_t total = 0, resident = 0;
    statm >> total >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

struct Usage {
    size_t heap = 0, resident = 0;
};

struct Meter {
    size_t heap = HeapInUse(), resident = Resident();
    Usage since() const {
        const size_t h = HeapInUse(), r = Resident();
        return {h > heap ? h - heap : 0, r > resident ? r - resident : 0};
    }
};

std::string KiB(size_t bytes) {
    char s[32];
    std::snprintf(s, sizeof s, "%.1f", static_cast<double>(bytes) / 1024.0);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SEARCHES.tsv SAMPLE_FILE...\n", argv[0]);
        return 2;
    }
    // Every block goes back to the allocator's pools, so that the counts are of what is
    // held, not of where the allocator keeps it.
    mallopt(M_MMAP_THRESHOLD, 1 * 1024 * 1024);
    std::vector<std::string> samples(argv + 2, argv + argc);
    std::ifstream table(argv[1]);
    std::string row;
    std::printf("%-6s %8s %8s %12s %12s %14s %14s %8s\n", "", "shared", "", "each thread", "",
                "with buffers", "", "");
    std::printf("%-6s %8s %8s %12s %12s %14s %14s %8s\n", "search", "heap KiB", "RSS KiB", "heap KiB",
                "RSS KiB", "heap KiB", "RSS KiB", "matches");
    bool warm = false;
    while (std::getline(table, row)) {
        if (row.empty() || row[0] == '#') continue;
        std::istringstream fields(row);
        std::string id, mode, letterCase, pattern;
        std::getline(fields, id, '\t');
        std::getline(fields, mode, '\t');
        std::getline(fields, letterCase, '\t');
        std::getline(fields, pattern, '\t');
        RunOptions o;
        o.expression = pattern;
        o.expr.regular = mode == "regex";
        o.expr.caseSensitive = letterCase == "case";
        o.threads = 1;

        // The first expression also loads what every one needs (code pages, the
        // allocator's arenas): it is made once before it is measured.
        if (!warm) {
            CompiledExpression first(o);
            first.Compile();
            first.Study(o);
            warm = true;
        }
        const Meter beforeShared;
        auto expr = std::make_unique<CompiledExpression>(o);
        expr->Compile();
        expr->Study(o);
        const Usage shared = beforeShared.since();

        EventNeeds needs;
        needs.lines = true;
        const Meter beforeThread;
        size_t matches = 0;
        {
            FileSearcher searcher(o, needs, *expr);
            const Usage state = beforeThread.since();
            for (const std::string& path : samples)
                searcher.SzukajWPliku(path, [&](const FoundMatch&) { ++matches; });
            const Usage thread = beforeThread.since();
            std::printf("%-6s %8s %8s %12s %12s %14s %14s %8zu\n", id.c_str(), KiB(shared.heap).c_str(),
                        KiB(shared.resident).c_str(), KiB(state.heap).c_str(), KiB(state.resident).c_str(),
                        KiB(thread.heap).c_str(), KiB(thread.resident).c_str(), matches);
        }
        expr.reset();
    }
    return 0;
}
