/*
 * Builds the register image of one meter from a reading: identification, address words, outcome
 * code, and each served record as a 32-bit float split into two 16-bit words. meterRegisters
 * drives the helpers: a good reading is decoded into meanings, which become words and points in
 * the same order, while a failed one takes those over from the previous image. The result is a new
 * object returned as shared and const, so the previous image is read but not changed.
 */
#include "modbus/meter_registers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <limits>

#include "app/reading/reading_meaning.h"
#include "mbus/hex_bytes.h"
#include "meaning/decimal.h"

namespace modbus {
namespace {

// 0xFFFFFFFF stands for an identification that is not eight decimal digits. It cannot clash with a
// real one, whose largest value is 99999999.
std::uint32_t identificationOf(const std::string& id) {
    if (id.size() != 8) return 0xFFFFFFFF;
    std::uint32_t number = 0;
    for (char c : id) {
        if (c < '0' || c > '9') return 0xFFFFFFFF;
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return number;
}

// The address's bytes after the identification, in wire order: manufacturer (two bytes, low
// first), version, medium.
void addressBytes(const std::string& secondaryAddress, MeterRegisters& registers) {
    if (secondaryAddress.size() != 16) return;
    // Eight characters make four bytes only when they are eight hexadecimal digits.
    std::vector<unsigned char> bytes;
    std::string error;
    if (!mbus::readHexBytes(std::string_view(secondaryAddress).substr(8), bytes, error) ||
        bytes.size() != 4)
        return;
    // The manufacturer comes low byte first and is swapped, version and medium are not: the bytes
    // 2D 2C 01 07 give 0x2C2D and 0x0107.
    registers.manufacturer = static_cast<std::uint16_t>(bytes[1] << 8 | bytes[0]);
    registers.versionAndMedium = static_cast<std::uint16_t>(bytes[2] << 8 | bytes[3]);
}

// NaN marks a record without a numeric value, so it cannot be mistaken for a measured 0.
float valueOf(const std::optional<meaning::RecordMeaning>& meaning) {
    if (!meaning || meaning->value.kind != meaning::Value::Kind::Number)
        return std::numeric_limits<float>::quiet_NaN();
    return float32Of(meaning->value.number);
}

RecordPoint pointOf(const app::RecordValue& record,
                    const std::optional<meaning::RecordMeaning>& meaning) {
    RecordPoint point;
    point.recordId = record.recordId;
    point.name = record.name;
    if (!meaning) return point;
    point.quantity = std::string(meaning->quantity);
    if (meaning->hasPlacement) {
        point.storage = meaning->placement.storage;
        point.tariff = meaning->placement.tariff;
        point.subunit = meaning->placement.subunit;
    }
    point.unit = meaning->unit.value_or("");
    return point;
}

}  // namespace

float float32Of(const meaning::Decimal& number) {
    // from_chars reads the decimal text exactly and rounds once.
    const std::string text = meaning::decimalText(number);
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be consumed, or a number read from its first part would pass for the
    // value.
    if (error == std::errc() && end == text.data() + text.size()) return value;
    // Out of range: what IEEE rounding gives there. A mantissa of at most 19 digits makes a
    // positive exponent too large and a negative one too small.
    const float magnitude = number.exponent > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    // The sign is kept even at zero: a negative number too small for a float gives -0.0.
    return number.mantissa < 0 ? -magnitude : magnitude;
}

std::uint16_t outcomeCode(mbus::ReadOutcome outcome) {
    switch (outcome) {
        case mbus::ReadOutcome::Ok:
            return 0;
        case mbus::ReadOutcome::NoAnswer:
            return 1;
        case mbus::ReadOutcome::BadReply:
            return 2;
        case mbus::ReadOutcome::Collision:
            return 3;
        case mbus::ReadOutcome::AckOnly:
            return 4;
        case mbus::ReadOutcome::MeterError:
            return 5;
        case mbus::ReadOutcome::LineFailed:
        // A stopped reading is never stored, so it never reaches a unit.
        case mbus::ReadOutcome::Stopped:
            break;
    }
    return 6;
}

std::array<std::uint16_t, 2> wordsOf(std::uint32_t value, WordOrder order) {
    const auto high = static_cast<std::uint16_t>(value >> 16);
    const auto low = static_cast<std::uint16_t>(value & 0xFFFF);
    // 0x12345678 becomes 0x5678, 0x1234 here and 0x1234, 0x5678 in the other order.
    if (order == WordOrder::LowWordFirst) return {low, high};
    return {high, low};
}

std::shared_ptr<const MeterRegisters> meterRegisters(const app::Reading& reading,
                                                     const MeterRegisters* previous,
                                                     WordOrder order) {
    auto registers = std::make_shared<MeterRegisters>();
    registers->identification = identificationOf(reading.meter.id);
    addressBytes(reading.meter.secondaryAddress, *registers);
    registers->outcome = outcomeCode(reading.outcome);
    // The new outcome stands beside the old values. Time, words and points are taken over
    // together, so they still describe the same good reading; without a previous image they keep
    // their defaults. The words are copied as they were built, so the order argument has no effect
    // on this path.
    if (reading.outcome != mbus::ReadOutcome::Ok) {
        if (previous != nullptr) {
            registers->lastGoodSeconds = previous->lastGoodSeconds;
            registers->recordWords = previous->recordWords;
            registers->points = previous->points;
        }
        return registers;
    }
    registers->lastGoodSeconds =
        std::chrono::floor<std::chrono::seconds>(reading.time.time_since_epoch()).count();
    const std::vector<std::optional<meaning::RecordMeaning>> meanings =
        app::recordMeanings(reading);
    // Words and points are cut at the same count, so record k is at words 2k and 2k + 1 and at
    // points[k]. A record without a number still takes up its two words, or the later ones would
    // move.
    const std::size_t served = std::min(reading.records.size(), kMaxServedRecords);
    registers->recordWords.reserve(2 * served);
    registers->points.reserve(served);
    for (std::size_t k = 0; k < served; ++k) {
        const float value = valueOf(meanings[k]);
        for (std::uint16_t word : wordsOf(std::bit_cast<std::uint32_t>(value), order))
            registers->recordWords.push_back(word);
        registers->points.push_back(pointOf(reading.records[k], meanings[k]));
    }
    return registers;
}

}  // namespace modbus
