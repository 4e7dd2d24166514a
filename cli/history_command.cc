/*
 * Exports stored meter readings as a text table, JSON, CSV or a workbook. The command line is
 * parsed into a HistoryOptions, the database is opened read-only and queried once, and the
 * resulting list of meters goes to one writer. The text writers build their whole output in memory
 * before it is printed. The table and workbook writers share the column layout of
 * history::tabulate, while JSON and CSV walk the readings themselves. A workbook is written only
 * after sheetProblem has found that every meter fits its sheet.
 */
#include "cli/history_command.h"

#include <sqlite3.h>

#include <cstdio>

#include "app/core/reading_report.h"
#include "cli/exit_status.h"
#include "cli/meter_selection.h"
#include "cli/option_table.h"
#include "cli/text_table.h"
#include "history/history_database.h"
#include "history/history_query.h"
#include "meaning/reply_table.h"
#include "publish/payloads.h"
#include "text/ansi_text.h"
#include "text/json_writer.h"
#include "text/utf8_text.h"
#include "xls/workbook.h"

namespace cli {
namespace {

// The first rows of a sheet: the meter, then the column headings.
constexpr int kMeterRow = 0;
constexpr int kHeadingRow = 1;
// Rows count from 0, so row 1 of the help text is 0 here. This value is also the number of rows
// above the readings, which sheetProblem counts against a sheet's capacity.
constexpr int kFirstReadingRow = 2;

constexpr const char* kSummary =
    "Writes what the history FILE holds: one sheet per meter with --xls (the meter in row 1,\n"
    "headings in row 2, one row per reading and one column per record), or with --format to\n"
    "standard output (csv: one line per record value).\n";

constexpr const char* kFooter =
    "TIME is in UTC: 2026-12-22, 2026-12-22T07:45 or 2026-12-22T07:45:00; both ends are\n"
    "included.\n";

enum class Output { Table, Json, Csv, Xls };

// The parsers made by historyTable write into this object by reference, so it must stay in place
// as long as the table is used.
struct HistoryOptions {
    std::string db;
    history::HistoryFilter filter;
    std::string xlsPath;
    // Empty until --xls or --format is parsed, which is how readHistoryOptions notices that
    // neither was given.
    std::optional<Output> output;
};

std::string meterLine(const app::MeterIdentity& meter) {
    std::string text = meter.secondaryAddress + "  " + meter.id + "  " + meter.manufacturer +
                       "  version " + std::to_string(meter.version) + "  " + meter.medium;
    // Tests for presence, not for a nonzero value: primary address 0 is printed too.
    if (meter.primaryAddress) text += "  primary " + std::to_string(*meter.primaryAddress);
    return text;
}

// Writes one block per meter, a heading line and a grid, with an empty line between blocks; no
// meters give an empty text.
std::string formatTable(const std::vector<history::MeterHistory>& meters) {
    std::string out;
    for (const history::MeterHistory& meter : meters) {
        if (!out.empty()) out += '\n';
        out += text::printableUtf8(meterLine(meter.meter)) + "\n";
        const history::HistoryTable table = history::tabulate(meter);
        std::vector<std::vector<std::string>> grid;
        std::vector<std::string> heading = {"Time (UTC)", "Outcome"};
        for (const auto& column : table.columns) heading.push_back(column.heading);
        grid.push_back(heading);
        for (const auto& row : table.rows) {
            // Time and outcome fill the two fixed columns, so value i lands under heading i + 2,
            // as long as tabulate gives each row its values in column order.
            std::vector<std::string> cells = {row.time, row.outcome};
            cells.insert(cells.end(), row.values.begin(), row.values.end());
            grid.push_back(cells);
        }
        // The qualified name reaches the grid formatter declared in cli itself; a plain
        // formatTable would find only the function it stands in, which takes meters.
        out += cli::formatTable(grid);
    }
    return out;
}

// Nests the readings inside their meter, so the meter's members appear once. With no meters the
// result is an empty array, still a valid document.
std::string formatJson(const std::vector<history::MeterHistory>& meters) {
    text::JsonWriter json;
    json.beginArray();
    for (const history::MeterHistory& meter : meters) {
        json.beginObject();
        publish::writeMeterMembers(json, meter.meter);
        json.key("readings").beginArray();
        for (const app::Reading& reading : meter.readings) {
            json.beginObject()
                .key("time")
                .string(app::utcTimeText(reading.time))
                .key("outcome")
                .string(mbus::outcomeName(reading.outcome))
                .key("telegrams")
                .integer(reading.telegramCount);
            publish::writeRecordsMember(json, reading.records, app::recordMeanings(reading));
            json.endObject();
        }
        json.endArray().endObject();
    }
    json.endArray();
    return json.text() + "\n";
}

// Flattens the history: each line repeats its meter, time and outcome and can be read on its own.
// No meters leave just the heading line.
std::string formatCsv(const std::vector<history::MeterHistory>& meters) {
    std::string out = std::string("secondary,id,time,outcome,record,name,value,unit,function,") +
                      meaning::kMeaningCsvColumns + "\n";
    for (const history::MeterHistory& meter : meters) {
        for (const app::Reading& reading : meter.readings) {
            // Ends with a comma, so whatever follows begins at the record column. The 12 commas
            // below then make 13 empty fields: five for record to function and eight for the
            // meaning columns.
            const std::string start = app::csvField(meter.meter.secondaryAddress) + "," +
                                      app::csvField(meter.meter.id) + "," +
                                      app::utcTimeText(reading.time) + "," +
                                      std::string(mbus::outcomeName(reading.outcome)) + ",";
            // A reading without records still shows its outcome, its record columns empty.
            if (reading.records.empty()) out += start + std::string(12, ',') + "\n";
            const app::RecordMeanings meanings = app::recordMeanings(reading);
            for (std::size_t i = 0; i < reading.records.size(); ++i) {
                const app::RecordValue& record = reading.records[i];
                out += start + std::to_string(record.recordId) + "," + app::csvField(record.name) +
                       "," + app::csvField(record.value) + "," + app::csvField(record.unit) + "," +
                       app::csvField(record.function);
                const meaning::MeaningTexts texts =
                    meanings[i] ? meaning::meaningTexts(*meanings[i]) : meaning::MeaningTexts{};
                for (const std::string& text : texts) out += "," + app::csvField(text);
                out += "\n";
            }
        }
    }
    return out;
}

void setCell(xls::Worksheet& sheet, int row, int column, const std::string& text) {
    xls::Cell* cell = sheet.cell(row, column);
    if (cell == nullptr) return;
    // Whole numbers that fit become numbers a spreadsheet can chart; the rest stay text.
    const std::optional<double> number = app::numericValue(text);
    // The cast round trip lets 42 through and stops 42.5. The search for a point or an exponent
    // keeps 42.0 and 4e1 as text, because as integers they would lose the way they were written.
    if (number && *number == static_cast<double>(static_cast<std::int32_t>(*number)) &&
        text.find_first_of(".eE") == std::string::npos) {
        cell->setInteger(static_cast<std::int32_t>(*number));
    } else {
        cell->setText(text::ansiToUtf16(text));
    }
}

// A sheet that would be cut is refused whole: a history export that silently drops readings
// would look complete.
std::string sheetProblem(const std::vector<history::MeterHistory>& meters) {
    // Reports the first meter that does not fit; an empty result means writeWorkbook may run.
    for (const history::MeterHistory& meter : meters) {
        const history::HistoryTable table = history::tabulate(meter);
        // The two rows above the readings count against the limit, so a sheet of N rows takes N -
        // 2 readings, and exactly that many still pass.
        if (kFirstReadingRow + table.rows.size() > xls::Worksheet::kMaxRows)
            return meter.meter.secondaryAddress + " has " + std::to_string(table.rows.size()) +
                   " readings, more than a sheet holds (" +
                   std::to_string(xls::Worksheet::kMaxRows - kFirstReadingRow) +
                   "); narrow the export with --from and --to";
        // The 2 stands for the time and outcome columns; writeWorkbook shifts the record columns
        // by the same amount.
        if (2 + table.columns.size() > xls::Worksheet::kMaxColumns)
            return meter.meter.secondaryAddress + " has " + std::to_string(table.columns.size()) +
                   " record columns, more than a sheet holds; narrow the export with --from and "
                   "--to";
    }
    return {};
}

// A sheet is named after its meter, as read-bus names them: its secondary address, or
// "primary N" for one filed under the primary address it was asked at ("primary-5"). The
// history files each meter under one key, so no name is refused as taken.
std::u16string sheetName(const app::MeterIdentity& meter) {
    const std::string name = meter.secondaryAddress.size() != 16 && meter.primaryAddress
                                 ? "primary " + std::to_string(*meter.primaryAddress)
                                 : meter.secondaryAddress;
    return text::ansiToUtf16(name);
}

// False with the reason in `error` when the file cannot be written.
bool writeWorkbook(const std::vector<history::MeterHistory>& meters, const std::string& path,
                   std::string& error) {
    // Fills one sheet per meter, in the order of the list. sheetProblem must have returned empty
    // for the same meters: the time and outcome cells are used without a null check.
    xls::Workbook workbook;
    // At least one sheet is made, so a filter that matches nothing yields a workbook with one
    // blank sheet.
    workbook.create(static_cast<int>(std::max<std::size_t>(meters.size(), 1)));
    for (std::size_t index = 0; index < meters.size(); ++index) {
        xls::Worksheet& sheet = *workbook.sheet(static_cast<int>(index));
        const app::MeterIdentity& meter = meters[index].meter;
        workbook.setSheetName(static_cast<int>(index), sheetName(meter));
        const std::string header[] = {meter.secondaryAddress, meter.id, meter.manufacturer,
                                      meter.medium};
        for (int column = 0; column < 4; ++column) {
            if (xls::Cell* cell = sheet.cell(kMeterRow, column))
                cell->setText(text::ansiToUtf16(header[column]));
        }
        const history::HistoryTable table = history::tabulate(meters[index]);
        sheet.cell(kHeadingRow, 0)->setText(u"Time (UTC)");
        sheet.cell(kHeadingRow, 1)->setText(u"Outcome");
        for (std::size_t column = 0; column < table.columns.size(); ++column) {
            if (xls::Cell* cell = sheet.cell(kHeadingRow, static_cast<int>(column) + 2))
                cell->setText(text::ansiToUtf16(table.columns[column].heading));
        }
        int row = kFirstReadingRow;
        for (const auto& reading : table.rows) {
            sheet.cell(row, 0)->setText(text::ansiToUtf16(reading.time));
            sheet.cell(row, 1)->setText(text::ansiToUtf16(reading.outcome));
            for (std::size_t column = 0; column < reading.values.size(); ++column) {
                // An empty value leaves its cell unset instead of storing an empty text in it.
                if (!reading.values[column].empty())
                    setCell(sheet, row, static_cast<int>(column) + 2, reading.values[column]);
            }
            ++row;
        }
    }
    if (workbook.saveAs(path)) return true;
    // The reason is never left empty, since the caller prints it after the path.
    error = workbook.fileError().empty() ? "the workbook could not be built" : workbook.fileError();
    return false;
}

// Makes the row for one end of the time range. The parser holds a reference to that end, which
// belongs to the options and must outlive the row.
OptionRow timeOption(const char* name, std::optional<std::chrono::system_clock::time_point>& end,
                     std::string help) {
    return {name, "TIME",
            [&end](const std::string& text) {
                std::chrono::system_clock::time_point time;
                // Parsed into a local first, so a bad text leaves the end as it was.
                if (!app::parseUtcTime(text, time)) return "not a time: " + text;
                end = time;
                return std::string();
            },
            std::move(help)};
}

// Builds the rows for the command. Both output rows carry the same group name and record their
// choice in options.output, so later code looks at one field to pick the writer.
OptionTable historyTable(HistoryOptions& options) {
    OptionRow db = textOption("--db", "FILE", options.db, "the history a poll wrote");
    db.required = true;
    OptionRow xls = textOption("--xls", "FILE", options.xlsPath, "the workbook to write");
    xls.group = "output";
    // Copied before parse is replaced: the new parser notes the choice of output and still needs
    // the old one to store the path.
    const ValueParser takeXls = xls.parse;
    xls.parse = [takeXls, &options](const std::string& text) {
        options.output = Output::Xls;
        return takeXls(text);
    };
    OptionRow format{"--format", "table|json|csv",
                     [&options](const std::string& text) {
                         if (text == "table") {
                             options.output = Output::Table;
                         } else if (text == "json") {
                             options.output = Output::Json;
                         } else if (text == "csv") {
                             options.output = Output::Csv;
                         } else {
                             return "unknown format " + text;
                         }
                         return std::string();
                     },
                     "writes to standard output instead"};
    format.group = "output";
    OptionTable table("history", kSummary, kFooter);
    table.add(db)
        .add({"--id", "NUMBER",
              [&options](const std::string& text) {
                  // A filter that can match nothing would print an empty history as a success.
                  if (parseMeterSelection(text, options.filter.meter)) return std::string();
                  return meterSelectionProblem(text);
              },
              "only this meter: 8 digits (or 7 without the leading zero) or a 16-character "
              "secondary address"})
        .add(timeOption("--from", options.filter.from, "only readings from TIME on"))
        .add(timeOption("--to", options.filter.to, "only readings up to TIME (not before --from)"))
        .add(xls)
        .add(format);
    return table;
}

// Reads the command line into `options`: true to go on, else false with the exit status.
bool readHistoryOptions(int argc, char** argv, HistoryOptions& options, int& status) {
    const OptionTable table = historyTable(options);
    if (!readCommandLine(table, argc, argv, status)) return false;
    // Checked after the table: "--xls or --format is required" would not say what each does.
    if (!options.output) {
        status = table.usageError("give --xls FILE or --format table|json|csv");
        return false;
    }
    const auto& from = options.filter.from;
    const auto& to = options.filter.to;
    // Compared only when both ends are given. Equal times pass: both ends are included, so --from
    // and --to at 07:45 still select a reading taken at 07:45.
    if (from && to && *from > *to) {
        status = table.usageError("--from " + app::utcTimeText(*from) + " is after --to " +
                                  app::utcTimeText(*to) + ": no time lies between them");
        return false;
    }
    return true;
}

}  // namespace

int runHistoryCommand(int argc, char** argv) {
    HistoryOptions options;
    if (int status = 0; !readHistoryOptions(argc, argv, options, status)) return status;
    // An export never makes or changes a history: a mistyped name is an error, not an empty
    // file, and a history on a read-only disk is read as it is.
    history::HistoryDatabase database;
    std::string error;
    std::vector<history::MeterHistory> meters;
    // The query runs only if the file was opened; either failure leaves its reason in error and
    // ends with the same status.
    if (!database.openReadOnly(options.db, error) ||
        !history::queryHistory(database.handle(), options.filter, meters, error)) {
        std::fprintf(stderr, "duvaro-cli history: %s\n", error.c_str());
        return kExitNoInput;
    }
    if (*options.output == Output::Xls) {
        // Checked before anything is written, so a refused export leaves an existing workbook at
        // that path untouched.
        if (const std::string problem = sheetProblem(meters); !problem.empty()) {
            std::fprintf(stderr, "duvaro-cli history: %s\n", problem.c_str());
            return kExitDataError;
        }
        std::string error;
        if (writeWorkbook(meters, options.xlsPath, error)) return 0;
        std::fprintf(stderr, "duvaro-cli history: cannot write the workbook %s: %s\n",
                     options.xlsPath.c_str(), error.c_str());
        return kExitCannotCreate;
    }
    const std::string text = *options.output == Output::Table  ? formatTable(meters)
                             : *options.output == Output::Json ? formatJson(meters)
                                                               : formatCsv(meters);
    // The length is passed, so the text needs no terminator. The result of the write is not looked
    // at here; main checks standard output after the command returns.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitSuccess;
}

}  // namespace cli
