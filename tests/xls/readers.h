/*
 * Describes a workbook in memory as JSON and has a Python script compare a saved file with it.
 * Cell texts and sheet names go from UTF-16 to UTF-8 and then through JSON quoting. The check puts
 * the stream and the expected JSON into a scratch folder, runs the script through a shell and
 * turns its exit status into a gtest result that carries the output on failure.
 */
#pragma once

// Reading saved workbooks back with independent readers (check_workbook.py): the compound
// file by hand and with python3-olefile, the cells with python3-xlrd and, when asked and
// installed, LibreOffice headless.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "xls/workbook.h"

namespace xls::testing {

// Expects well-formed UTF-16, since a high surrogate is joined with whatever unit follows it. For
// D83D DE00 that gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as f0 9f 98 80.
inline std::string utf8(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size()) {
            u = 0x10000 + ((u - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        // The lead byte's high bits give the sequence length and each later byte carries six bits:
        // U+8868 becomes e8 a1 a8.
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

inline std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Bytes from 0x80 up pass through unchanged as UTF-8. The cast below matters where char is
        // signed: such bytes would be negative and be taken for control characters.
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
inline std::string describe(Workbook& workbook) {
    std::string json = "{\"sheets\": [";
    for (int s = 0; s < workbook.sheetCount(); ++s) {
        const Worksheet& sheet = *workbook.sheet(s);
        json += s ? ", " : "";
        json += "{\"name\": " + jsonString(utf8(workbook.sheetName(s))) +
                ", \"rows\": " + std::to_string(sheet.rowCount()) +
                ", \"cols\": " + std::to_string(sheet.columnCount()) + ", \"cells\": [";
        // Kept across the rows of a sheet and cleared only by a written cell, so skipped empty
        // cells leave no stray comma.
        bool first = true;
        for (int r = 0; r < sheet.rowCount(); ++r) {
            for (int c = 0; c < sheet.columnCount(); ++c) {
                // `cellAt` is dereferenced unchecked, so it has to give a cell for each position
                // within the row and column counts.
                const Cell& cell = *sheet.cellAt(r, c);
                if (cell.kind() == CellKind::Empty) continue;
                json += first ? "" : ", ";
                first = false;
                // Appended, not `"[" + std::string`: GCC 12 at -O3 reports a false -Wrestrict in
                // that operator+.
                json.append("[")
                    .append(std::to_string(r))
                    .append(", ")
                    .append(std::to_string(c))
                    .append(", ");
                // A cell becomes [row, column, value] with positions from 0, such as [0, 2, "x"];
                // any kind other than text is written as its integer value.
                json += cell.kind() == CellKind::Text ? jsonString(utf8(cell.text()))
                                                      : std::to_string(cell.intValue());
                json += "]";
            }
        }
        json += "]}";
    }
    return json + "]}";
}

/// Runs the checker on the saved file `book`, whose "Workbook" stream must hold exactly
/// `stream`, against `expected` (the checker's JSON; empty to check the compound file only).
inline ::testing::AssertionResult readBack(const std::string& book,
                                           const std::vector<uint8_t>& stream,
                                           const std::string& expected, bool withLibreOffice) {
    namespace fs = std::filesystem;
    // The process id keeps test programs running side by side apart, and the counter separates
    // calls within one process, even from several threads.
    static std::atomic<int> counter = 0;
    const fs::path scratch =
        fs::temp_directory_path() /
        ("xls-readers-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(scratch);
    const std::string streamPath = (scratch / "stream.bin").string();
    const std::string expectedPath = (scratch / "expected.json").string();
    // Both output streams are temporaries that close at the end of their statement, so the files
    // are complete before the script reads them.
    std::ofstream(streamPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()),
               static_cast<std::streamsize>(stream.size()));
    // An empty expectation is written as null, so the file is valid JSON either way.
    std::ofstream(expectedPath, std::ios::binary) << (expected.empty() ? "null" : expected);

    const char* source = std::getenv("DUVARO_SOURCE_DIR");
    if (source == nullptr) return ::testing::AssertionFailure() << "DUVARO_SOURCE_DIR is not set";
    // Joining stderr to stdout brings Python's own error messages into the failure text too.
    const std::string command = "/usr/bin/python3 '" + std::string(source) +
                                "/tests/xls/check_workbook.py' '" + book + "' '" + streamPath +
                                "' '" + expectedPath + "'" + (withLibreOffice ? " --soffice" : "") +
                                " 2>&1";
    std::string output;
    // Stays -1 when popen fails, so a script that could not be started counts as a failure.
    int status = -1;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        // Reads until the script closes its output; calling pclose earlier could cut it off while
        // it still writes.
        while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        status = pclose(pipe);
    }
    // The output is already in memory, so the folder can go before the verdict, whether the check
    // passed or not.
    fs::remove_all(scratch);
    if (status != 0) return ::testing::AssertionFailure() << book << ":\n" << output;
    return ::testing::AssertionSuccess();
}

}  // namespace xls::testing
