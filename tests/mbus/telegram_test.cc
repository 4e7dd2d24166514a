/*
 * Checks how raw bytes become a telegram and how a telegram is verified, measured and summed.
 * parseTelegram answers 0 for a complete telegram, a positive count of bytes still to be read, or
 * a negative class of failure: -1 for null or empty input, -2 for lengths, -3 for failed
 * verification and -4 for the start byte. Failures leave their message in state shared through
 * decoderErrorText, so tests set a known text first where they need to tell a fresh message from
 * an old one. Later tests alter fields by hand to reach checks that parsing would answer earlier.
 */
#include "mbus/telegram.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/mbus/frames.h"

namespace mbus {
namespace {

using test::Bytes;
using test::longFrame;

struct ParseCase {
    // Becomes part of the test's name, so it must be unique and hold nothing but letters, digits
    // or underscores.
    const char* name;
    Bytes bytes;
    // Positive when bytes are missing: the number to read before parsing again.
    int result;
    const char* error;  ///< expected decoderErrorText, or null when the call must leave it alone
};

// Found by GoogleTest through the parameter's namespace; it prints the case name in place of the
// raw struct.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class ParseTelegramTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTelegramTest, GivesResultAndMessage) {
    const ParseCase& c = GetParam();
    setDecoderError("previous");
    Telegram telegram{};
    EXPECT_EQ(parseTelegram(&telegram, c.bytes.data(), c.bytes.size()), c.result);
    EXPECT_STREQ(decoderErrorText(), c.error != nullptr ? c.error : "previous");
}

// Takes the bytes by value, so the caller's frame stays intact. index is not checked and must lie
// inside the frame.
Bytes withByte(Bytes bytes, std::size_t index, unsigned char value) {
    bytes[index] = value;
    return bytes;
}

Bytes appended(Bytes bytes, unsigned char value) {
    bytes.push_back(value);
    return bytes;
}

// Sums to 0x9D; a check sum byte of 0x9C must be refused with both sums shown.
const Bytes kBadChecksum = withByte(longFrame({0x01, 0x02, 0x20}, 0x72, 0x08, 0x00), 10, 0x9C);

// A long frame has L + 6 bytes: with L = 5 and three bytes present, 8 are missing. With the start
// byte alone the length is unknown, so 2 are asked for first. Lengths that differ or are below 3
// are refused as soon as three bytes are there, without waiting for the rest. The control code
// cases have a correct sum, so the code alone is to blame.
INSTANTIATE_TEST_SUITE_P(
    Frames, ParseTelegramTest,
    testing::Values(
        ParseCase{"ShortRequest", {0x10, 0x5B, 0xFE, 0x59, 0x16}, 0, nullptr},
        ParseCase{"Control", {0x68, 0x03, 0x03, 0x68, 0x53, 0xFE, 0x51, 0xA2, 0x16}, 0, nullptr},
        ParseCase{"AckAlone", {0xE5}, 0, nullptr},
        ParseCase{"AckWithTrailingBytes", {0xE5, 0x10, 0x00}, 0, nullptr},
        ParseCase{"LongHeadOnly", {0x68, 0x05, 0x05}, 8, nullptr},
        ParseCase{"LongStartOnly", {0x68}, 2, nullptr},
        ParseCase{"ShortStartOnly", {0x10}, 4, nullptr},
        ParseCase{"LongOneByteShort", {0x68, 0x03, 0x03, 0x68, 0x53, 0xFE, 0x51, 0xA2}, 1, nullptr},
        ParseCase{
            "ShortExtraByte", {0x10, 0x5B, 0xFE, 0x59, 0x16, 0x00}, -2, "Too much data in frame."},
        ParseCase{"LongExtraByte", appended(longFrame({0x01}), 0x16), -2,
                  "Too much data in frame."},
        ParseCase{"LengthsDisagree", {0x68, 0x04, 0x05}, -2, "Invalid M-Bus frame length."},
        ParseCase{
            "LengthZero", {0x68, 0x00, 0x00, 0x68, 0x08, 0x01}, -2, "Invalid M-Bus frame length."},
        ParseCase{"LengthOne", {0x68, 0x01, 0x01}, -2, "Invalid M-Bus frame length."},
        ParseCase{"LengthTwo",
                  {0x68, 0x02, 0x02, 0x68, 0x08, 0x01, 0x72, 0x7B, 0x16},
                  -2,
                  "Invalid M-Bus frame length."},
        ParseCase{"BadChecksum", kBadChecksum, -3, "Invalid checksum (0x9c != 0x9d)"},
        ParseCase{"ShortWithResponseCode",
                  {0x10, 0x08, 0x01, 0x09, 0x16},
                  -3,
                  "Unknown Control Code 0x08"},
        ParseCase{"LongWithHighControlCode", longFrame({0x01}, 0x72, 0x88), -3,
                  "Unknown Control Code 0x88"},
        ParseCase{"BadStop", withByte(longFrame({0x01}), 9, 0x17), -3, "No frame stop"},
        ParseCase{"ShortBadStop", {0x10, 0x5B, 0xFE, 0x59, 0x17}, -3, "No frame stop"},
        ParseCase{"BadSecondStart", withByte(longFrame({0x01}), 3, 0x69), -3, "No frame start"},
        ParseCase{"UnknownStart", {0x00, 0x01}, -4, "Invalid M-Bus frame start."}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(ParseTelegram, RejectsNullAndEmptyInput) {
    Telegram telegram{};
    const unsigned char byte = 0xE5;
    EXPECT_EQ(parseTelegram(&telegram, &byte, 0), -1);
    EXPECT_STREQ(decoderErrorText(), "Got null pointer to frame, data or zero data_size.");
    // Replaces the identical message of the call before, so the next check proves that null data
    // write it anew.
    setDecoderError("previous");
    EXPECT_EQ(parseTelegram(&telegram, nullptr, 1), -1);
    EXPECT_STREQ(decoderErrorText(), "Got null pointer to frame, data or zero data_size.");
    EXPECT_EQ(parseTelegram(nullptr, &byte, 1), -1);
}

TEST(ParseTelegram, FillsShortFrame) {
    const Bytes bytes = {0x10, 0x5B, 0xFE, 0x59, 0x16};
    Telegram telegram{};
    ASSERT_EQ(parseTelegram(&telegram, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(telegram.kind, SHORT);
    EXPECT_EQ(telegram.control, 0x5B);
    EXPECT_EQ(telegram.address, 0xFE);
    EXPECT_EQ(telegram.checksum, 0x59);
    EXPECT_EQ(telegram.stop, 0x16);
}

// L counts control, address and CI as well, so L = 3 leaves no data and makes the frame CONTROL,
// not LONG.
TEST(ParseTelegram, ControlFrameHasNoData) {
    const Bytes bytes = {0x68, 0x03, 0x03, 0x68, 0x53, 0xFE, 0x51, 0xA2, 0x16};
    Telegram telegram{};
    ASSERT_EQ(parseTelegram(&telegram, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(telegram.kind, CONTROL);
    EXPECT_EQ(telegram.dataSize, 0u);
    EXPECT_EQ(telegram.controlInformation, 0x51);
}

// L is 176 + 3 = 179, 0xB3. Read as signed characters, it and many data bytes would be negative
// and spoil length and sum.
TEST(ParseTelegram, LongFrameWithHighLengthVerifies) {
    Bytes data(176);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(0x80 + i);
    const Bytes bytes = longFrame(data);
    ASSERT_EQ(bytes[1], 0xB3);
    Telegram telegram{};
    ASSERT_EQ(parseTelegram(&telegram, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(telegram.kind, LONG);
    EXPECT_EQ(telegram.dataSize, 176u);
    EXPECT_EQ(telegram.data[175], static_cast<unsigned char>(0x80 + 175));
}

// 252 data bytes and 3 fixed ones give 255, the most that the length byte can express.
TEST(ParseTelegram, LargestFrameFillsWholeDataArray) {
    const Bytes bytes = longFrame(Bytes(252, 0xAA));
    Telegram telegram{};
    ASSERT_EQ(parseTelegram(&telegram, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(telegram.dataSize, 252u);
    EXPECT_EQ(telegramLength(&telegram), 255u);
}

// Fields are filled before verification, so a caller can still look at a refused telegram after
// -3.
TEST(ParseTelegram, FailedVerificationKeepsEveryField) {
    Telegram telegram{};
    ASSERT_EQ(parseTelegram(&telegram, kBadChecksum.data(), kBadChecksum.size()), -3);
    EXPECT_EQ(telegram.control, 0x08);
    EXPECT_EQ(telegram.address, 0x00);
    EXPECT_EQ(telegram.controlInformation, 0x72);
    ASSERT_EQ(telegram.dataSize, 3u);
    EXPECT_EQ(telegram.data[2], 0x20);
    EXPECT_EQ(telegram.checksum, 0x9C);
}

// A zeroed telegram has no valid kind, so one that was never parsed cannot pass.
TEST(VerifyTelegram, RejectsUnfilledAndUnknownKinds) {
    Telegram telegram{};
    EXPECT_EQ(verifyTelegram(&telegram), -1);
    EXPECT_STREQ(decoderErrorText(), "Unknown frame type 0x00");
    telegram.kind = static_cast<TelegramKind>(5);
    EXPECT_EQ(verifyTelegram(&telegram), -1);
    EXPECT_STREQ(decoderErrorText(), "Unknown frame type 0x05");
    EXPECT_EQ(verifyTelegram(nullptr), -1);
    EXPECT_STREQ(decoderErrorText(), "Got null pointer to frame.");
}

TEST(VerifyTelegram, ChecksLengthAgainstData) {
    Telegram telegram{};
    const Bytes bytes = longFrame({0x01, 0x02});
    ASSERT_EQ(parseTelegram(&telegram, bytes.data(), bytes.size()), 0);
    // Two data bytes make both lengths 5. Changing one breaks their agreement; setting both to 6
    // makes them agree but contradict dataSize + 3.
    telegram.length2 = 6;
    EXPECT_EQ(verifyTelegram(&telegram), -1);
    EXPECT_STREQ(decoderErrorText(), "Frame length 1 != 2");
    telegram.length1 = telegram.length2 = 6;
    EXPECT_EQ(verifyTelegram(&telegram), -1);
    EXPECT_STREQ(decoderErrorText(), "Frame length 1 != calc length");
}

// The kind picks what is added, modulo 256: none gives 0, SHORT F0 + 20 = 0x10, CONTROL adds the
// CI for 0x11, LONG the data for 0x16. The length goes by kind too, so CONTROL stays 3 although
// dataSize is 1.
TEST(TelegramChecksum, WrapsAndDependsOnKind) {
    Telegram telegram{};
    telegram.control = 0xF0;
    telegram.address = 0x20;
    telegram.controlInformation = 0x01;
    telegram.data[0] = 0x05;
    telegram.dataSize = 1;
    EXPECT_EQ(telegramChecksum(&telegram), 0);
    telegram.kind = SHORT;
    EXPECT_EQ(telegramChecksum(&telegram), 0x10);
    telegram.kind = CONTROL;
    EXPECT_EQ(telegramChecksum(&telegram), 0x11);
    telegram.kind = LONG;
    EXPECT_EQ(telegramChecksum(&telegram), 0x16);
    EXPECT_EQ(telegramLength(&telegram), 4u);
    telegram.kind = CONTROL;
    EXPECT_EQ(telegramLength(&telegram), 3u);
    telegram.kind = ACK;
    EXPECT_EQ(telegramLength(&telegram), 0u);
}

}  // namespace
}  // namespace mbus
