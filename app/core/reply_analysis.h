#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "meaning/reply_table.h"
#include "scan/frame_buffer.h"

namespace app {

/// The last reply that a scan received, kept for the reply analysis ("报文分析").
struct ReceivedReply {
    /// As received, noise before the frame dropped: a whole frame, or one cut short, a lone
    /// 0xE5, or bytes that start no frame at all.
    std::vector<unsigned char> bytes;
    /// How the scan that received it ended.
    scan::ScanStatus status = scan::ScanStatus::Success;
    std::chrono::system_clock::time_point time;
};

/// What the reply analysis shows of one reply.
struct ReplyAnalysis {
    /// When the reply came, its size, how its scan ended and whether its records could be read.
    std::u16string summary;
    /// The frame byte by byte (`meaning::explainFrame`), for any bytes at all.
    std::string explanation;
    /// One row per record (`meaning::recordCells`, UTF-8), with the point names that the result
    /// list gives the records; none when the records cannot be read.
    std::vector<meaning::RecordCells> records;
};

/// The Chinese headings of the record columns, in the order of `meaning::RecordCells`.
const std::array<std::u16string, meaning::kRecordColumns>& recordHeadings();

/// The point names that the result list gives the records of the reply `bytes`, by record
/// number: its XML document read back with the list's unit rule. None for a reply that gives
/// no document. A telegram that failed only its verification (a wrong checksum) is read all the
/// same, so a refused reply can still be looked into.
std::vector<std::string> pointNamesOfReply(const std::vector<unsigned char>& bytes);

/// Explains `reply` for the analysis window. The records are read from a long frame even when
/// it failed its verification; the summary says how the scan judged it.
ReplyAnalysis analyseReply(const ReceivedReply& reply);

/// The heading line and then the rows of `records` at `rows` (in the order given; indexes past
/// the end are passed over), each a line of tab-separated cells, for pasting into a spreadsheet
/// or a message. The cells hold no tab or line break (`meaning::recordCells` shows meter texts
/// through `text::printableUtf8`).
std::u16string recordRowsText(const std::vector<meaning::RecordCells>& records,
                              const std::vector<std::size_t>& rows);

}  // namespace app
