// The request handling as a pure function: request bytes and a snapshot in, reply bytes out.
#include "modbus/request_answer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "tests/modbus/request_frames.h"

namespace {

using modbus::ServedMeters;
using modbus::WordOrder;
using modbus_test::Bytes;
using modbus_test::frame;
using modbus_test::read;
using modbus_test::registersOf;

constexpr std::int64_t kLastGood = 1'700'000'000;

/// Unit 1: two records (1.5 and NaN) of meter 06479587 KAM version 8, medium 4, read well at
/// `kLastGood`. No other unit serves anything.
ServedMeters servedMeters(WordOrder order = WordOrder::HighWordFirst) {
    auto meter = std::make_shared<modbus::MeterRegisters>();
    // The number is kept in binary: 6479587 is 0x0062DEE3, served as the words 0x0062 and 0xDEE3.
    meter->identification = 6479587;
    // The three letters are packed at five bits each, with A as 1: K, A and M give 11 * 1024 + 1 *
    // 32 + 13 = 0x2C2D.
    meter->manufacturer = 0x2C2D;
    meter->versionAndMedium = 0x0804;
    meter->lastGoodSeconds = kLastGood;
    meter->outcome = 0;
    // Each record adds two words and one point, which must stay in step. With the high word first,
    // registers 0 to 3 hold 0x3FC0, 0x0000, 0x7FC0 and 0x0000.
    for (float value : {1.5f, std::nanf("")}) {
        for (std::uint16_t word : modbus::wordsOf(std::bit_cast<std::uint32_t>(value), order))
            meter->recordWords.push_back(word);
        meter->points.push_back({});
    }
    ServedMeters meters;
    meters.order = order;
    meters.units[1] = meter;
    return meters;
}

Bytes answer(const Bytes& request, const ServedMeters& meters, std::int64_t now = kLastGood + 10) {
    return modbus_test::replyTo(request, meters, now);
}

TEST(RequestAnswer, HoldingAndInputRegistersServeTheRecordsAndTheMeterBlockAlike) {
    const ServedMeters meters = servedMeters();
    for (int function : {3, 4}) {
        // The length field of 7 counts the unit, the function, the byte count and four data bytes,
        // which are 1.5 as 0x3FC00000.
        EXPECT_EQ(answer(read(1, function, 0, 2), meters),
                  (Bytes{0x12, 0x34, 0, 0, 0, 7, 1, static_cast<std::uint8_t>(function), 4, 0x3F,
                         0xC0, 0, 0}));
        const std::vector<std::uint16_t> block =
            registersOf(answer(read(1, function, 10000, 9), meters));
        // Registers 10000 to 10008 hold the number, manufacturer, version and medium, the last
        // good time 1'700'000'000 = 0x6553F100, the age of 10 s, the outcome and the count of 2
        // records.
        EXPECT_EQ(block, (std::vector<std::uint16_t>{0x0062, 0xDEE3, 0x2C2D, 0x0804, 0x6553, 0xF100,
                                                     10, 0, 2}));
    }
    // A read may start in the middle of a value and end in the middle of the block.
    EXPECT_EQ(registersOf(answer(read(1, 3, 1, 2), meters)),
              (std::vector<std::uint16_t>{0x0000, 0x7FC0}));
    EXPECT_EQ(registersOf(answer(read(1, 4, 10006, 2), meters)),
              (std::vector<std::uint16_t>{10, 0}));
}

TEST(RequestAnswer, CdabSwapsTheWordsOfEveryThirtyTwoBitValue) {
    const ServedMeters meters = servedMeters(WordOrder::LowWordFirst);
    EXPECT_EQ(registersOf(answer(read(1, 3, 0, 2), meters)),
              (std::vector<std::uint16_t>{0x0000, 0x3FC0}));
    // The number and the time are two words wide and swap; the manufacturer and the version with
    // medium are single registers and stay.
    EXPECT_EQ(registersOf(answer(read(1, 3, 10000, 6), meters)),
              (std::vector<std::uint16_t>{0xDEE3, 0x0062, 0x2C2D, 0x0804, 0xF100, 0x6553}));
}

TEST(RequestAnswer, TheAgeSaysHowOldTheValuesAreUpTo65535) {
    ServedMeters meters = servedMeters();
    const auto age = [&](std::int64_t now) {
        return registersOf(answer(read(1, 3, 10006, 1), meters, now)).at(0);
    };
    EXPECT_EQ(age(kLastGood), 0);
    EXPECT_EQ(age(kLastGood + 65535), 65535);
    EXPECT_EQ(age(kLastGood + 1'000'000), 65535);
    EXPECT_EQ(age(kLastGood - 5), 0);  // a clock set back gives no negative age
    // The change goes into a copy, which then replaces the unit's entry. Without a last good time
    // the age is 65535, the same as for values at least 65535 s old; the time words of 0 tell the
    // two apart.
    auto neverGood = std::make_shared<modbus::MeterRegisters>(*meters.units[1]);
    neverGood->lastGoodSeconds.reset();
    neverGood->outcome = 1;
    meters.units[1] = neverGood;
    EXPECT_EQ(registersOf(answer(read(1, 3, 10004, 4), meters)),
              (std::vector<std::uint16_t>{0, 0, 65535, 1}));
}

TEST(RequestAnswer, RequestsThatCannotBeServedGetTheirException) {
    const ServedMeters meters = servedMeters();
    // The cases also fix which check comes first. A write to a unit without a meter gets 0x01, so
    // the function is judged before the unit; 126 registers from 0 also run past the records but
    // get 0x03, so the count is judged before the range. Records end at register 3, the meter
    // block at 10008, and a read of two from 65535 must not wrap round to register 0.
    const struct {
        const char* name;
        Bytes request;
        std::uint8_t function;
        std::uint8_t code;
    } cases[] = {
        {"write single register", frame(1, 6, {0, 0, 0, 1}), 6, 0x01},
        {"write multiple registers", frame(1, 16, {0, 0, 0, 1, 2, 0, 7}), 16, 0x01},
        {"write single coil", frame(1, 5, {0, 0, 0xFF, 0}), 5, 0x01},
        {"read coils", read(1, 1, 0, 1), 1, 0x01},
        {"a write to a unit without a meter", frame(9, 6, {0, 0, 0, 1}), 6, 0x01},
        {"126 registers", read(1, 3, 0, 126), 3, 0x03},
        {"no registers", read(1, 4, 0, 0), 4, 0x03},
        {"unit 0", read(0, 3, 0, 2), 3, 0x0B},
        {"a unit without a meter", read(9, 3, 0, 2), 3, 0x0B},
        {"past the last record", read(1, 3, 3, 2), 3, 0x02},
        {"between the blocks", read(1, 3, 4, 1), 3, 0x02},
        {"just below the meter block", read(1, 4, 9999, 2), 4, 0x02},
        {"past the meter block", read(1, 3, 10008, 2), 3, 0x02},
        {"the top of the address space", read(1, 3, 65535, 2), 3, 0x02},
    };
    for (const auto& c : cases) {
        const Bytes reply = answer(c.request, meters);
        EXPECT_EQ(reply, (Bytes{0x12, 0x34, 0, 0, 0, 3, c.request[6],
                                static_cast<std::uint8_t>(c.function | 0x80), c.code}))
            << c.name;
    }
}

TEST(RequestAnswer, MalformedFramesCloseTheConnection) {
    const ServedMeters meters = servedMeters();
    Bytes otherProtocol = read(1, 3, 0, 2);
    otherProtocol[3] = 1;
    Bytes lengthTooShort = read(1, 3, 0, 2);
    lengthTooShort[5] = 5;
    // `frame` computes a fitting length for these two, so what is wrong is the read itself, which
    // takes exactly four bytes after the function code.
    const Bytes readWithMore = frame(1, 3, {0, 0, 0, 2, 0});
    const Bytes readWithLess = frame(1, 3, {0, 0, 0});
    // A length of 1 covers the unit alone and leaves no function code to answer.
    const Bytes onlyTheHeader = {0x12, 0x34, 0, 0, 0, 1, 1};
    Bytes lengthAboveAFrame = read(1, 3, 0, 2);
    lengthAboveAFrame[4] = 1;  // 256 + 6
    for (const Bytes& request : {otherProtocol, lengthTooShort, readWithMore, readWithLess,
                                 onlyTheHeader, lengthAboveAFrame, Bytes{}}) {
        const modbus::Answer result =
            modbus::answerRequest(request.data(), request.size(), meters, kLastGood);
        EXPECT_TRUE(result.close) << testing::PrintToString(request);
    }
}

TEST(RequestAnswer, TheLengthFieldSaysHowManyBytesAreStillToCome) {
    const Bytes write = frame(1, 0x2B, {0x0E, 1, 0});  // a function libmodbus does not frame
    // With two bytes in, the rest of the length field is asked for first: 6 - 2 = 4. With eight
    // in, the field is known to be 5, so the frame has 6 + 5 = 11 bytes and 3 are owed.
    EXPECT_EQ(modbus::bytesStillOwed(write.data(), 2), 4u);
    EXPECT_EQ(modbus::bytesStillOwed(write.data(), 8), 3u);
    EXPECT_EQ(modbus::bytesStillOwed(write.data(), write.size()), 0u);
    // 8 + 252 bytes make the longest frame. Its length field is 254, so adding 1 below stays
    // within the low byte and announces one byte too many, which must give a false result instead
    // of a count.
    Bytes longest = frame(1, 16, Bytes(252, 0));
    EXPECT_EQ(longest.size(), modbus::kMaxFrameSize);
    EXPECT_EQ(modbus::bytesStillOwed(longest.data(), 8), modbus::kMaxFrameSize - 8);
    longest.push_back(0);
    longest[5] += 1;
    EXPECT_FALSE(modbus::bytesStillOwed(longest.data(), 8));
    Bytes otherProtocol = write;
    otherProtocol[2] = 1;
    EXPECT_FALSE(modbus::bytesStillOwed(otherProtocol.data(), 8));
}

}  // namespace
