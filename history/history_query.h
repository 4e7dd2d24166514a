#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/reading/reading.h"

struct sqlite3;

namespace history {

/// Which part of the history an export takes.
struct HistoryFilter {
    /// Eight digits (every meter with that identification) or a 16-character secondary
    /// address; empty for every meter.
    std::string meter;
    std::optional<std::chrono::system_clock::time_point> from;  ///< inclusive
    std::optional<std::chrono::system_clock::time_point> to;    ///< inclusive
};

/// One meter with its readings in time order; the readings carry their records and telegrams
/// (which tell what the records mean) but not their XML documents, which an export does not
/// show.
struct MeterHistory {
    app::MeterIdentity meter;
    std::vector<app::Reading> readings;
};

/// The meters that have readings within the filter, in the order they were first stored, each
/// with those readings. False with the database's message in `error`.
bool queryHistory(sqlite3* db, const HistoryFilter& filter, std::vector<MeterHistory>& meters,
                  std::string& error);

/// A meter's history as a grid: one column per record (told apart by record number, name and
/// unit, so a meter that changed its layout gets new columns), one row per reading.
struct HistoryTable {
    struct Column {
        int recordId = 0;
        std::string name;
        std::string unit;
        /// "Energy (kWh)", or the name alone without a unit; " #id" is added when two
        /// columns would otherwise have the same heading.
        std::string heading;
    };
    std::vector<Column> columns;
    /// Per reading: its time text, its outcome name and one value text per column (empty where
    /// the reading has no such record).
    struct Row {
        std::string time;
        std::string outcome;
        std::vector<std::string> values;
    };
    std::vector<Row> rows;
};

HistoryTable tabulate(const MeterHistory& history);

}  // namespace history
