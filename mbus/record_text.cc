/*
 * Turns decoded meter records, and the status and unit bytes of fixed data, into display text. For
 * a value, `writeRecordValue` picks a decoder by the low four bits of the DIF, sometimes helped by
 * the VIF, and appends to a `BoundedText` over the caller's buffer; the XML renderer calls it
 * directly, while `recordValueText` points it at a thread-local buffer. Units arrive as three
 * pieces that are joined in order. The functions returning `const char*` each fill a separate
 * thread-local buffer, so results of different functions can be held side by side.
 */
#include "mbus/record_text.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "mbus/bounded_text.h"
#include "mbus/record_text_writers.h"
#include "mbus/unit_text.h"
#include "mbus/value_codec.h"

namespace mbus {
namespace {

constexpr std::size_t kFunctionTextSize = 128;
constexpr std::size_t kLookupTextSize = 256;

thread_local char valueText[kValueTextSize];
thread_local char unitText[kUnitTextSize];
thread_local char functionText[kFunctionTextSize];
thread_local char fixedFunction[kFunctionTextSize];
thread_local char fixedUnit[kLookupTextSize];
thread_local char primaryVifText[kLookupTextSize];
thread_local char extensionText[kLookupTextSize];
thread_local char prefixText[kLookupTextSize];

constexpr std::uint8_t kVifTimePointDate = 0x6C;
constexpr std::uint8_t kVifTimePointDateTime = 0x6D;
// Compared with the whole VIF, since bit 7 belongs to this code; the two time point codes above
// have bit 7 clear and are compared with the masked VIF.
constexpr std::uint8_t kVifExtensionFD = 0xFD;

// A type F date and time after VIF 0xFD, by the first VIFE.
bool isExtendedDateTime(const DataRecord& record) {
    // `vife[0]` holds a received byte only when `vifeCount` is above zero, so the count is tested
    // before it is read.
    if (record.vif != kVifExtensionFD || record.vifeCount == 0) return false;
    const std::uint8_t code = record.vife[0] & 0x7F;
    return code == 0x30 || code == 0x70;
}

// The digits of 0 to 99 in pairs: "000102...99".
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        // The pair for i starts at index 2 * i: 47 puts '4' at 94 and '7' at 95.
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// `value` must be 0 to 99, because it indexes the table unchecked. Exactly two characters are
// written, with no terminating zero.
void copyPair(char* destination, int value) {
    std::memcpy(destination, kDigitPairs.data() + 2 * value, 2);
}

// "YYYY-MM-DD", as "%04d-%02d-%02d" prints it. Every field of a type G or F date fills its width
// exactly (the year is 2000 to 2127, month, day, hour and minute are below 100), so the digits go
// in pairs.
void putDate(BoundedText& text, const MeterTime& time) {
    // `year` counts from 2000 and `month` from 0, while `day` is printed as it is: year 19, month
    // 2, day 7 gives the pairs 20, 19, 03 and 07, so "2019-03-07".
    const int year = time.year + 2000;
    char date[10];
    copyPair(date, year / 100);
    copyPair(date + 2, year % 100);
    date[4] = '-';
    copyPair(date + 5, time.month + 1);
    date[7] = '-';
    copyPair(date + 8, time.day);
    text.put(std::string_view(date, sizeof date));
}

// "THH:MM:SS", as "T%02d:%02d:%02d" prints it.
void putTime(BoundedText& text, const MeterTime& time) {
    char clock[9];
    clock[0] = 'T';
    copyPair(clock + 1, time.hour);
    clock[3] = ':';
    copyPair(clock + 4, time.minute);
    clock[6] = ':';
    copyPair(clock + 7, time.second);
    text.put(std::string_view(clock, sizeof clock));
}

// BCD fields of up to 8 digits print the low 32 bits as a signed number.
void putBcd32(BoundedText& text, const std::uint8_t* bytes, std::size_t count) {
    // Eight decimal digits reach at most 99999999, which fits in 31 bits, so the narrowing leaves
    // ordinary readings unchanged.
    text.putNumber(static_cast<std::int32_t>(static_cast<std::uint32_t>(decodeBcd(bytes, count))));
}

// As "%f" prints it: six decimals; infinities and NaN as "inf", "-inf" and "nan".
void putReal(BoundedText& text, float value) {
    // `to_chars` writes no terminating zero and ignores the locale, so the decimal point is a dot
    // everywhere. If the number does not fit, the length is not advanced and no partial number is
    // added.
    const auto result = std::to_chars(text.end(), text.end() + text.room(),
                                      static_cast<double>(value), std::chars_format::fixed, 6);
    if (result.ec == std::errc{}) text.advance(static_cast<std::size_t>(result.ptr - text.end()));
}

void putUnknownDif(BoundedText& text, std::uint8_t dif) {
    text.put("Unknown DIF (0x").put(NumberText::hex(dif, false)).put(')');
}

// Variable-length data arrive last character first; the text ends at the first zero byte.
void putReversedText(BoundedText& text, const DataRecord& record) {
    char* out = text.end();
    std::size_t length = 0;
    const std::size_t room = text.room();
    // The index is decremented before the body runs, so it goes from `dataSize` - 1 down to 0 and
    // an empty field skips the loop. Bytes 'C', 'B', 'A' become "ABC"; when room runs out, the
    // start of the text in reading order is what remains.
    for (std::uint32_t i = record.dataSize; i-- > 0 && length < room;) {
        const std::uint8_t byte = record.data[i];
        if (byte == 0) break;
        out[length++] = static_cast<char>(byte);
    }
    text.advance(length);
}

void putHexDump(BoundedText& text, const DataRecord& record) {
    // The clamp keeps reads inside `data`. A full 236 bytes print as 707 characters, which fit in
    // the 768-byte value buffer.
    const std::uint32_t size =
        record.dataSize < sizeof record.data ? record.dataSize : sizeof record.data;
    // Whole pairs only, and only while a blank and a pair still fit.
    for (std::uint32_t i = 0; i < size && text.room() >= 3; ++i) {
        if (i > 0) text.put(' ');
        text.putHex(record.data[i]);
    }
}

void putPieces(BoundedText& text, const UnitPieces& unit) {
    text.put(unit.pieces[0]).put(unit.pieces[1]).put(unit.pieces[2]);
}

}  // namespace

std::size_t writeRecordValue(char* destination, std::size_t size, const DataRecord& record) {
    // A larger destination is still limited to `kValueTextSize`, so every caller gets the same cut
    // as `recordValueText`.
    BoundedText text(destination, size < kValueTextSize ? size : kValueTextSize);
    const std::uint8_t* data = record.data;
    // Dropping the extension bit lets a date or time VIF match even when VIFEs follow it: 0xED is
    // treated as 0x6D.
    const std::uint8_t vifCode = record.vif & 0x7F;
    switch (record.dif & 0x0F) {
        case 0x0:
            break;
        case 0x1:
            text.putNumber(decodeInteger(data, 1));
            break;
        case 0x2:
            if (vifCode == kVifTimePointDate) {
                // Zero-filled first, so `putDate` has defined values for any field the two-byte
                // decoding might leave alone.
                MeterTime time{};
                decodeMeterTime(&time, data, 2);
                putDate(text, time);
            } else {
                text.putNumber(decodeInteger(data, 2));
            }
            break;
        case 0x3:
            text.putNumber(decodeInteger(data, 3));
            break;
        case 0x4:
            if (vifCode == kVifTimePointDateTime || isExtendedDateTime(record)) {
                MeterTime time{};
                decodeMeterTime(&time, data, 4);
                putDate(text, time);
                putTime(text, time);
            } else {
                text.putNumber(decodeInteger(data, 4));
            }
            break;
        case 0x5:
            putReal(text, decodeReal(data));
            break;
        case 0x6:
            text.putNumber(decodeInteger64(data, 6));
            break;
        case 0x7:
            text.putNumber(decodeInteger64(data, 8));
            break;
        case 0x8:
            putUnknownDif(text, record.dif);
            break;
        case 0x9:
        case 0xA:
        case 0xB:
        case 0xC:
            // The code minus 8 is the byte count, matching `dataFieldLength`: 0x9 gives 1 byte
            // (two digits), 0xC gives 4 bytes (eight digits).
            putBcd32(text, data, (record.dif & 0x0F) - 0x8u);
            break;
        case 0xD:
            // 191 is 0xBF, the highest LVAR that the parser takes directly as a length; its higher
            // codes yield at most 15 bytes, so parsed records take this branch.
            if (record.dataSize <= 191) {
                putReversedText(text, record);
            } else {
                putUnknownDif(text, record.dif);
            }
            break;
        case 0xE:
            // Twelve digits exceed 32 bits, so this BCD size keeps the 64-bit value instead of
            // going through `putBcd32`.
            text.putNumber(static_cast<std::int64_t>(decodeBcd(data, 6)));
            break;
        default:
            // Only code 0xF gets here. For DIF 0x0F and 0x1F the data are the rest of the
            // telegram, up to 236 bytes; other DIFs ending in 0xF carry 8 bytes.
            putHexDump(text, record);
            break;
    }
    return text.length();
}

std::string_view recordFunction(std::uint8_t dif) {
    static constexpr std::string_view kFunctions[4] = {"Instantaneous value", "Maximum value",
                                                       "Minimum value", "Value during error state"};
    // The mask keeps the index within 0 to 3: DIF 0x14 gives 1, "Maximum value". The view refers
    // to static text, so later calls do not change it.
    return kFunctions[(dif >> 4) & 3];
}

const char* recordValueText(const DataRecord* record) {
    if (record == nullptr) return nullptr;
    writeRecordValue(valueText, sizeof valueText, *record);
    return valueText;
}

const char* recordUnitText(const DataRecord* record) {
    if (record == nullptr) return nullptr;
    BoundedText text(unitText, sizeof unitText);
    putPieces(text, recordUnitPieces(*record));
    return unitText;
}

const char* recordFunctionText(const DataRecord* record) {
    if (record == nullptr) return nullptr;
    // The `BoundedText` is a temporary, but the characters land in `functionText`, which outlives
    // it.
    BoundedText(functionText, sizeof functionText).put(recordFunction(record->dif));
    return functionText;
}

const char* fixedFunctionText(std::uint8_t status) {
    // The XML renderer holds this text while calling `fixedUnitText` for both counters, so the two
    // functions must not share a buffer.
    return copyText(fixedFunction, sizeof fixedFunction,
                    (status & 0x40) != 0 ? "Stored value" : "Actual value");
}

// The mask drops the two medium bits and keeps the index below 64: 0x45 gives 5, "kWh". The table
// must keep all 64 entries, since a missing one would be a null pointer.
const char* fixedUnitText(std::uint8_t code) {
    // clang-format off
    static constexpr const char* kUnits[64] = {
        "h,m,s", "D,M,Y",
        // energy
        "Wh", "10 Wh", "100 Wh", "kWh", "10 kWh", "100 kWh", "MWh", "10 MWh", "100 MWh",
        "kJ", "10 kJ", "100 kJ", "MJ", "10 MJ", "100 MJ", "GJ", "10 GJ", "100 GJ",
        // power
        "W", "10 W", "100 W", "kW", "10 kW", "100 kW", "MW", "10 MW", "100 MW",
        "kJ/h", "10 kJ/h", "100 kJ/h", "MJ/h", "10 MJ/h", "100 MJ/h", "GJ/h", "10 GJ/h", "100 GJ/h",
        // volume; code 46 continues the decade of 44 and 45
        "ml", "10 ml", "100 ml", "l", "10 l", "100 l", "m^3", "10 m^3", "100 m^3",
        // volume flow
        "ml/h", "10 ml/h", "100 ml/h", "l/h", "10 l/h", "100 l/h", "m^3/h", "10 m^3/h", "100 m^3/h",
        "1e-3 \302\260C",  // the degree sign as UTF-8
        "units for HCA", "reserved", "reserved", "reserved", "reserved", "reserved but historic",
        "without units"};
    // clang-format on
    return copyText(fixedUnit, sizeof fixedUnit, kUnits[code & 0x3F]);
}

const char* vifText(std::uint8_t vif) {
    BoundedText text(primaryVifText, sizeof primaryVifText);
    putPieces(text, vifPieces(vif));
    return primaryVifText;
}

const char* vifExtensionText(std::uint8_t vife) {
    BoundedText text(extensionText, sizeof extensionText);
    putPieces(text, vifExtensionPieces(vife));
    return extensionText;
}

const char* unitPrefixText(int exponent) {
    BoundedText text(prefixText, sizeof prefixText);
    // `unitPrefix` is asked only within its tabled range. The fallback ends in a blank so that a
    // unit can follow directly: 9 gives "1e9 ".
    if (exponent >= kFirstTabledExponent && exponent <= kLastTabledExponent) {
        text.put(unitPrefix(exponent));
    } else {
        text.put("1e").putNumber(exponent).put(' ');
    }
    return prefixText;
}

}  // namespace mbus
