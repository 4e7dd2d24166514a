#include "modbus/meter_registers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <limits>

#include "app/reading/reading_meaning.h"
#include "meaning/decimal.h"

namespace modbus {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The byte written as two hexadecimal characters at `at`; none when they are not.
std::optional<std::uint8_t> hexByte(const std::string& text, std::size_t at) {
    if (at + 2 > text.size()) return std::nullopt;
    const int high = hexDigit(text[at]), low = hexDigit(text[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    return static_cast<std::uint8_t>(high * 16 + low);
}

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
    const auto low = hexByte(secondaryAddress, 8), high = hexByte(secondaryAddress, 10);
    const auto version = hexByte(secondaryAddress, 12), medium = hexByte(secondaryAddress, 14);
    if (secondaryAddress.size() != 16 || !low || !high || !version || !medium) return;
    registers.manufacturer = static_cast<std::uint16_t>(*high << 8 | *low);
    registers.versionAndMedium = static_cast<std::uint16_t>(*version << 8 | *medium);
}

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
    if (error == std::errc() && end == text.data() + text.size()) return value;
    // Out of range: what IEEE rounding gives there. A mantissa of at most 19 digits makes a
    // positive exponent too large and a negative one too small.
    const float magnitude = number.exponent > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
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
