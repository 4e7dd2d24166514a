// The LibreOffice check of check_workbook.py with a converter that dies while it starts, as
// LibreOffice did on a fresh machine (WrappedTargetRuntimeException, signal 6): a death
// before anything is written is no fault of the workbook and is run again, a bounded number
// of times; what a converter wrote is still checked.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/xls/readers.h"
#include "xls/workbook.h"

namespace xls {
namespace {

namespace fs = std::filesystem;

// The first soffice on the PATH, empty when there is none.
std::string realSoffice() {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const fs::path candidate = fs::path(folders.substr(start, end - start)) / "soffice";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

// Puts `value` in place of each `mark` in `text`.
std::string filled(std::string text, const std::string& mark, const std::string& value) {
    for (std::size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
    return text;
}

// A soffice that counts its runs in COUNTER; its first DEATHS runs abort before they write
// anything (after writing a wrong CSV first when WRITE is 1), the others run the real one.
constexpr const char* kFakeSoffice = R"(#!/bin/sh
ulimit -c 0
n=$(( $(cat 'COUNTER' 2>/dev/null || echo 0) + 1 ))
echo $n > 'COUNTER'
if [ $n -le DEATHS ]; then
    if [ WRITE = 1 ]; then
        out=; book=
        while [ $# -gt 0 ]; do
            [ "$1" = --outdir ] && { shift; out=$1; }
            book=$1; shift
        done
        echo 'not,the,cells' > "$out/$(basename "$book" .xls)-Sheet1.csv"
    fi
    echo 'com.sun.star.lang.WrappedTargetRuntimeException' >&2
    kill -ABRT $$
fi
exec 'REAL' "$@"
)";

void writeFakeSoffice(const fs::path& folder, const fs::path& counter, int deaths, bool writeFirst,
                      const std::string& real) {
    std::string script = filled(kFakeSoffice, "COUNTER", counter.string());
    script = filled(script, "DEATHS", std::to_string(deaths));
    script = filled(script, "WRITE", writeFirst ? "1" : "0");
    std::ofstream(folder / "soffice") << filled(script, "REAL", real);
    fs::permissions(folder / "soffice", fs::perms::owner_all);
}

TEST(LibreOfficeCheck, AConverterThatDiesBeforeWritingIsRunAgainAndWhatItWroteIsChecked) {
    const std::string real = realSoffice();
    if (real.empty()) GTEST_SKIP() << "LibreOffice is not installed";
    struct Case {
        const char* what;
        int deaths;
        bool writeFirst;
        bool passes;
        int runs;
        const char* says;
    } cases[] = {
        {"dies once while it starts", 1, false, true, 2, ""},
        {"dies every time", 9, false, false, 3,
         "soffice: died before it wrote anything, 3 times (signal 6: "
         "com.sun.star.lang.WrappedTargetRuntimeException; signal 6"},
        {"writes a wrong sheet, then dies", 1, true, false, 1, "soffice: Sheet1 row 0 is"},
    };
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder =
            fs::temp_directory_path() / ("xls-converter-retry-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        writeFakeSoffice(folder, folder / "runs", c.deaths, c.writeFirst, real);

        Workbook workbook;
        workbook.create(1);
        workbook.sheet(0)->cell(0, 0)->setText(u"Energy");
        workbook.sheet(0)->cell(1, 0)->setInteger(12345);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(workbook.buildStream(bytes));
        const std::string book = (folder / "book.xls").string();
        ASSERT_TRUE(workbook.saveAs(book));
        ::setenv("PATH", (folder.string() + ":" + path).c_str(), 1);
        const ::testing::AssertionResult checked =
            testing::readBack(book, bytes, testing::describe(workbook), true);
        ::setenv("PATH", path.c_str(), 1);

        EXPECT_EQ(static_cast<bool>(checked), c.passes) << checked.message();
        EXPECT_NE(std::string(checked.message()).find(c.says), std::string::npos)
            << checked.message();
        std::ifstream runs(folder / "runs");
        int counted = 0;
        runs >> counted;
        EXPECT_EQ(counted, c.runs);
        fs::remove_all(folder);
    }
}

}  // namespace
}  // namespace xls
