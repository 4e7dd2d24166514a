#include "mbus/reply_data.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "mbus/frame_bytes.h"

namespace mbus {
namespace {

using mbus::frame::kCiApplicationError;
using mbus::frame::kCiFixedData;
using mbus::frame::kCiVariableData;

constexpr std::uint8_t kDifManufacturerSpecific = 0x0F;
constexpr std::uint8_t kDifMoreRecordsFollow = 0x1F;
constexpr std::uint8_t kVifPlainText = 0x7C;
constexpr std::uint8_t kVifPlainTextExtended = 0xFC;
constexpr std::uint8_t kExtensionBit = 0x80;
constexpr std::uint32_t kMaximumExtensions = 10;
constexpr std::uint32_t kHeaderSize = 12;

/// Reads the telegram's user data so that every position at or past their end yields 0.
class DataReader {
  public:
    explicit DataReader(const Telegram& telegram)
        : data_(telegram.data),
          size_(telegram.dataSize < sizeof telegram.data ? telegram.dataSize
                                                         : sizeof telegram.data) {}

    std::size_t size() const { return size_; }
    std::uint8_t at(std::size_t position) const { return position < size_ ? data_[position] : 0; }

    /// Copies `count` bytes from `position` on into `destination`, zeros past the end.
    void copy(std::size_t position, std::size_t count, std::uint8_t* destination) const {
        const std::size_t present = position < size_ ? std::min(count, size_ - position) : 0;
        if (present > 0) std::memcpy(destination, data_ + position, present);
        std::memset(destination + present, 0, count - present);
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// The LVAR byte of a variable-length field gives its size; reserved codes give none.
bool variableLength(std::uint8_t lvar, std::uint32_t& size) {
    if (lvar <= 0xBF) {
        size = lvar;
    } else if (lvar <= 0xCF) {
        size = lvar - 0xC0u;
    } else if (lvar <= 0xDF) {
        size = lvar - 0xD0u;
    } else if (lvar <= 0xEF) {
        size = lvar - 0xE0u;
    } else if (lvar <= 0xFA) {
        size = lvar - 0xF0u;
    } else {
        return false;
    }
    return true;
}

// Reads one record starting with its DIF at `position`; returns the position after it. The
// record's extension counts start at zero. Inlined into both callers: as a call per record it
// cost the parse loop a fifth of its speed.
[[gnu::always_inline]] inline std::size_t readRecord(const DataReader& reader, std::size_t position,
                                                     DataRecord& record, PlainTextVifs plainText,
                                                     RecordLayout* layout) {
    std::size_t p = position;
    record.dif = reader.at(p);
    if (record.dif == kDifManufacturerSpecific || record.dif == kDifMoreRecordsFollow) {
        ++p;
        std::size_t size = reader.size() - p;
        // The largest frame leaves up to 239 bytes here; the record keeps what fits.
        if (size > sizeof record.data) size = sizeof record.data;
        reader.copy(p, size, record.data);
        record.dataSize = static_cast<std::uint32_t>(size);
        if (layout != nullptr) *layout = {position, p, p, p, p, reader.size()};
        return reader.size();
    }
    record.dataSize = dataFieldLength(record.dif);
    // A chain longer than the record holds ends after the tenth extension; the next byte is then
    // taken for the VIF (or the data), as if the chain had ended.
    while ((reader.at(p) & kExtensionBit) != 0 && record.difeCount < kMaximumExtensions) {
        record.dife[record.difeCount++] = reader.at(p + 1);
        ++p;
    }
    ++p;
    record.vif = reader.at(p);
    const std::size_t vif = p;
    // VIF 0x7C has no extensions; its text follows at once.
    if (record.vif != kVifPlainText) {
        while ((reader.at(p) & kExtensionBit) != 0 && record.vifeCount < kMaximumExtensions) {
            record.vife[record.vifeCount++] = reader.at(p + 1);
            ++p;
        }
    }
    ++p;
    const std::size_t vifeEnd = p;
    if (record.vif == kVifPlainText ||
        (record.vif == kVifPlainTextExtended && plainText == PlainTextVifs::Both)) {
        // The unit text comes last character first; a text too long for the record keeps its
        // first 127 characters in reading order.
        const std::size_t length = reader.at(p);
        const std::size_t kept =
            length < sizeof record.plainUnit ? length : sizeof record.plainUnit - 1;
        const std::size_t last = p + 1 + length - 1;
        for (std::size_t i = 0; i < kept; ++i) {
            record.plainUnit[i] = static_cast<char>(reader.at(last - i));
        }
        record.plainUnit[kept] = '\0';
        p += 1 + length;
    }
    const std::size_t textEnd = p;
    // A reserved LVAR (0xFB to 0xFF) leaves the record without data and is read again as the
    // next DIF.
    if ((record.dif & 0x0F) == 0x0D && variableLength(reader.at(p), record.dataSize)) ++p;
    reader.copy(p, record.dataSize, record.data);
    if (layout != nullptr) *layout = {position, vif, vifeEnd, textEnd, p, p + record.dataSize};
    return p + record.dataSize;
}

// A record for the parser, which writes `dif`, `dataSize`, the first `dataSize` bytes of `data`,
// the extensions it counts and, for VIF 0x7C, the whole unit text. Only what it does not always
// write starts at zero: filling all 408 bytes was most of the parse.
DataRecord* newParsedRecord() {
    DataRecord* record = new (std::nothrow) DataRecord;
    if (record == nullptr) return nullptr;
    // dif, dife, difeCount, vif, vife and vifeCount: 32 bytes, two stores.
    std::memset(record, 0, offsetof(DataRecord, plainUnit));
    record->plainUnit[0] = '\0';
    record->next = nullptr;
    return record;
}

}  // namespace

int parseReplyData(const Telegram* telegram, ReplyData* reply) {
    if (telegram == nullptr || reply == nullptr) {
        setDecoderError("Got null pointer to frame or data.");
        return -1;
    }
    switch (telegram->controlInformation) {
        case kCiApplicationError:
            reply->kind = ERROR;
            reply->errorCode = telegram->dataSize > 0 ? telegram->data[0] : 0;
            return 0;
        case kCiFixedData:
            if (telegram->dataSize == 0) {
                setDecoderError("Got zero data_size.");
                return -1;
            }
            reply->kind = FIXED;
            return parseFixedData(telegram, &reply->fixed);
        case kCiVariableData:
            if (telegram->dataSize == 0) {
                setDecoderError("Got zero data_size.");
                return -1;
            }
            reply->kind = VARIABLE;
            return parseVariableData(telegram, reply);
        default:
            setDecoderError("Unknown control information 0x%.2x", telegram->controlInformation);
            return -1;
    }
}

int parseFixedData(const Telegram* telegram, FixedDataBlock* fixed) {
    if (telegram == nullptr || fixed == nullptr) return -1;
    const DataReader reader(*telegram);
    for (int i = 0; i < 4; ++i) fixed->id[i] = reader.at(i);
    fixed->accessNumber = reader.at(4);
    fixed->status = reader.at(5);
    fixed->mediumUnit1 = reader.at(6);
    fixed->mediumUnit2 = reader.at(7);
    for (int i = 0; i < 4; ++i) fixed->counter1[i] = reader.at(8 + i);
    for (int i = 0; i < 4; ++i) fixed->counter2[i] = reader.at(12 + i);
    return 0;
}

int parseVariableData(const Telegram* telegram, ReplyData* reply) {
    if (telegram == nullptr || reply == nullptr) return -1;
    VariableDataBlock& block = reply->variable;
    block.recordCount = 0;
    block.moreRecordsFollow = 0;
    const DataReader reader(*telegram);
    if (reader.size() < kHeaderSize) return -1;
    VariableDataHeader& header = block.header;
    for (int i = 0; i < 4; ++i) header.id[i] = reader.at(i);
    header.manufacturer[0] = reader.at(4);
    header.manufacturer[1] = reader.at(5);
    header.version = reader.at(6);
    header.medium = reader.at(7);
    header.accessNumber = reader.at(8);
    header.status = reader.at(9);
    header.signature[0] = reader.at(10);
    header.signature[1] = reader.at(11);
    block.records = nullptr;

    // Keep the tail at hand so that appending stays linear in the number of records.
    DataRecord* tail = nullptr;
    std::size_t position = kHeaderSize;
    while (position < reader.size()) {
        DataRecord* record = newParsedRecord();
        if (record == nullptr) return -2;
        position = readRecord(reader, position, *record, PlainTextVifs::Only7C, nullptr);
        if (record->dif == kDifMoreRecordsFollow) block.moreRecordsFollow = 1;
        if (tail == nullptr) {
            appendDataRecord(reply, record);
        } else {
            tail->next = record;
        }
        tail = record;
        ++block.recordCount;
    }
    return 0;
}

std::size_t readDataRecord(const Telegram& telegram, std::size_t position, DataRecord& record,
                           PlainTextVifs plainText, RecordLayout* layout) {
    record.difeCount = 0;
    record.vifeCount = 0;
    record.vif = 0;
    record.plainUnit[0] = '\0';
    return readRecord(DataReader(telegram), position, record, plainText, layout);
}

std::uint32_t dataFieldLength(std::uint8_t dif) {
    static constexpr std::uint8_t kLengths[16] = {0, 1, 2, 3, 4, 4, 6, 8, 0, 1, 2, 3, 4, 0, 6, 8};
    return kLengths[dif & 0x0F];
}

DataRecord* newDataRecord() { return new (std::nothrow) DataRecord{}; }

void appendDataRecord(ReplyData* reply, DataRecord* record) {
    if (reply == nullptr || record == nullptr) return;
    DataRecord** link = &reply->variable.records;
    while (*link != nullptr) link = &(*link)->next;
    *link = record;
}

void freeDataRecords(DataRecord* first) {
    while (first != nullptr) {
        DataRecord* next = first->next;
        delete first;
        first = next;
    }
}

}  // namespace mbus
