/*
 * Turns the user data of a parsed telegram into a `Reply`, choosing the layout by the control
 * information byte. `describeReply` compares the length with what the layout needs, then lets a
 * helper fill the identification and another collect the records. The helpers index their bytes
 * unchecked and rely on that comparison. Failure is reported in the result, with `decoded` false
 * and `problem` set. The naming functions are independent of this path: they translate single
 * codes into texts held in static storage, so the returned views stay valid.
 */
#include "meaning/reply_meaning.h"

#include <algorithm>

#include "mbus/identification.h"
#include "mbus/reply_data.h"
#include "meaning/value_information.h"

namespace meaning {
namespace {

// Lengths that `describeReply` compares with the user data before a helper reads them; a header's
// length is also the position of the first record.
constexpr std::size_t kLongHeaderSize = 12;
constexpr std::size_t kShortHeaderSize = 4;
constexpr std::size_t kFixedDataSize = 16;
// The VIF whose plain text only one of the two readers in `readRecords` takes into account, so
// they can disagree about where such a record ends.
constexpr std::uint8_t kVifPlainTextExtended = 0xFC;

// Builds a string of exactly four characters, so 0x7B gives "0x7b"; bits above the low eight are
// dropped.
std::string hexByte(unsigned value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    return {'0', 'x', kDigits[(value >> 4) & 0x0F], kDigits[value & 0x0F]};
}

// Eight BCD digits, most significant first; a nibble above 9 shows as its hexadecimal digit
// (secondary addresses use F as a wildcard).
std::string idText(const std::uint8_t* bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // The bytes come least significant first, so the last one is written first: 78 56 34 12 gives
    // "12345678".
    for (int i = 3; i >= 0; --i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

// Reads the 12-byte header, first bringing its multi-byte fields into least-significant-first
// order so that the code below handles one order only. `data` must hold at least 12 bytes.
void readLongHeader(const std::uint8_t* data, ByteOrder order, Identification& meter) {
    std::uint8_t id[4] = {data[0], data[1], data[2], data[3]};
    std::uint8_t manufacturer[2] = {data[4], data[5]};
    std::uint8_t signature[2] = {data[10], data[11]};
    // In mode 2 the id 12 34 56 78 becomes 78 56 34 12, which `idText` writes as "12345678". The
    // single bytes 6 to 9 have no order and are read directly.
    if (order == ByteOrder::MostSignificantFirst) {
        std::reverse(id, id + 4);
        std::swap(manufacturer[0], manufacturer[1]);
        std::swap(signature[0], signature[1]);
    }
    meter.id = idText(id);
    meter.manufacturer = mbus::manufacturerText(manufacturer[0], manufacturer[1]);
    meter.version = data[6];
    meter.medium = data[7];
    meter.accessNumber = data[8];
    meter.status = data[9];
    // The shift binds tighter than the or: the bytes 34 12 give 0x1234.
    meter.signature = signature[0] | signature[1] << 8;
    // The product lookup takes a whole header. It gets the reordered bytes, so a model is looked
    // up in the same way in both modes; the fields not copied here stay zero.
    mbus::VariableDataHeader header{};
    std::copy(id, id + 4, header.id);
    std::copy(manufacturer, manufacturer + 2, header.manufacturer);
    header.version = data[6];
    header.medium = data[7];
    meter.product = mbus::productName(&header);
}

// Sets only what the four bytes carry. The id, manufacturer, version and medium stay without a
// value, so users of the reply must test them.
void readShortHeader(const std::uint8_t* data, Identification& meter) {
    meter.accessNumber = data[0];
    meter.status = data[1];
    meter.signature = data[2] | data[3] << 8;
}

// The records from `start` on. Each is numbered as the reply's XML document numbers it: a
// second reader walks the data as the document's parse does (plain text after VIF 0x7C only,
// idle fillers taken for records) and gives a record its number where both begin at the same
// byte.
void readRecords(const mbus::Telegram& telegram, std::size_t size, ByteOrder order, Reply& reply) {
    mbus::DataRecord record{};
    mbus::DataRecord documentRecord{};
    std::size_t documentPosition = reply.recordsStart;
    std::uint32_t documentIndex = 0;
    std::size_t position = reply.recordsStart;
    while (position < size) {
        // The filler is passed over in this walk only. The document's position stays behind and
        // counts it when it catches up below.
        if (telegram.data[position] == kDifIdleFiller) {
            ++position;
            continue;
        }
        mbus::RecordLayout layout;
        const std::size_t next =
            mbus::readDataRecord(telegram, position, record, mbus::PlainTextVifs::Both, &layout);
        // Lets the document's reader catch up with this record. It can end up beyond `position` if
        // it took bytes of this record into an earlier one; the record then gets no id.
        while (documentPosition < position) {
            documentPosition = mbus::readDataRecord(telegram, documentPosition, documentRecord);
            ++documentIndex;
        }
        RecordMeaning meaning = describeRecord(record, layout, telegram.data, size, order);
        // With VIF 0xFC the document's position stays here, and a later catch-up reads the record
        // again in the document's way and counts it then. For other VIFs that second reading is
        // spared.
        if (documentPosition == position) {
            meaning.id = documentIndex;
            // Where both read the record alike, the document's next record begins where this
            // one ends.
            if (record.vif != kVifPlainTextExtended) {
                documentPosition = next;
                ++documentIndex;
            }
        }
        // The record that raises the flag is still added to the list like the others.
        if (record.dif == kDifMoreRecordsFollow) reply.moreRecordsFollow = true;
        reply.records.push_back(std::move(meaning));
        // The loop needs `next` to lie beyond the byte that the record began at.
        position = next;
    }
}

// Unit code 62 of a fixed data structure: counter 2 in the unit of counter 1, a historic value.
constexpr std::uint8_t kFixedSameButHistoric = 62;

// Makes a record of one 4-byte counter, which has no DIF or VIF of its own. `data` is the start of
// the whole structure, not of the counter, because the status byte at 5 governs both counters.
RecordMeaning fixedCounter(const std::uint8_t* data, std::size_t at, std::uint8_t unitCode,
                           bool historic, std::uint32_t id) {
    const std::uint8_t status = data[5];
    RecordMeaning meaning;
    meaning.id = id;
    // With no bytes before the data, the positions all coincide except the end: the counter at 8
    // ends at 12.
    meaning.layout = {at, at, at, at, at, at + 4};
    meaning.function = functionName(0);
    // Bit 6 of the status: the counters hold the values stored at the due date.
    meaning.placement.storage = historic || ((status >> 6) & 1) != 0 ? 1 : 0;
    const Quantity quantity = fixedUnitQuantity(unitCode);
    meaning.quantity = quantity.name;
    if (!quantity.unit.empty()) meaning.unit.emplace(quantity.unit);
    const DataField field{data + at, 4};
    // Bit 7: the counters are binary integers, else BCD.
    meaning.value = (status & 0x80) != 0 ? integerValue(field) : bcdValue(field);
    // Only a number can be scaled. The unit's power of ten goes into the exponent and the digits
    // stay untouched, so nothing is rounded.
    if (meaning.value.kind == Value::Kind::Number)
        meaning.value.number.exponent += quantity.exponent;
    return meaning;
}

// Needs all 16 bytes. It adds exactly two records with the ids 0 and 1, and `explainFixedData`
// relies on both being there in this order.
void readFixedData(const std::uint8_t* data, Reply& reply) {
    Identification& meter = reply.identification;
    meter.id = idText(data);
    meter.accessNumber = data[4];
    meter.status = data[5];
    // The medium is split over the two unit bytes, with its upper half in the second: top bits 01
    // in byte 7 and 11 in byte 6 make 7, "water".
    meter.medium = (data[7] >> 6) << 2 | data[6] >> 6;
    const std::uint8_t firstUnit = data[6] & 0x3F;
    const std::uint8_t secondUnit = data[7] & 0x3F;
    const bool historic = secondUnit == kFixedSameButHistoric;
    reply.records.push_back(fixedCounter(data, 8, firstUnit, false, 0));
    reply.records.push_back(fixedCounter(data, 12, historic ? firstUnit : secondUnit, historic, 1));
}

}  // namespace

std::string_view layoutName(ReplyLayout layout) {
    switch (layout) {
        case ReplyLayout::LongHeader:
            return "long";
        case ReplyLayout::LongHeaderMsbFirst:
            return "long_msb_first";
        case ReplyLayout::ShortHeader:
            return "short";
        case ReplyLayout::NoHeader:
            return "none";
        case ReplyLayout::FixedData:
            return "fixed";
        case ReplyLayout::ApplicationError:
            break;
    }
    return "application_error";
}

std::string_view mediumName(int code) {
    static constexpr std::string_view kNames[0x1A] = {
        "other",
        "oil",
        "electricity",
        "gas",
        "heat_outlet",
        "steam",
        "warm_water",
        "water",
        "heat_cost_allocator",
        "compressed_air",
        "cooling_outlet",
        "cooling_inlet",
        "heat_inlet",
        "heat_cooling",
        "bus_system",
        "unknown",
        {},
        {},
        {},
        {},
        {},
        "hot_water",
        "cold_water",
        "dual_water",
        "pressure",
        "ad_converter",
    };
    // The range is tested before the table is indexed. The codes 0x10 to 0x14 are empty entries
    // and come out as "unknown", like those from 0x1A on.
    if (code < 0 || code >= 0x1A || kNames[code].empty()) return "unknown";
    return kNames[code];
}

std::string_view fixedMediumName(int code) {
    static constexpr std::string_view kNames[16] = {
        "other",
        "oil",
        "electricity",
        "gas",
        "heat",
        "steam",
        "hot_water",
        "water",
        "heat_cost_allocator",
        "unknown",
        "gas_mode_2",
        "heat_mode_2",
        "hot_water_mode_2",
        "water_mode_2",
        "heat_cost_allocator_mode_2",
        "unknown",
    };
    // The mask keeps the index within the 16 entries, so no range test is needed.
    return kNames[code & 0x0F];
}

std::vector<std::string_view> statusFlags(int status, ReplyLayout layout) {
    static constexpr std::string_view kApplication[4] = {
        {}, "application_busy", "application_error", "abnormal_condition"};
    static constexpr std::string_view kBits[8] = {{},
                                                  {},
                                                  "power_low",
                                                  "permanent_error",
                                                  "temporary_error",
                                                  "manufacturer_bit_5",
                                                  "manufacturer_bit_6",
                                                  "manufacturer_bit_7"};
    std::vector<std::string_view> flags;
    // Bits 0 and 1 form one number, not two flags: 3 gives only "abnormal_condition". Status 0x06
    // holds 2 there and has bit 2 set, so it gives "application_error" and "power_low".
    if ((status & 3) != 0) flags.push_back(kApplication[status & 3]);
    const int lastBit = layout == ReplyLayout::FixedData ? 5 : 7;
    for (int bit = 2; bit <= lastBit; ++bit) {
        if ((status >> bit) & 1) flags.push_back(kBits[bit]);
    }
    return flags;
}

std::string_view applicationErrorName(int code) {
    static constexpr std::string_view kNames[10] = {
        "unspecified_error",       "unimplemented_ci", "buffer_too_long", "too_many_records",
        "premature_end_of_record", "too_many_difes",   "too_many_vifes",  {},
        "application_busy",        "too_many_readouts"};
    if (code < 0 || code >= 10 || kNames[code].empty()) return "unknown";
    return kNames[code];
}

Reply describeReply(const mbus::Telegram& telegram) {
    Reply reply;
    reply.ci = telegram.controlInformation;
    reply.identification.primaryAddress = telegram.address;
    // The smaller of the stated size and the buffer bounds the reading below. `userData` gets the
    // same length, so a position means the same byte in both.
    const std::size_t size = std::min<std::size_t>(telegram.dataSize, sizeof telegram.data);
    const std::uint8_t* data = telegram.data;
    reply.userData.assign(data, data + size);
    ByteOrder order = ByteOrder::LeastSignificantFirst;
    std::size_t headerSize = 0;
    switch (reply.ci) {
        case 0x70:
            reply.layout = ReplyLayout::ApplicationError;
            // A reply without an error code counts as error 0 and is still decoded.
            reply.applicationError = size > 0 ? data[0] : 0;
            reply.decoded = true;
            return reply;
        case 0x73:
            reply.layout = ReplyLayout::FixedData;
            // More than 16 bytes are accepted; the surplus is kept in `userData` but not read.
            if (size < kFixedDataSize) {
                reply.problem =
                    "the fixed data structure has " + std::to_string(size) + " bytes, not 16";
                return reply;
            }
            readFixedData(data, reply);
            reply.decoded = true;
            return reply;
        case 0x72:
        case 0x76:
            reply.layout =
                reply.ci == 0x72 ? ReplyLayout::LongHeader : ReplyLayout::LongHeaderMsbFirst;
            if (reply.ci == 0x76) order = ByteOrder::MostSignificantFirst;
            headerSize = kLongHeaderSize;
            break;
        case 0x7A:
            reply.layout = ReplyLayout::ShortHeader;
            headerSize = kShortHeaderSize;
            break;
        case 0x78:
            reply.layout = ReplyLayout::NoHeader;
            break;
        default:
            // `layout` keeps its default, `LongHeader`, here, so it means nothing until `decoded`
            // has been looked at.
            reply.problem = "unknown control information " + hexByte(reply.ci);
            return reply;
    }
    // Without a header the size needed is 0, so even empty user data pass and give a decoded reply
    // with no records.
    if (size < headerSize) {
        reply.problem = "the user data end within the " + std::to_string(headerSize) +
                        "-byte header, after " + std::to_string(size) + " bytes";
        return reply;
    }
    if (headerSize == kLongHeaderSize) readLongHeader(data, order, reply.identification);
    if (headerSize == kShortHeaderSize) readShortHeader(data, reply.identification);
    // Must be set before `readRecords`, which starts both of its readers there.
    reply.recordsStart = headerSize;
    readRecords(telegram, size, order, reply);
    reply.decoded = true;
    return reply;
}

}  // namespace meaning
