/*
 * Checks the library decoder that turns reply bytes into an XML document, and the separate count
 * of the records in that document. Frames come from longFrame and go through the local decode
 * helper; on success the text is replaced, on failure it is left alone and decoderErrorText gives
 * the reason. That reason belongs to the calling thread and its latest decode, so it is read right
 * after the call.
 */
#include "mbus/decode_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/mbus/frames.h"

namespace mbus {
namespace {

using test::Bytes;
using test::concat;
using test::kamstrupHeader;
using test::longFrame;

bool decode(const Bytes& bytes, std::string& xml) {
    return decodeReplyXml(bytes.data(), static_cast<int>(bytes.size()), xml);
}

// The text starts as "old" to show that it is replaced, not appended to. The header's first four
// bytes, 78 56 34 12, are the id with its lowest digits first.
TEST(DecodeReplyXml, DecodesValidReply) {
    std::string xml = "old";
    ASSERT_TRUE(
        decode(longFrame(concat(kamstrupHeader, {0x04, 0x06, 0x39, 0x30, 0x00, 0x00})), xml));
    EXPECT_EQ(xml.rfind("<MBusData>\n    <SlaveInformation>\n        <Id>12345678</Id>\n", 0), 0u);
    EXPECT_NE(xml.find("<Value>12345</Value>"), std::string::npos);
}

TEST(DecodeReplyXml, DecodesTelegramThatFailedOnlyVerification) {
    Bytes frame = longFrame({0x05}, 0x70);
    // Spoils the check sum alone. Decoding still succeeds, yet the error text reports the check
    // sum, so the return value decides about success and not the presence of an error text.
    frame[frame.size() - 2] ^= 0xFF;
    std::string xml;
    ASSERT_TRUE(decode(frame, xml));
    EXPECT_NE(xml.find("<Error>More than 10 DIFE\xC2\xB4s</Error>"), std::string::npos);
    EXPECT_EQ(std::string(decoderErrorText()).rfind("Invalid checksum", 0), 0u);
}

// The first three inputs end before a control information byte, and their message therefore names
// 0x00. The last two are complete frames refused for their code and for having no data.
TEST(DecodeReplyXml, LeavesTextAloneWhenNothingDecodes) {
    const struct {
        Bytes bytes;
        const char* error;
    } cases[] = {
        {{}, "Unknown control information 0x00"},
        {{0xE5}, "Unknown control information 0x00"},
        {{0x68, 0x19, 0x19, 0x68}, "Unknown control information 0x00"},
        {longFrame({0x01}, 0x51), "Unknown control information 0x51"},
        {longFrame({}, 0x72), "Got zero data_size."},
    };
    for (const auto& c : cases) {
        std::string xml = "old";
        EXPECT_FALSE(decode(c.bytes, xml));
        EXPECT_EQ(xml, "old");
        EXPECT_STREQ(decoderErrorText(), c.error);
    }
    std::string xml = "old";
    // A null pointer and a negative length are refused like bytes that do not decode, without
    // touching the text.
    EXPECT_FALSE(decodeReplyXml(nullptr, 5, xml));
    EXPECT_FALSE(decodeReplyXml(kamstrupHeader.data(), -1, xml));
    EXPECT_EQ(xml, "old");
}

// The texts are per thread, so two threads decoding at once get their own documents.
TEST(DecodeReplyXml, ThreadsDoNotShareTexts) {
    const Bytes energy = longFrame(concat(kamstrupHeader, {0x04, 0x06, 0x39, 0x30, 0x00, 0x00}));
    const Bytes date = longFrame(concat(kamstrupHeader, {0x42, 0x6C, 0x67, 0x23}));
    std::string expectedEnergy;
    std::string expectedDate;
    // Both expected documents are made before the threads start; they differ, so a text shared
    // between threads would show up as a mismatch.
    ASSERT_TRUE(decode(energy, expectedEnergy));
    ASSERT_TRUE(decode(date, expectedDate));
    bool same[2] = {true, true};
    auto run = [](const Bytes& bytes, const std::string& expected, bool& ok) {
        for (int i = 0; i < 2000; ++i) {
            std::string xml;
            // Once false, ok stays false and the remaining decodes are skipped. The threads write
            // to separate flags, which are read after the joins.
            ok = ok && decode(bytes, xml) && xml == expected;
        }
    };
    // std::thread copies its arguments, so std::ref is needed for the result to reach same.
    std::thread first(run, std::cref(energy), std::cref(expectedEnergy), std::ref(same[0]));
    std::thread second(run, std::cref(date), std::cref(expectedDate), std::ref(same[1]));
    first.join();
    second.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}

// The meanings of a reading are matched with its records by this count, so it must be what the
// document holds, whatever the reply is.
TEST(DocumentRecordCount, IsTheNumberOfRecordsTheDocumentHolds) {
    const struct {
        const char* what;
        Bytes bytes;
        std::size_t records;
    } cases[] = {
        {"two records",
         longFrame(
             concat(kamstrupHeader, {0x04, 0x06, 0x39, 0x30, 0x00, 0x00, 0x01, 0xFD, 0x17, 0x00})),
         2},
        // The document reads the first filler as a record that swallows the rest.
        {"idle fillers", longFrame(concat(kamstrupHeader, {0x2F, 0x2F, 0x01, 0x13, 0x05, 0x1F})),
         1},
        {"a plain-text unit after VIF 0xFC",
         longFrame(concat(kamstrupHeader, {0x01, 0xFC, 0x01, 0x41, 0x05})), 2},
        {"header only", longFrame(kamstrupHeader), 0},
        {"fixed data", longFrame(Bytes(16, 0x00), 0x73), 2},
        {"application error", longFrame({0x08}, 0x70), 0},
        {"an unknown CI", longFrame(concat(kamstrupHeader, {0x01, 0x13, 0x05}), 0x7A), 0},
        {"a lone acknowledgement", {0xE5}, 0},
    };
    for (const auto& c : cases) {
        std::string xml;
        std::size_t elements = 0;
        if (decode(c.bytes, xml)) {
            // The space after the tag name keeps closing tags out of the count, and at + 1 moves
            // the search past the match just found. When nothing decodes, elements stays 0 and the
            // count must be 0 as well.
            for (std::size_t at = xml.find("<DataRecord "); at != std::string::npos;
                 at = xml.find("<DataRecord ", at + 1))
                ++elements;
        }
        EXPECT_EQ(elements, c.records) << c.what;
        EXPECT_EQ(documentRecordCount(c.bytes.data(), c.bytes.size()), c.records) << c.what;
    }
}

}  // namespace
}  // namespace mbus
