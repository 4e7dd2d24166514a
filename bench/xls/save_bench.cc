// Saving speed and memory of the workbook writer: the export table at the sheet's row limit
// against writing the same bytes by hand, and the full 65536 x 256 grid.
//
// The references write the bytes of the saved export table: once as a safe replace (one
// fwrite to a new file in the same folder, fclose, rename over the old file, as a save does)
// and once as a plain truncate-and-fwrite. At the end the program prints each save's time as
// a ratio to both, all from this one run (medians when run with --benchmark_repetitions).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/xls/workbook_patterns.h"
#include "xls/workbook.h"

namespace {

constexpr int kExportRows = 65535;

std::string outputPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // reported in KiB
}

std::vector<char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The bytes of the saved export table, which both references write.
const std::vector<char>& exportTableFile() {
    static const std::vector<char> bytes = [] {
        xls::Workbook workbook;
        workbook.create(1);
        xls::fillExport(*workbook.sheet(0), kExportRows);
        const std::string path = outputPath("duvaro-bench-reference.xls");
        workbook.saveAs(path);
        workbook.close();
        std::vector<char> file = readFile(path);
        std::filesystem::remove(path);
        return file;
    }();
    return bytes;
}

void BM_SaveExportTable(benchmark::State& state) {
    xls::Workbook workbook;
    workbook.create(1);
    xls::fillExport(*workbook.sheet(0), kExportRows);
    const std::string path = outputPath("duvaro-bench-export.xls");
    for (auto _ : state) {
        if (!workbook.saveAs(path)) state.SkipWithError("save failed");
    }
    workbook.close();
    const auto size = std::filesystem::file_size(path);
    state.counters["bytes"] = static_cast<double>(size);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveExportTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// The save of a program that fills a workbook and saves it once, as the export command does:
// each one runs in a new process, so no memory of an earlier save is there to reuse. Only
// the save is timed.
void BM_FirstSaveOfExportTable(benchmark::State& state) {
    const std::string path = outputPath("duvaro-bench-first.xls");
    for (auto _ : state) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            state.SkipWithError("pipe failed");
            break;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            auto workbook = std::make_unique<xls::Workbook>();
            workbook->create(1);
            xls::fillExport(*workbook->sheet(0), kExportRows);
            const auto start = std::chrono::steady_clock::now();
            const bool saved = workbook->saveAs(path);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            const double seconds = saved ? took.count() : -1.0;
            const bool sent = write(pipeEnds[1], &seconds, sizeof seconds) == sizeof seconds;
            _exit(sent ? 0 : 1);
        }
        close(pipeEnds[1]);
        double seconds = -1.0;
        const bool received =
            child > 0 && read(pipeEnds[0], &seconds, sizeof seconds) == sizeof seconds;
        close(pipeEnds[0]);
        if (child > 0) waitpid(child, nullptr, 0);
        if (!received || seconds < 0) {
            state.SkipWithError("save failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_FirstSaveOfExportTable)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

// Reference: what a save has to do at least, the same bytes written by hand to a new file
// beside the target and renamed over it.
void BM_SafeReplaceOfExportTableBytes(benchmark::State& state) {
    const std::vector<char>& bytes = exportTableFile();
    const std::string path = outputPath("duvaro-bench-replace.xls");
    const std::string temporary = path + ".new";
    for (auto _ : state) {
        std::FILE* file = std::fopen(temporary.c_str(), "wb");
        const bool written =
            file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        const bool closed = file != nullptr && std::fclose(file) == 0;
        if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
            state.SkipWithError("write failed");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    std::filesystem::remove(path);
}
BENCHMARK(BM_SafeReplaceOfExportTableBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the same bytes written over the old file in place.
void BM_FwriteExportTableBytes(benchmark::State& state) {
    const std::vector<char>& bytes = exportTableFile();
    const std::string path = outputPath("duvaro-bench-fwrite.xls");
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            state.SkipWithError("write failed");
        }
        if (file != nullptr) std::fclose(file);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    std::filesystem::remove(path);
}
BENCHMARK(BM_FwriteExportTableBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FillExportTable(benchmark::State& state) {
    for (auto _ : state) {
        xls::Workbook workbook;
        workbook.create(1);
        xls::fillExport(*workbook.sheet(0), kExportRows);
        benchmark::DoNotOptimize(workbook.sheet(0));
    }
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

/// The console output, then the saves' times as ratios to the references of this run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // A median, when there is one, stands for its repetitions.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            const std::string name = run.run_name.function_name;
            if (median || times_.count(name) == 0 || !medians_[name]) {
                times_[name] = run.GetAdjustedRealTime();
                medians_[name] = median;
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const char* const saves[] = {"BM_SaveExportTable", "BM_FirstSaveOfExportTable"};
        const char* const references[] = {"BM_SafeReplaceOfExportTableBytes",
                                          "BM_FwriteExportTableBytes"};
        std::printf(
            "\nratios of this run (targets: repeat save <= 1.5, first save <= 3 "
            "times the safe replace)\n");
        for (const char* save : saves) {
            for (const char* reference : references) {
                if (times_.count(save) == 0 || times_.count(reference) == 0) continue;
                std::printf("  %-26s / %-33s = %.2f\n", save, reference,
                            times_[save] / times_[reference]);
            }
        }
    }

  private:
    std::map<std::string, double> times_;
    std::map<std::string, bool> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
