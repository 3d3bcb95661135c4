// Micro-benchmarks of the run's inner steps on a synthetic C-like text.
#include "search/literal_scan.h"
#include "search/pattern.h"
#include "search/perl_regex.h"
#include "search/search_run.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace kwerda;

namespace {

std::string Source(size_t lines) {
    std::string s;
    for (size_t i = 0; i < lines; ++i)
        s += (i % 50 == 0) ? "\tmutex_lock(&dev->lock); EXPORT_SYMBOL(x);\n" : "\tstatic int value_of_something = 42;\n";
    return s;
}

void BM_BuildSearchText(benchmark::State& st) {
    std::string src = Source(100000), out;
    for (auto _ : st) {
        BuildSearchText(src, out);
        benchmark::DoNotOptimize(out.data());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * src.size()));
}
BENCHMARK(BM_BuildSearchText);

void BM_MatchAll(benchmark::State& st) {
    std::string text;
    BuildSearchText(Source(100000), text);
    PerlRegEx re(CodePage::utf8());
    re.setRegEx("EXPORT_SYMBOL");
    re.Study();
    size_t n = 0;
    for (auto _ : st) {
        re.setSubject(text);
        for (bool m = re.Match(); m; m = re.MatchAgain()) ++n;
    }
    benchmark::DoNotOptimize(n);
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
}
BENCHMARK(BM_MatchAll);

// C-like text of words drawn at random, holding none of the scanned texts: the scan of
// a file without a match, which is most files of a tree.
std::string Words(size_t bytes) {
    static const char* const words[] = {
        "static", "int", "struct", "return", "if", "else", "for", "dev", "lock", "unlock", "spin_unlock",
        "mutex_unlock", "rcu", "read", "data", "priv", "->", "(", ")", "{", "}", ";", "=", "0", "1", "NULL",
        "unsigned", "long", "err", "goto", "out", "ret", "void", "const", "char", "size_t", "sizeof", "&",
        "*", "+", "-", "buf", "len", "pci_dev", "irq", "flags", "u32", "u8", "list_head", "kfree", "kmalloc",
        "GFP_KERNEL", "pr_err", "\"%s\"", "//", "/*", "*/", "mutex", "spinlock_t", "rcu_dereference"};
    std::mt19937 random(14);
    std::string s;
    while (s.size() < bytes) {
        s += words[random() % std::size(words)];
        s += random() % 8 == 0 ? "\n\t" : " ";
    }
    s.resize(bytes);
    return s;
}

// The texts of the benchmark's searches a (a literal), c (a caseless literal) and e (an
// alternation), scanned for in 256 KiB one way: 0 portable, 1 SSE2, 2 AVX2.
void BM_LiteralScan(benchmark::State& st, std::string pattern, bool caseless) {
    const auto way = static_cast<LiteralScan::Way>(st.range(0));
    if (!LiteralScan::Available(way)) {
        st.SkipWithError("not available here");
        return;
    }
    const LiteralScan scan(RequiredScanTexts(pattern, CodePage::utf8(), caseless));
    const std::string bytes = Words(256 * 1024);
    for (auto _ : st) benchmark::DoNotOptimize(scan.HoldsAny(bytes, way));
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * bytes.size()));
}
BENCHMARK_CAPTURE(BM_LiteralScan, a, std::string("EXPORT_SYMBOL"), false)->DenseRange(0, 2);
BENCHMARK_CAPTURE(BM_LiteralScan, c, std::string("mutex_lock"), true)->DenseRange(0, 2);
BENCHMARK_CAPTURE(BM_LiteralScan, e, std::string("(spin_lock|mutex_lock|rcu_read_lock)\\("), false)->DenseRange(0, 2);

} // namespace
