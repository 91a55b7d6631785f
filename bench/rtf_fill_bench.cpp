// A one-page letter whose table is scanned over 20,000 in-memory rows (ten fields, a condition and
// two formatted amounts per row), filled into a file: the time per row against copying the same
// output bytes from one file to another (the two in turns, the best of 21 runs of each), and the
// memory the run adds at 2,000 and 20,000 rows.

#include "rtf/RepRTF.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <vector>
#include <memory>

namespace {

const QByteArray kTemplate =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\r\n"
    "\\paperw11906\\paperh16838\\pard\\plain\\f0\\fs22 Krak\\'f3w, \\\\FDTM(Dzis,'yyyy-mm-dd')\\\\\\par\r\n"
    "\\pard\\plain\\f0\\fs22 Zestawienie sk\\'b3adek cz\\'b3onk\\'f3w izby\\par\r\n"
    "\\pard\\plain\\f0\\fs22 \\\\SCAN(A), SUM(A.KWOTA,Razem)\\\\\\par\r\n"
    "\\trowd\\cellx800\\cellx2600\\cellx4000\\cellx5200\\cellx6400\\cellx7600\\cellx9000\\cellx10400\\pard\\plain\\intbl\\f0\\fs18 "
    "\\\\A.NR\\\\\\cell \\\\A.NAZWISKO\\\\ \\\\A.IMIE\\\\\\cell \\\\A.PESEL\\\\\\cell \\\\A.MIASTO\\\\ \\\\A.KOD\\\\\\cell "
    "\\\\A.DATA\\\\\\cell {\\b \\\\FNUM(A.KWOTA,2)\\\\}\\cell \\\\FCUR(A.SALDO)\\\\\\cell "
    "\\\\IF(A.AKTYWNY)\\\\czynny\\\\ELSE\\\\zawieszony (\\\\A.STAN\\\\)\\\\ENDIF\\\\\\cell \\row\r\n"
    "\\pard\\plain\\f0\\fs22 \\\\ENDSCAN\\\\\\par\r\n"
    "\\pard\\plain\\f0\\fs22 Razem: \\\\FNUM(Razem,2)\\\\ z\\'b3\\par\r\n"
    "}";

std::unique_ptr<TRepMemoryDataSet> makeRows(int count)
{
    using T = TRepFieldType;
    auto ds = std::make_unique<TRepMemoryDataSet>(
        QStringLiteral("IBTWorkers"),
        QList<TRepMemoryDataSet::Column>{{"NR", T::Integer}, {"NAZWISKO", T::String}, {"IMIE", T::String},
                                         {"PESEL", T::String}, {"MIASTO", T::String}, {"KOD", T::String},
                                         {"DATA", T::Date}, {"KWOTA", T::Float}, {"SALDO", T::Currency},
                                         {"AKTYWNY", T::Boolean}, {"STAN", T::Integer}});
    for (int i = 0; i < count; ++i)
        ds->AppendRow({i + 1, QStringLiteral("Kowalski-%1").arg(i % 977), QStringLiteral("Łukasz"),
                       QStringLiteral("850101%1").arg(i % 100000, 5, 10, QLatin1Char('0')), QStringLiteral("Kraków"),
                       QStringLiteral("30-%1").arg(i % 1000, 3, 10, QLatin1Char('0')), QDate(2024, 1, 1).addDays(i % 365),
                       (i % 1000) * 1.37 + 0.5, (i % 700) * -2.25 + 100, i % 7 != 0, i % 7 == 0 ? 3 : 1});
    return ds;
}

long long procStatusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Resets the process's peak resident size to its current size.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Best times of the two sides, per row. The fill and the copy take turns, each run timed alone and
// the best of the runs kept: a run that meets the kernel writing back the dirty pages of earlier
// runs, or another process, is not counted against either side.
struct Figures {
    double seconds = std::numeric_limits<double>::infinity();   // the best run
    long long rows = 0;
    qint64 bytes = 0;
    std::vector<double> runs;
    void Take(double s, long long r)
    {
        seconds = std::min(seconds, s);
        rows = r;
        runs.push_back(s);
    }
    double Median() const
    {
        std::vector<double> sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
};
Figures g_fill, g_copy;
long long g_peakKb[2] = {-1, -1};

QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Fills the letter over the rows into a file; answers the seconds it took.
double fillOnce(TRepMemoryDataSet& rows, const QString& outFile)
{
    TRepRTF report;
    report.SetCharset(238);
    report.SetLang(1045);
    report.CreateVar(QStringLiteral("Dzis"), rep::EncodeDate(2024, 3, 5), true);
    report.SetTemplateBuffer(kTemplate, int(kTemplate.size()));
    report.SetOutFile(outFile);
    const auto start = std::chrono::steady_clock::now();
    report.Execute({&rows});
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Copies the filled letter from one file to another in the chunks the engine writes with (the
// target is replaced, as the fill replaces its output); answers the seconds it took, or a
// negative number when the letter is missing.
double copyOnce(const QString& from, const QString& to)
{
    const auto start = std::chrono::steady_clock::now();
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    for (QByteArray chunk = in.read(1 << 16); !chunk.isEmpty(); chunk = in.read(1 << 16))
        out.write(chunk);
    out.close();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fill of 20,000 rows and the copy of its output bytes (same disk, same amount), in turns.
void BM_FillAndCopy(benchmark::State& state)
{
    const auto rows = makeRows(20000);
    const QString filled = workDir().filePath(QStringLiteral("fill.rtf"));
    const QString copied = workDir().filePath(QStringLiteral("copy.rtf"));
    for (auto _ : state) {
        g_fill.Take(fillOnce(*rows, filled), rows->RecordCount());
        const double copy = copyOnce(filled, copied);
        if (copy < 0) {
            state.SkipWithError("the filled letter is missing");
            return;
        }
        g_copy.Take(copy, rows->RecordCount());
    }
    g_fill.bytes = QFile(filled).size();
    g_copy.bytes = QFile(copied).size();
    // RTF_FILL_BENCH_KEEP names a file to keep the filled letter in, to compare builds.
    if (const QString keep = qEnvironmentVariable("RTF_FILL_BENCH_KEEP"); !keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(filled, keep);
    }
}

void BM_PeakMemory(benchmark::State& state)
{
    const int count = int(state.range(0));
    const auto rows = makeRows(count);
    for (auto _ : state) {
        resetPeak();
        const long long before = procStatusKb("VmRSS:");
        fillOnce(*rows, workDir().filePath(QStringLiteral("peak.rtf")));
        g_peakKb[count == 2000 ? 0 : 1] = procStatusKb("VmHWM:") - before;
    }
}

BENCHMARK(BM_FillAndCopy)->Unit(benchmark::kMillisecond)->Iterations(21);
BENCHMARK(BM_PeakMemory)->Arg(2000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_fill.rows == 0 || g_copy.rows == 0)
        return 0;
    const double fillPerRow = g_fill.seconds / g_fill.rows * 1e6;
    const double copyPerRow = g_copy.seconds / g_copy.rows * 1e6;
    std::printf("\nfilled letter: %lld bytes for 20000 rows\n", static_cast<long long>(g_fill.bytes));
    std::printf("copying the output:  %8.3f us per row\n", copyPerRow);
    std::printf("filling the letter:  %8.3f us per row  (%.1f times the copy)\n", fillPerRow, fillPerRow / copyPerRow);
    std::printf("best of %zu runs each, in turns; the medians: fill %.3f, copy %.3f us per row (%.1f times)\n",
                g_fill.runs.size(), g_fill.Median() / g_fill.rows * 1e6, g_copy.Median() / g_copy.rows * 1e6,
                g_fill.Median() / g_copy.Median());
    std::printf("memory a run adds at its peak: %lld kB at 2000 rows, %lld kB at 20000 rows\n", g_peakKb[0], g_peakKb[1]);
    return 0;
}
