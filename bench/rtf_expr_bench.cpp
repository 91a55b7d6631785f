// A ten-operator template expression run over 100,000 in-memory rows: the compiled program of the
// template engine against the same arithmetic written directly in C++ (the bare baseline), with
// the heap allocations the engine makes per row.

#include "rtf/RepBaseReport.h"
#include "rtf/RepEvaluator.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

// --- allocation counting: a replaced global operator new, and the C allocator that Qt's
// containers use

namespace {
// The two counts don't overlap: operator new calls __libc_malloc directly, so it raises g_newCalls
// and never g_mallocCalls. Relaxed order is enough because only the totals are read.
std::atomic<long long> g_newCalls{0};
std::atomic<long long> g_mallocCalls{0};
} // namespace

extern "C" {
// The replacements below forward to these glibc entry points; calling malloc from inside malloc
// would recurse without end.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

void* malloc(size_t n)
{
    g_mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size)
{
    g_mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n)
{
    g_mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
void free(void* p)
{
    __libc_free(p);
}
}

void* operator new(std::size_t n)
{
    g_newCalls.fetch_add(1, std::memory_order_relaxed);
    // A request for zero bytes becomes one byte, since malloc(0) may return null, which here would
    // be taken for exhausted memory and throw.
    if (void* p = __libc_malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    // Delegating counts an array allocation once, in the scalar operator.
    return operator new(n);
}
void operator delete(void* p) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p) noexcept
{
    __libc_free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    __libc_free(p);
}

namespace {

constexpr int kRows = 100000;
// ten operators: * + * - / % + * - >
const char* const kExpression = "(A.KWOTA*1.23+A.ILOSC*2-A.STAWKA/4)%7+A.KWOTA*A.ILOSC-10>0";

TRepMemoryDataSet& rows()
{
    // Built on the first call and kept for the life of the process, so both benchmarks scan the
    // same rows. Each calls rows() before its timed loop, which keeps the building out of the
    // figures.
    static TRepMemoryDataSet* data = [] {
        using T = TRepFieldType;
        auto* ds = new TRepMemoryDataSet(QStringLiteral("Workers"),
                                         {{"KWOTA", T::Float}, {"ILOSC", T::Integer}, {"STAWKA", T::Currency}});
        for (int i = 0; i < kRows; ++i)
            ds->AppendRow({(i % 1000) * 0.37 + 0.01, i % 17, (i % 500) * 1.25});
        return ds;
    }();
    return *data;
}

struct Figures {
    double seconds = 0;
    long long rows = 0;
    long long news = 0;
    long long mallocs = 0;
    long long trueCount = 0;
};
Figures g_bare, g_engine;

void BM_Bare(benchmark::State& state)
{
    TRepMemoryDataSet& ds = rows();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        long long trues = 0;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            const long double kwota = ds.AsFloat(0);
            const long double ilosc = static_cast<long double>(ds.AsInteger(1));
            // AsCurrency is scaled by 10000, so a STAWKA of 1.25 arrives as 12500 and is divided
            // back before use.
            const long double stawka = static_cast<long double>(ds.AsCurrency(2)) / 10000.0L;
            const long double a = kwota * 1.23L + ilosc * 2 - stawka / 4;
            // Subtracting 7 * trunc(a / 7) leaves the remainder with the sign of a. For row 20,
            // kwota is 7.41, ilosc 3 and stawka 25, so a is 8.8643, the remainder 1.8643 and v
            // 14.0943, which counts as true.
            const long double v = a - 7 * std::trunc(a / 7) + kwota * ilosc - 10;
            trues += v > 0;
        }
        // Keeps the compiler from dropping the loop as unused work.
        benchmark::DoNotOptimize(trues);
        g_bare.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_bare.rows += kRows;
        // Overwritten, not summed: each pass scans the same rows, while seconds and rows add up
        // over the passes.
        g_bare.trueCount = trues;
    }
}

void BM_Engine(benchmark::State& state)
{
    TRepMemoryDataSet& ds = rows();
    TRepBaseReport report;
    report.SetRunDataSets({&ds});
    const auto program = rep::CompileExpressionProgram(report, QString::fromLatin1(kExpression));
    ds.First();
    program->Run();   // the first run resolves the fields
    for (auto _ : state) {
        // Only the growth of the counters during a pass is added to g_engine, so compiling the
        // program and the warm-up run above are left out.
        const long long news = g_newCalls.load(), mallocs = g_mallocCalls.load();
        const auto start = std::chrono::steady_clock::now();
        long long trues = 0;
        for (ds.First(); !ds.Eof(); ds.Next())
            trues += program->Run().variable->AsBoolean();
        benchmark::DoNotOptimize(trues);
        g_engine.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_engine.news += g_newCalls.load() - news;
        g_engine.mallocs += g_mallocCalls.load() - mallocs;
        g_engine.rows += kRows;
        g_engine.trueCount = trues;
    }
}

BENCHMARK(BM_Bare)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Engine)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark filter can leave either side without a run; stopping here avoids dividing by
    // zero below.
    if (g_engine.rows == 0 || g_bare.rows == 0)
        return 0;
    const double bareRate = g_bare.rows / g_bare.seconds;
    const double engineRate = g_engine.rows / g_engine.seconds;
    std::printf("\nexpression: %s\n", kExpression);
    // Printing both counts shows whether the engine and the hand-written arithmetic agree on the
    // result.
    std::printf("rows whose value is true: engine %lld, bare %lld\n", g_engine.trueCount, g_bare.trueCount);
    std::printf("bare C++:        %12.0f rows/s\n", bareRate);
    // The ratio of rates equals the inverse ratio of times: 10 million against 2 million rows/s
    // prints 5.0.
    std::printf("template engine: %12.0f rows/s  (%.1f times the bare time per row)\n", engineRate, bareRate / engineRate);
    std::printf("heap allocations per row in the engine: operator new %.3f, malloc %.3f\n",
                double(g_engine.news) / g_engine.rows, double(g_engine.mallocs) / g_engine.rows);
    return 0;
}
