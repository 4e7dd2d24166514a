// What a unit serves from its meter's readings: values in the JSON's units rounded once to
// float32, NaN where there is no number, and stale values kept with the outcome that made them.
#include "modbus/meter_registers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "poll/telegram_reading.h"
#include "sim/samples.h"

namespace {

using mbus::ReadOutcome;
using modbus::WordOrder;

const auto kMorning = std::chrono::sys_seconds(std::chrono::seconds(1'700'000'000));

app::Reading heatReading(std::chrono::system_clock::time_point time) {
    return poll::readingFromTelegrams({sim::findSample("heat")->reply}, time);
}

float valueAt(const modbus::MeterRegisters& registers, std::size_t k) {
    const auto& words = registers.recordWords;
    return std::bit_cast<float>(
        static_cast<std::uint32_t>(words.at(2 * k) << 16 | words.at(2 * k + 1)));
}

TEST(MeterRegisters, ValuesAreTheRecordsNumbersInTheirJsonUnitsAndNaNWithoutOne) {
    const auto registers =
        modbus::meterRegisters(heatReading(kMorning), nullptr, WordOrder::HighWordFirst);
    ASSERT_EQ(registers->points.size(), 13u);
    ASSERT_EQ(registers->recordWords.size(), 26u);
    EXPECT_EQ(valueAt(*registers, 0), 12345000.0f);  // 12345 kWh as Wh
    EXPECT_EQ(registers->points[0].unit, "Wh");
    EXPECT_EQ(valueAt(*registers, 4), 72.5f);
    EXPECT_TRUE(std::isnan(valueAt(*registers, 8)));  // a date
    EXPECT_EQ(registers->points[9].storage, 1u);
    EXPECT_EQ(registers->identification, 6479587u);
    EXPECT_EQ(registers->manufacturer, 0x2C2D);  // "KAM" as sent, 2D 2C
    EXPECT_EQ(registers->versionAndMedium, 0x0804);
    EXPECT_EQ(registers->lastGoodSeconds, 1'700'000'000);
    EXPECT_EQ(registers->outcome, 0);
}

TEST(MeterRegisters, AFailedReadingKeepsTheLastGoodValuesUnderItsOwnOutcome) {
    const auto good =
        modbus::meterRegisters(heatReading(kMorning), nullptr, WordOrder::HighWordFirst);
    app::Reading silent;
    silent.time = kMorning + std::chrono::minutes(15);
    silent.outcome = ReadOutcome::NoAnswer;
    silent.meter = heatReading(kMorning).meter;
    const auto stale = modbus::meterRegisters(silent, good.get(), WordOrder::HighWordFirst);
    EXPECT_EQ(stale->recordWords, good->recordWords);
    EXPECT_EQ(stale->points, good->points);
    EXPECT_EQ(stale->lastGoodSeconds, good->lastGoodSeconds);
    EXPECT_EQ(stale->outcome, 1);

    // Before any good reading there is nothing to keep; a placeholder names no meter.
    app::Reading neverHeard = silent;
    neverHeard.outcome = ReadOutcome::LineFailed;
    neverHeard.meter = {};
    neverHeard.meter.secondaryAddress = "primary-5";
    const auto unknown = modbus::meterRegisters(neverHeard, nullptr, WordOrder::HighWordFirst);
    EXPECT_TRUE(unknown->recordWords.empty());
    EXPECT_FALSE(unknown->lastGoodSeconds);
    EXPECT_EQ(unknown->outcome, 6);
    EXPECT_EQ(unknown->identification, 0xFFFFFFFFu);
    EXPECT_EQ(unknown->manufacturer, 0xFFFF);
}

TEST(MeterRegisters, OutcomeCodesAreTheDocumentedNumbers) {
    const std::pair<ReadOutcome, int> codes[] = {
        {ReadOutcome::Ok, 0},        {ReadOutcome::NoAnswer, 1},
        {ReadOutcome::BadReply, 2},  {ReadOutcome::Collision, 3},
        {ReadOutcome::AckOnly, 4},   {ReadOutcome::MeterError, 5},
        {ReadOutcome::LineFailed, 6}};
    for (const auto& [outcome, code] : codes)
        EXPECT_EQ(modbus::outcomeCode(outcome), code) << mbus::outcomeName(outcome);
}

TEST(MeterRegisters, Float32RoundsTheExactDecimalOnceNotThroughADouble) {
    // Just above the midpoint of 1 and the next float: as a double it is the midpoint itself,
    // which would then round to 1.
    const struct {
        meaning::Decimal number;
        std::uint32_t bits;
    } cases[] = {
        {{1'000'000'059'604'644'776, -18}, 0x3F800001},
        {{725, -1}, 0x42910000},
        {{-5, -3}, 0xBBA3D70A},
        {{5, 40}, 0x7F800000},
        {{-5, 40}, 0xFF800000},
        {{5, -50}, 0x00000000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(modbus::float32Of(c.number)), c.bits)
            << meaning::decimalText(c.number);
    }
}

}  // namespace
