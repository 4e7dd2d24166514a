#pragma once

#include <cstddef>
#include <cstdint>

#include "mbus/telegram.h"

namespace mbus {

/// How the CI field says the user data are structured; 0 while nothing was decoded.
enum ReplyKind : std::uint32_t { FIXED = 1, VARIABLE = 2, ERROR = 3 };

/// The 12-byte header of a variable data structure (CI 0x72), stored byte for byte.
struct VariableDataHeader {
    std::uint8_t id[4];            ///< 8 BCD digits, least significant byte first
    std::uint8_t manufacturer[2];  ///< 16-bit manufacturer code, low byte first
    std::uint8_t version;
    std::uint8_t medium;
    std::uint8_t accessNumber;
    std::uint8_t status;
    std::uint8_t signature[2];  ///< low byte first
};

/// The 16 bytes of a fixed data structure (CI 0x73), stored byte for byte.
struct FixedDataBlock {
    std::uint8_t id[4];  ///< 8 BCD digits, least significant byte first
    std::uint8_t accessNumber;
    std::uint8_t status;       ///< bit 7: counters are integers (else BCD); bit 6: stored values
    std::uint8_t mediumUnit1;  ///< bits 0-5 unit of counter 1; bits 6-7 medium bits 0-1
    std::uint8_t mediumUnit2;  ///< bits 0-5 unit of counter 2; bits 6-7 medium bits 2-3
    std::uint8_t counter1[4];  ///< least significant byte first
    std::uint8_t counter2[4];
};

/// One record of a variable data structure, one heap block each (`newDataRecord`). A record with
/// DIF 0x0F or 0x1F uses only `dif`, `data`, `dataSize` and `next`.
struct DataRecord {
    std::uint8_t dif;
    std::uint8_t dife[10];
    std::uint32_t difeCount;  ///< 0 to 10
    std::uint8_t vif;         ///< extension bit included
    std::uint8_t vife[10];
    std::uint32_t vifeCount;  ///< 0 to 10
    char plainUnit[128];      ///< unit text of VIF 0x7C in reading order, zero-terminated
    std::uint8_t data[236];   ///< the data field as received
    std::uint32_t dataSize;   ///< valid bytes in `data`
    DataRecord* next;         ///< null for the last record
};

struct VariableDataBlock {
    VariableDataHeader header;
    DataRecord* records;  ///< head of the list, null when empty; freed by `freeDataRecords`
    std::uint32_t recordCount;
    std::uint8_t moreRecordsFollow;  ///< 1 when a record with DIF 0x1F was met
};

/// One decoded reply. The caller owns it and zero-fills it before `parseReplyData`; afterwards it
/// must call `freeDataRecords(variable.records)`, whatever the results were.
struct ReplyData {
    VariableDataBlock variable;  ///< kind `VARIABLE`
    FixedDataBlock fixed;        ///< kind `FIXED`
    ReplyKind kind;
    std::int32_t errorCode;  ///< application error 0 to 255, kind `ERROR`
};

/// Decodes the user data of `telegram` by its CI field: 0x70 application error, 0x72 variable and
/// 0x73 fixed data structure. Returns 0 on success (an application error reply included), -1 for a
/// null argument, an unknown CI, no data or a variable structure under 12 bytes, -2 when memory for
/// a record ran out (the records read so far stay in the list).
int parseReplyData(const Telegram* telegram, ReplyData* reply);

/// Copies the first 16 data bytes; bytes past the telegram's data read as zero. -1 for null.
int parseFixedData(const Telegram* telegram, FixedDataBlock* fixed);

/// Reads the header and every record. Bytes at or past the end of the data read as zero, so a
/// truncated last record is completed with zeros. -1 for null or fewer than 12 data bytes (no
/// message), -2 when memory ran out.
int parseVariableData(const Telegram* telegram, ReplyData* reply);

/// Which VIFs carry a plain-text unit. The reply's record list (and so its XML document) reads one
/// after VIF 0x7C only and takes 0xFC as an ordinary VIF with extensions; in EN 13757-3 the text
/// also follows VIF 0xFC, after its VIFE chain.
enum class PlainTextVifs { Only7C, Both };

/// Where the parts of one record lie in the telegram's data, as the record reader took them:
/// DIFEs from `dif` + 1 to `vif`, VIFEs from `vif` + 1 to `vifeEnd`, a plain-text unit (its length
/// byte, then the text) from `vifeEnd` to `textEnd`, the LVAR byte from `textEnd` to `data`, and
/// the data field from `data` to `end`. A manufacturer-specific record (DIF 0x0F, 0x1F) has all
/// of them at `dif` + 1 but its data. Positions past the end of the data stand for the zeros that
/// completed a truncated record.
struct RecordLayout {
    std::size_t dif = 0;
    std::size_t vif = 0;
    std::size_t vifeEnd = 0;
    std::size_t textEnd = 0;
    std::size_t data = 0;
    std::size_t end = 0;
};

/// Reads the record whose DIF is at `position` of the telegram's data into `record`, as
/// `parseVariableData` reads each of its records, and returns the position after it (at least
/// `position` + 1; a manufacturer-specific record reaches the end of the data). The record's
/// counts, VIF and plain-text unit start afresh; `dife`, `vife` and `data` past their counts and
/// `next` keep what they held. `layout`, when given, receives where the record's parts lie.
std::size_t readDataRecord(const Telegram& telegram, std::size_t position, DataRecord& record,
                           PlainTextVifs plainText = PlainTextVifs::Only7C,
                           RecordLayout* layout = nullptr);

/// The data field length set by the low four bits of a DIF (0 for variable length, 0xD).
std::uint32_t dataFieldLength(std::uint8_t dif);

/// A zero-filled heap record, or null when memory ran out.
DataRecord* newDataRecord();

/// Links `record` at the tail of `reply->variable.records`; nothing when either is null.
void appendDataRecord(ReplyData* reply, DataRecord* record);

/// Frees `first` and every record after it; null does nothing.
void freeDataRecords(DataRecord* first);

}  // namespace mbus
