#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/reading/reading.h"
#include "meaning/decimal.h"

namespace modbus {

/// The first register of the meter block and its size: 10000-10001 identification, 10002
/// manufacturer, 10003 version and medium, 10004-10005 last good reading, 10006 age, 10007
/// outcome, 10008 records.
constexpr int kMeterBlockStart = 10000;
constexpr int kMeterBlockSize = 9;
/// Units are the one-byte unit identifiers of Modbus TCP; 0 addresses no meter.
constexpr int kHighestUnit = 255;
/// The age register's ceiling, also shown when no reading was ever good.
constexpr std::uint16_t kAgeCeiling = 65535;
/// The records a unit serves at most: their registers end below the meter block.
constexpr std::size_t kMaxServedRecords = kMeterBlockStart / 2;

/// How the two registers of a 32-bit value are ordered: `HighWordFirst` (ABCD), or the words
/// swapped (CDAB), as some SCADA systems read them.
enum class WordOrder { HighWordFirst, LowWordFirst };

/// The outcome register: 0 ok, 1 no answer, 2 bad reply, 3 collision, 4 acknowledgement only,
/// 5 meter error, 6 line failed.
std::uint16_t outcomeCode(mbus::ReadOutcome outcome);

/// What register 2k of a unit holds, for the unit map.
struct RecordPoint {
    int recordId = 0;
    std::string name;  ///< the point name, as the dialog and the history show it
    std::string quantity;
    std::optional<std::uint64_t> storage;  ///< none for a special function, or no meaning
    std::optional<std::uint32_t> tariff;
    std::optional<std::uint32_t> subunit;
    std::string unit;  ///< as `decode --format json` names it; empty for none

    bool operator==(const RecordPoint&) const = default;
};

/// What one unit serves: its meter's latest reading, with the values of its last good one.
/// Immutable once made, so server threads may read it while the poll makes the next.
struct MeterRegisters {
    std::uint32_t identification = 0xFFFFFFFF;  ///< the eight digits as a number; all ones: unknown
    std::uint16_t manufacturer = 0xFFFF;        ///< the two bytes as sent, first byte low
    std::uint16_t versionAndMedium = 0xFFFF;    ///< version high, medium low
    /// Unix seconds of the last reading with outcome ok; none before one.
    std::optional<std::int64_t> lastGoodSeconds;
    std::uint16_t outcome = 0;
    /// Two registers per record of the last good reading, already in the word order.
    std::vector<std::uint16_t> recordWords;
    std::vector<RecordPoint> points;  ///< one per record of the last good reading
};

/// The registers of `reading`, the latest reading of a unit's meter. A reading that is not ok
/// keeps the values, points and time of `previous` (null before any), so a stale value is
/// served with the outcome that made it stale. A record's value is its meaning's number rounded
/// to float32 (once, from the exact decimal), NaN where it has none; records past
/// `kMaxServedRecords` are not served.
std::shared_ptr<const MeterRegisters> meterRegisters(const app::Reading& reading,
                                                     const MeterRegisters* previous,
                                                     WordOrder order);

/// The float32 nearest to the exact `number` (ties to even); beyond float32's range an
/// infinity or zero. Through a double it could round twice and land one step off.
float float32Of(const meaning::Decimal& number);

/// The two registers of a 32-bit value in `order`.
std::array<std::uint16_t, 2> wordsOf(std::uint32_t value, WordOrder order);

/// What every unit serves at one moment: an entry per unit, null for a unit that serves
/// nothing (no meter, or one not read since the start).
struct ServedMeters {
    std::array<std::shared_ptr<const MeterRegisters>, kHighestUnit + 1> units;
    WordOrder order = WordOrder::HighWordFirst;
};

}  // namespace modbus
