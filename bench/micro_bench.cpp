// Micro-benchmarks of the run's inner steps on a synthetic C-like text.
#include "search/perl_regex.h"
#include "search/search_run.h"

#include <benchmark/benchmark.h>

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

} // namespace
