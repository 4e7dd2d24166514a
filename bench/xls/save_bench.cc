// Saving speed and memory of the workbook writer: the export table at the sheet's row limit
// against a single fwrite of the same number of bytes, and the full 65536 x 256 grid.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "tests/xls/workbook_patterns.h"
#include "xls/workbook.h"

namespace {

std::string outputPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // reported in KiB
}

uint64_t fileSize(const std::string& path) { return std::filesystem::file_size(path); }

void BM_SaveExportTable(benchmark::State& state) {
    xls::Workbook workbook;
    workbook.create(1);
    xls::fillExport(*workbook.sheet(0), 65535);
    const std::string path = outputPath("duvaro-bench-export.xls");
    for (auto _ : state) {
        if (!workbook.saveAs(path)) state.SkipWithError("save failed");
    }
    workbook.close();
    state.counters["bytes"] = static_cast<double>(fileSize(path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileSize(path)));
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveExportTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// A workbook's first save, which finds no memory of an earlier one to reuse.
void BM_FirstSaveOfExportTable(benchmark::State& state) {
    const std::string path = outputPath("duvaro-bench-first.xls");
    for (auto _ : state) {
        state.PauseTiming();
        auto workbook = std::make_unique<xls::Workbook>();
        workbook->create(1);
        xls::fillExport(*workbook->sheet(0), 65535);
        state.ResumeTiming();
        if (!workbook->saveAs(path)) state.SkipWithError("save failed");
        state.PauseTiming();
        workbook.reset();
        state.ResumeTiming();
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_FirstSaveOfExportTable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The yardstick: the same number of bytes as the saved export table, in one fwrite.
void BM_FwriteExportTableBytes(benchmark::State& state) {
    xls::Workbook workbook;
    workbook.create(1);
    xls::fillExport(*workbook.sheet(0), 65535);
    const std::string path = outputPath("duvaro-bench-fwrite.bin");
    workbook.saveAs(path);
    workbook.close();
    const std::vector<char> bytes(fileSize(path), 'x');
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            state.SkipWithError("write failed");
        }
        if (file != nullptr) std::fclose(file);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    std::filesystem::remove(path);
}
BENCHMARK(BM_FwriteExportTableBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FillExportTable(benchmark::State& state) {
    for (auto _ : state) {
        xls::Workbook workbook;
        workbook.create(1);
        xls::fillExport(*workbook.sheet(0), 65535);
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
    state.counters["bytes"] = static_cast<double>(fileSize(path));
    state.counters["peak_rss_MiB"] = peakResidentMiB();
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveFullEmptyGrid)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
