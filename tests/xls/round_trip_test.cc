// Saved workbooks read back by independent readers: the compound file by hand and with
// python3-olefile, the cells with python3-xlrd and, where asked, LibreOffice headless.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/xls/workbook_patterns.h"
#include "xls/workbook.h"

namespace xls {
namespace {

namespace fs = std::filesystem;

std::string utf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size()) {
            u = 0x10000 + ((u - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | u >> 6);
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += static_cast<char>(0xE0 | u >> 12);
            out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | u >> 18);
            out += static_cast<char>(0x80 | (u >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

/// The cells of every sheet as the checker's JSON: every cell that is not empty.
std::string describe(Workbook& workbook) {
    std::string json = "{\"sheets\": [";
    for (int s = 0; s < workbook.sheetCount(); ++s) {
        const Worksheet& sheet = *workbook.sheet(s);
        json += s ? ", " : "";
        json += "{\"name\": \"Sheet" + std::to_string(s + 1) +
                "\", \"rows\": " + std::to_string(sheet.rowCount()) +
                ", \"cols\": " + std::to_string(sheet.columnCount()) + ", \"cells\": [";
        bool first = true;
        for (int r = 0; r < sheet.rowCount(); ++r) {
            for (int c = 0; c < sheet.columnCount(); ++c) {
                const Cell& cell = *sheet.cellAt(r, c);
                if (cell.kind() == CellKind::Empty) continue;
                json += first ? "" : ", ";
                first = false;
                json += "[" + std::to_string(r) + ", " + std::to_string(c) + ", ";
                json += cell.kind() == CellKind::Text ? jsonString(utf8(cell.text()))
                                                      : std::to_string(cell.intValue());
                json += "]";
            }
        }
        json += "]}";
    }
    return json + "]}";
}

class RoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() /
            ("xls-round-trip-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        workbook_.create(1);
    }
    void TearDown() override { fs::remove_all(folder_); }

    /// Saves the workbook, then runs the checker on the file against `expected` (JSON).
    void saveAndCheck(const std::string& expected, bool withLibreOffice) {
        const std::string book = (folder_ / "book.xls").string();
        const std::string stream = (folder_ / "stream.bin").string();
        const std::string description = (folder_ / "expected.json").string();
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(workbook_.buildStream(bytes));
        std::ofstream(stream, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        std::ofstream(description, std::ios::binary) << expected;
        ASSERT_TRUE(workbook_.saveAs(book));

        const char* source = std::getenv("DUVARO_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        const std::string command = "/usr/bin/python3 '" + std::string(source) +
                                    "/tests/xls/check_workbook.py' '" + book + "' '" + stream +
                                    "' '" + description + "'" +
                                    (withLibreOffice ? " --soffice" : "") + " 2>&1";
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[4096];
        while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0) << output;
    }

    fs::path folder_;
    Workbook workbook_;
};

TEST_F(RoundTrip, UntouchedWorkbook) { saveAndCheck(describe(workbook_), false); }

TEST_F(RoundTrip, MixedCellsOpenEverywhere) {
    Worksheet& sheet = *workbook_.sheet(0);
    const std::u16string texts[] = {u"id", u"计量数据", u"say \"hi\", then\nleave",
                                    u"\U0001F600 wide", u"Float"};
    for (int c = 0; c < 5; ++c) sheet.cell(0, c)->setText(texts[c]);
    const int32_t integers[] = {-1,        0,          1,          -536870912,     536870911,
                                536870912, -536870913, 2147483647, -2147483647 - 1};
    for (int c = 0; c < 9; ++c) sheet.cell(1, c)->setInteger(integers[c]);
    sheet.cell(2, 3)->setText(u"Float");                      // shared with row 0
    sheet.cell(3, 0)->setText(std::u16string(40000, u'长'));  // cut to 32767, several CONTINUEs
    sheet.cell(3, 1)->setInteger(5);
    sheet.cell(4, 8)->setText(u"last");
    saveAndCheck(describe(workbook_), true);
}

TEST_F(RoundTrip, ThreeSheets) {
    workbook_.create(3);
    workbook_.sheet(0)->cell(0, 0)->setText(u"first");
    workbook_.sheet(2)->cell(40, 2)->setInteger(3);
    workbook_.sheet(2)->cell(40, 1)->setText(u"first");
    saveAndCheck(describe(workbook_), true);
}

TEST_F(RoundTrip, ManyStringsOverManyContinues) {
    Worksheet& sheet = *workbook_.sheet(0);
    for (int r = 0; r < 2000; ++r) {
        sheet.cell(r, 0)->setText(u"text number " + std::u16string(r % 50, u'x') + u"!" +
                                  std::u16string(1, static_cast<char16_t>(u'a' + r % 26)) + u"_" +
                                  toU16(r));
        sheet.cell(r, 1)->setInteger(r);
        sheet.cell(r, 2)->setInteger(-r);
    }
    saveAndCheck(describe(workbook_), false);
}

TEST_F(RoundTrip, ExportLayoutWithAllRows) {
    fillExport(*workbook_.sheet(0), 65535);
    saveAndCheck("{\"pattern\": \"export\", \"points\": 65535}", true);
}

TEST_F(RoundTrip, GridThatNeedsDifat) {
    fillGrid(*workbook_.sheet(0), 4000, 256);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(workbook_.buildStream(bytes));
    ASSERT_GT(bytes.size(), 13842u * 512) << "small enough to do without DIFAT";
    saveAndCheck("{\"pattern\": \"grid\", \"rows\": 4000, \"cols\": 256}", true);
}

}  // namespace
}  // namespace xls
