// Saving speed and memory of the workbook writer: the export table at the sheet's row limit
// against writing the same bytes by hand, and the full 65536 x 256 grid.
//
// The references write the bytes of the saved export table: once as a safe replace (one
// fwrite to a new file in the same folder, fclose, rename over the old file, as a save does)
// and once as a plain truncate-and-fwrite. BM_SavesAgainstReferences takes turns at a repeat
// save, a first save and both references, so that its ratios come from one run even on a
// machine whose load changes; the other benchmarks time each on its own. Large blocks get
// huge-page advice as in the programs; --no-huge-pages leaves it out.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/core/huge_pages.h"
#include "tests/xls/workbook_patterns.h"
#include "xls/workbook.h"

namespace {

constexpr int kExportRows = 65535;

using Clock = std::chrono::steady_clock;

std::string outputPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // reported in KiB
}

std::unique_ptr<xls::Workbook> exportTable() {
    auto workbook = std::make_unique<xls::Workbook>();
    workbook->create(1);
    xls::fillExport(*workbook->sheet(0), kExportRows);
    return workbook;
}

/// The bytes of the saved export table, which both references write.
const std::vector<char>& exportTableFile() {
    static const std::vector<char> bytes = [] {
        const std::string path = outputPath("duvaro-bench-reference.xls");
        exportTable()->saveAs(path);
        std::ifstream in(path, std::ios::binary);
        std::vector<char> file{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        std::filesystem::remove(path);
        return file;
    }();
    return bytes;
}

// Each timed step returns its seconds, or a negative number when it failed.

double timeSave(xls::Workbook& workbook, const std::string& path) {
    const Clock::time_point start = Clock::now();
    return workbook.saveAs(path) ? secondsSince(start) : -1.0;
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

/// What the first save of a fresh process took.
struct FirstSave {
    double seconds = -1.0;
    /// Pages the save touched for the first time; a huge page counts once.
    long pageFaults = 0;
};

/// The save of a program that fills a workbook and saves it once, as the export command
/// does: it runs in a new process, so no memory of an earlier save is there to reuse. Only
/// the save is timed.
FirstSave measureFirstSave(const std::string& path) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const auto workbook = exportTable();
        FirstSave save;
        const long faultsBefore = minorFaults();
        save.seconds = timeSave(*workbook, path);
        save.pageFaults = minorFaults() - faultsBefore;
        _exit(write(pipeEnds[1], &save, sizeof save) == sizeof save ? 0 : 1);
    }
    close(pipeEnds[1]);
    FirstSave save;
    if (child < 0 || read(pipeEnds[0], &save, sizeof save) != sizeof save) save = {};
    close(pipeEnds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return save;
}

double timeFirstSave(const std::string& path) { return measureFirstSave(path).seconds; }

/// What a save has to do at least: the bytes written by hand to a new file beside the
/// target and renamed over it.
double timeSafeReplace(const std::vector<char>& bytes, const std::string& path) {
    const std::string temporary = path + ".new";
    const Clock::time_point start = Clock::now();
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    const bool written =
        file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = file != nullptr && std::fclose(file) == 0;
    const bool renamed = written && closed && std::rename(temporary.c_str(), path.c_str()) == 0;
    return renamed ? secondsSince(start) : -1.0;
}

/// The bytes written over the old file in place.
double timeTruncateWrite(const std::vector<char>& bytes, const std::string& path) {
    const Clock::time_point start = Clock::now();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written =
        file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = file != nullptr && std::fclose(file) == 0;
    return written && closed ? secondsSince(start) : -1.0;
}

/// Runs `step` once per iteration as the iteration's time.
template <typename Step>
void timeEach(benchmark::State& state, Step step) {
    for (auto _ : state) {
        const double seconds = step();
        if (seconds < 0) {
            state.SkipWithError("failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_SaveExportTable(benchmark::State& state) {
    const auto workbook = exportTable();
    const std::string path = outputPath("duvaro-bench-export.xls");
    timeEach(state, [&] { return timeSave(*workbook, path); });
    workbook->close();
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveExportTable)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_FirstSaveOfExportTable(benchmark::State& state) {
    const std::string path = outputPath("duvaro-bench-first.xls");
    long pageFaults = 0;
    timeEach(state, [&] {
        const FirstSave save = measureFirstSave(path);
        pageFaults = save.pageFaults;
        return save.seconds;
    });
    state.counters["page_faults"] = static_cast<double>(pageFaults);
    std::filesystem::remove(path);
}
BENCHMARK(BM_FirstSaveOfExportTable)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

void BM_SafeReplaceOfExportTableBytes(benchmark::State& state) {
    const std::string path = outputPath("duvaro-bench-replace.xls");
    timeEach(state, [&] { return timeSafeReplace(exportTableFile(), path); });
    std::filesystem::remove(path);
}
BENCHMARK(BM_SafeReplaceOfExportTableBytes)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_TruncateWriteOfExportTableBytes(benchmark::State& state) {
    const std::string path = outputPath("duvaro-bench-fwrite.xls");
    timeEach(state, [&] { return timeTruncateWrite(exportTableFile(), path); });
    std::filesystem::remove(path);
}
BENCHMARK(BM_TruncateWriteOfExportTableBytes)->Unit(benchmark::kMillisecond)->UseManualTime();

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Turns at all four, each round in the same order; the counters are the medians in ms and
// the saves' medians as ratios to the references'. Each step but the first save runs once
// untimed just before, so that it is timed in the state a run of it alone reaches.
void BM_SavesAgainstReferences(benchmark::State& state) {
    const auto workbook = exportTable();
    const std::string savePath = outputPath("duvaro-bench-turns-save.xls");
    const std::string firstPath = outputPath("duvaro-bench-turns-first.xls");
    const std::string replacePath = outputPath("duvaro-bench-turns-replace.xls");
    const std::string truncatePath = outputPath("duvaro-bench-turns-fwrite.xls");
    const std::vector<char>& bytes = exportTableFile();
    std::vector<double> repeat, first, replace, truncate;
    for (auto _ : state) {
        timeSave(*workbook, savePath);
        repeat.push_back(timeSave(*workbook, savePath));
        timeSafeReplace(bytes, replacePath);
        replace.push_back(timeSafeReplace(bytes, replacePath));
        timeTruncateWrite(bytes, truncatePath);
        truncate.push_back(timeTruncateWrite(bytes, truncatePath));
        first.push_back(timeFirstSave(firstPath));
        for (const auto* times : {&repeat, &first, &replace, &truncate}) {
            if (times->back() < 0) state.SkipWithError("failed");
        }
    }
    workbook->close();
    for (const std::string& path : {savePath, firstPath, replacePath, truncatePath}) {
        std::filesystem::remove(path);
    }
    if (repeat.empty()) return;
    const double m[] = {median(repeat), median(first), median(replace), median(truncate)};
    state.counters["repeat_ms"] = 1e3 * m[0];
    state.counters["first_ms"] = 1e3 * m[1];
    state.counters["replace_ms"] = 1e3 * m[2];
    state.counters["fwrite_ms"] = 1e3 * m[3];
    state.counters["repeat/replace"] = m[0] / m[2];  // target <= 1.5
    state.counters["first/replace"] = m[1] / m[2];   // target <= 3
    state.counters["repeat/fwrite"] = m[0] / m[3];
    state.counters["first/fwrite"] = m[1] / m[3];
}
BENCHMARK(BM_SavesAgainstReferences)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_FillExportTable(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(exportTable());
}
BENCHMARK(BM_FillExportTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// Last, so that the peak resident memory it reports is its own.
void BM_SaveFullEmptyGrid(benchmark::State& state) {
    xls::Workbook workbook;
    workbook.create(1);
    workbook.sheet(0)->cell(65535, 255);
    const std::string path = outputPath("duvaro-bench-grid.xls");
    for (auto _ : state) {
        if (!workbook.saveAs(path)) state.SkipWithError("save failed");
    }
    workbook.close();
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    state.counters["peak_rss_MiB"] = peakResidentMiB();
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveFullEmptyGrid)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // As the programs do, unless asked not to.
    bool hugePages = true;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-huge-pages") {
            hugePages = false;
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    if (hugePages) app::adviseHugePagesForWorkbooks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
