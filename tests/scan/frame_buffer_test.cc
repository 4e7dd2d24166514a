#include "scan/frame_buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace scan {
namespace {

using S = ScanStatus;

using Bytes = std::vector<unsigned char>;

Bytes contents(const FrameBuffer& frame) { return Bytes(frame.buf, frame.buf + frame.len); }

void fill(FrameBuffer& frame, const Bytes& bytes) {
    for (unsigned char b : bytes) frame.pushByte(b);
}

// A sound long frame of 24 bytes: 68 12 12 68 08 01 72, 15 data bytes, checksum, 16.
Bytes soundReply() {
    Bytes frame = {0x68, 0x12, 0x12, 0x68, 0x08, 0x01, 0x72};
    for (unsigned char b = 1; b <= 15; ++b) frame.push_back(b);
    unsigned char sum = 0;
    for (std::size_t i = 4; i < frame.size(); ++i) sum = static_cast<unsigned char>(sum + frame[i]);
    frame.push_back(sum);
    frame.push_back(0x16);
    return frame;
}

TEST(SelectFrame, Table) {
    struct Case {
        std::u16string id;
        Bytes frame;
    } cases[] = {
        {u"06479587",
         {0x68, 0x0B, 0x0B, 0x68, 0x53, 0xFD, 0x52, 0x87, 0x95, 0x47, 0x06, 0xFF, 0xFF, 0xFF, 0xFF,
          0x07, 0x16}},
        // Seven digits: the last piece has one digit and is sent first.
        {u"1234567",
         {0x68, 0x0B, 0x0B, 0x68, 0x53, 0xFD, 0x52, 0x07, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF,
          0x41, 0x16}},
        // Pieces read as hexadecimal like strtol: F nibbles are wildcards, junk reads as 0.
        {u"0647FFFF",
         {0x68, 0x0B, 0x0B, 0x68, 0x53, 0xFD, 0x52, 0xFF, 0xFF, 0x47, 0x06, 0xFF, 0xFF, 0xFF, 0xFF,
          0xE9, 0x16}},
        {u"zz 1-201",
         {0x68, 0x0B, 0x0B, 0x68, 0x53, 0xFD, 0x52, 0x01, 0xFE, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
          0x9E, 0x16}},
    };
    for (const Case& c : cases) {
        AckReplyBuffer request;
        ASSERT_TRUE(buildSelectFrame(c.id, request));
        EXPECT_EQ(contents(request), c.frame);
        EXPECT_EQ(request.status, ScanStatus::Success);
    }
}

TEST(SelectFrame, RefusesNumbersThatDoNotGiveFourPieces) {
    // "1234567é" is nine bytes in UTF-8, so five pieces.
    for (std::u16string id : {u"", u"123456", u"123456789", u"1234567\u00e9"}) {
        AckReplyBuffer request;
        EXPECT_FALSE(buildSelectFrame(id, request));
        EXPECT_EQ(request.len, 0u);
    }
}

TEST(DataRequest, IsReqUd2ToTheSelectedMeter) {
    DataReplyBuffer request;
    buildDataRequest(request);
    EXPECT_EQ(contents(request), (Bytes{0x10, 0x5B, 0xFD, 0x58, 0x16}));
    EXPECT_EQ(request.status, ScanStatus::Success);
}

TEST(FrameBuffer, ChecksumOfAShortBufferIsZeroAndPushStopsWhenFull) {
    AckReplyBuffer frame;
    fill(frame, {0x68, 0x0B});
    frame.appendChecksumAndStop();
    EXPECT_EQ(contents(frame), (Bytes{0x68, 0x0B, 0x00, 0x16}));

    frame.reset();
    EXPECT_EQ(frame.len, 0u);
    EXPECT_EQ(frame.status, ScanStatus::PortFailed);
    for (std::size_t i = 0; i < FrameBuffer::kCapacity; ++i) ASSERT_TRUE(frame.pushByte(0x68));
    EXPECT_FALSE(frame.pushByte(0x01));
    EXPECT_EQ(frame.len, FrameBuffer::kCapacity);
}

TEST(SplitPairs, CutsFromTheStart) {
    std::vector<std::string> pieces = {"old"};
    splitPairs("", pieces);
    EXPECT_TRUE(pieces.empty());
    splitPairs("12345", pieces);
    EXPECT_EQ(pieces, (std::vector<std::string>{"12", "34", "5"}));
}

TEST(AckReply, Classify) {
    struct Case {
        Bytes bytes;
        ScanStatus status;
        ScanStatus expected;
    } cases[] = {
        {{0xE5}, S::Success, S::Success},  {{0xE5, 0x10, 0x16}, S::Success, S::Success},
        {{0xA2}, S::Success, S::BadReply}, {{}, S::Success, S::BadReply},
        {{0xE5}, S::Timeout, S::Timeout},  {{0xE5}, S::BadReply, S::BadReply},
    };
    for (const Case& c : cases) {
        AckReplyBuffer reply;
        fill(reply, c.bytes);
        reply.status = c.status;
        EXPECT_EQ(reply.classify(), c.expected);
        EXPECT_EQ(reply.status, c.status) << "the ack reply does not store its result";
        EXPECT_EQ(reply.isComplete(), !c.bytes.empty());
    }
}

TEST(DataReply, CompletenessDropsLeadingBytes) {
    Bytes sound = soundReply();
    struct Case {
        const char* what;
        Bytes bytes;
        bool complete;
        std::size_t lenAfter;
    } cases[] = {
        {"lone E5", {0xE5}, true, 1},
        {"two E5 are noise", {0xE5, 0xE5}, false, 0},
        {"noise only", {0x00, 0xFF, 0x10}, false, 0},
        {"sound frame", sound, true, 24},
        {"one byte short", Bytes(sound.begin(), sound.end() - 1), false, 23},
    };
    for (const Case& c : cases) {
        DataReplyBuffer reply;
        fill(reply, c.bytes);
        EXPECT_EQ(reply.isComplete(), c.complete) << c.what;
        EXPECT_EQ(reply.len, c.lenAfter) << c.what;
    }

    DataReplyBuffer noisy;
    fill(noisy, {0x00, 0xE5, 0x16});
    fill(noisy, sound);
    ASSERT_TRUE(noisy.isComplete());
    EXPECT_EQ(contents(noisy), sound);
    noisy.status = ScanStatus::Success;
    EXPECT_EQ(noisy.classify(), ScanStatus::Success);
}

TEST(DataReply, AWholeFrameUnder24BytesIsNeverComplete) {
    // 68 04 04 68 08 01 70 08 81 16: an application error frame, sound but 10 bytes.
    DataReplyBuffer reply;
    fill(reply, {0x68, 0x04, 0x04, 0x68, 0x08, 0x01, 0x70, 0x08, 0x81, 0x16});
    EXPECT_FALSE(reply.isComplete());
}

TEST(DataReply, Classify) {
    Bytes sound = soundReply();
    Bytes badSum = sound;
    badSum[badSum.size() - 2] ^= 0x01;
    Bytes trailing = sound;
    trailing.push_back(0x00);  // moves the checksum position
    Bytes noSecondStart = sound;
    noSecondStart[3] = 0x69;
    struct Case {
        const char* what;
        Bytes bytes;
        ScanStatus status;
        ScanStatus expected;
    } cases[] = {
        {"sound", sound, S::Success, S::Success},
        {"lone E5", {0xE5}, S::Success, S::AckOnly},
        {"bad checksum", badSum, S::Success, S::BadReply},
        {"byte beyond the frame", trailing, S::Success, S::BadReply},
        {"no second start", noSecondStart, S::Success, S::BadReply},
        {"time-out passes", sound, S::Timeout, S::Timeout},
        {"failure passes", {0xE5}, S::BadReply, S::BadReply},
    };
    for (const Case& c : cases) {
        DataReplyBuffer reply;
        fill(reply, c.bytes);
        reply.status = c.status;
        EXPECT_EQ(reply.classify(), c.expected) << c.what;
        EXPECT_EQ(reply.status, c.expected) << c.what;
    }
}

}  // namespace
}  // namespace scan
