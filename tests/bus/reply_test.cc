/*
 * Checks how received bytes are judged and how a reading of several telegrams proceeds, with no
 * line involved. Sample replies are taken as they are, damaged or merged, then classified by
 * content, line error and context. The last two tests feed telegrams to a TelegramSequence, whose
 * answer says whether to request again and whose FCB must be read anew after each accepted
 * telegram.
 */
#include <gtest/gtest.h>

#include "bus/bus_reply.h"
#include "bus/telegram_sequence.h"
#include "sim/samples.h"

namespace bus {
namespace {

// Returns a copy, so a test may damage it freely. The name has to exist, because the lookup result
// is dereferenced unchecked.
Bytes sample(const char* name) { return sim::findSample(name)->reply; }

// fromEnd counts from one: 1 is the stop byte and 2 the checksum. Zero would index past the end,
// and it may not exceed the size.
Bytes withLastByteChanged(Bytes bytes, std::size_t fromEnd, std::uint8_t value) {
    bytes[bytes.size() - fromEnd] = value;
    return bytes;
}

// Two replies as the wire carries them when both meters talk at once.
Bytes anded(const Bytes& a, const Bytes& b) {
    // The shorter reply is padded with 0xFF, which leaves the longer one's remaining bytes as they
    // are under AND. For E5 against a long frame the first byte becomes 0xE5 & 0x68 = 0x60.
    Bytes out(std::max(a.size(), b.size()), 0xFF);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = (i < a.size() ? a[i] : 0xFF) & (i < b.size() ? b[i] : 0xFF);
    return out;
}

TEST(ReplyClass, Table) {
    Bytes heat = sample("heat");
    // Adding one makes the sum wrong whatever it was; the cast wraps 0xFF to zero.
    Bytes badSum =
        withLastByteChanged(heat, 2, static_cast<std::uint8_t>(heat[heat.size() - 2] + 1));
    // The same bytes can mean different things: a wrong checksum is Corrupt when one meter was
    // asked, but a Collision when several may have answered. A line error turns even a sound frame
    // into a collision. The request frame has a right checksum, 0x53 + 0xFE + 0x51 = 0x1A2, and is
    // still Corrupt because its control byte is not a reply's.
    struct Case {
        const char* what;
        Bytes bytes;
        bool lineError;
        ReplyContext context;
        ReplyKind kind;
    } cases[] = {
        {"nothing", {}, false, ReplyContext::Single, ReplyKind::Silence},
        {"a lone E5", {0xE5}, false, ReplyContext::Shared, ReplyKind::Ack},
        {"E5 and more", {0xE5, 0xE5}, false, ReplyContext::Shared, ReplyKind::Collision},
        {"a sound reply", heat, false, ReplyContext::Shared, ReplyKind::Frame},
        {"a sound reply with a line error", heat, true, ReplyContext::Single, ReplyKind::Collision},
        {"the 10-byte error frame", sample("error-short"), false, ReplyContext::Single,
         ReplyKind::MeterError},
        {"wrong checksum to one meter", badSum, false, ReplyContext::Single, ReplyKind::Corrupt},
        {"wrong checksum after a selection", badSum, false, ReplyContext::Shared,
         ReplyKind::Collision},
        {"wrong stop", withLastByteChanged(heat, 1, 0x17), false, ReplyContext::Single,
         ReplyKind::Corrupt},
        {"two long replies ANDed", anded(heat, sample("water")), false, ReplyContext::Shared,
         ReplyKind::Collision},
        {"an acknowledgement ANDed with a reply", anded({0xE5}, heat), false, ReplyContext::Shared,
         ReplyKind::Collision},
        {"noise", {0x00, 0x3C, 0xA5}, false, ReplyContext::Single, ReplyKind::Collision},
        {"a cut frame", Bytes(heat.begin(), heat.begin() + 20), false, ReplyContext::Single,
         ReplyKind::Collision},
        {"a request frame, not a reply",
         {0x68, 0x03, 0x03, 0x68, 0x53, 0xFE, 0x51, 0xA2, 0x16},
         false,
         ReplyContext::Single,
         ReplyKind::Corrupt},
    };
    for (const Case& c : cases) {
        BusReply reply = classifyReply(c.bytes.data(), c.bytes.size(), c.lineError, c.context);
        // One side is made a std::string so that the contents are compared and not two pointers.
        EXPECT_EQ(replyKindName(reply.kind), std::string(replyKindName(c.kind))) << c.what;
        // The raw bytes are kept for each kind of reply, also for noise and cut frames.
        EXPECT_EQ(reply.bytes, c.bytes) << c.what;
    }
}

TEST(ReplyClass, ReadsAddressesAndTheMetersError) {
    Bytes heat = sample("heat");
    BusReply reply = classifyReply(heat.data(), heat.size(), false, ReplyContext::Single);
    ASSERT_TRUE(reply.hasSecondary);
    EXPECT_EQ(formatSecondaryAddress(reply.secondary), "064795872D2C0804");
    EXPECT_EQ(reply.address, 1);
    // -1 stands for no error, so that zero remains usable as a code.
    EXPECT_EQ(reply.errorCode, -1);

    Bytes fixed = sample("fixed");
    reply = classifyReply(fixed.data(), fixed.size(), false, ReplyContext::Single);
    ASSERT_TRUE(reply.hasSecondary);
    // This reply yields only the identification; the parts it does not supply stay wildcards.
    EXPECT_EQ(formatSecondaryAddress(reply.secondary), "55667788FFFFFFFF");

    Bytes error = sample("error-short");
    reply = classifyReply(error.data(), error.size(), false, ReplyContext::Single);
    EXPECT_EQ(reply.errorCode, 8);
    EXPECT_FALSE(reply.hasSecondary);
}

TEST(ReplyClass, FrameSizeFromItsOwnLength) {
    // With too few bytes the answer is how many to wait for: 4 after a 0x68, until both length
    // bytes are in. Then it is the length plus six, so 0x1F gives 37 and 0xFF gives 261. Zero
    // means that no frame can begin this way: unequal lengths, a length below 3, or an unknown
    // first byte.
    struct Case {
        Bytes start;
        std::size_t size;
    } cases[] = {
        {{}, 1},
        {{0xE5}, 1},
        {{0x10}, 5},
        {{0x68}, 4},
        {{0x68, 0x1F}, 4},
        {{0x68, 0x1F, 0x1F}, 0x1F + 6},
        {{0x68, 0xFF, 0xFF, 0x68}, 0xFF + 6},
        {{0x68, 0x1F, 0x1E}, 0},
        {{0x68, 0x02, 0x02}, 0},
        {{0x60, 0x1F}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expectedFrameSize(c.start.data(), c.start.size()), c.size)
            << c.start.size() << " bytes";
}

TEST(TelegramSequence, TogglesTheFcbUntilTheLastTelegram) {
    const sim::Sample* multi = sim::findSample("multi");
    TelegramSequence sequence;
    EXPECT_TRUE(sequence.fcb()) << "the first request after a reset has the FCB set";
    EXPECT_TRUE(moreRecordsFollow(multi->reply));
    // Accepting a telegram that announces more flips the FCB, so the three requests carry it set,
    // clear and set.
    EXPECT_EQ(sequence.accept(multi->reply), SequenceStep::RequestNext);
    EXPECT_FALSE(sequence.fcb());
    EXPECT_EQ(sequence.accept(multi->moreTelegrams[0]), SequenceStep::RequestNext);
    EXPECT_TRUE(sequence.fcb());
    EXPECT_FALSE(moreRecordsFollow(multi->moreTelegrams[1]));
    EXPECT_EQ(sequence.accept(multi->moreTelegrams[1]), SequenceStep::Done);
    EXPECT_EQ(sequence.telegrams().size(), 3u);
}

TEST(TelegramSequence, StopsAtARepeatAndAtTheLimit) {
    const sim::Sample* multi = sim::findSample("multi");
    TelegramSequence repeated;
    EXPECT_EQ(repeated.accept(multi->reply), SequenceStep::RequestNext);
    // The same telegram with the next access number is still the same telegram.
    Bytes again = multi->reply;
    // Seven bytes lead up to the data and the access number follows eight bytes of address, hence
    // offset 15.
    again[7 + 8] = static_cast<std::uint8_t>(again[7 + 8] + 1);
    // The checksum rises by the same one, modulo 256, so the altered telegram is still a valid
    // frame and differs only in its access number.
    again[again.size() - 2] = static_cast<std::uint8_t>(again[again.size() - 2] + 1);
    EXPECT_EQ(repeated.accept(again), SequenceStep::Repeated);
    // The repeat is recognised but not stored.
    EXPECT_EQ(repeated.telegrams().size(), 1u);

    TelegramSequence limited(2);
    EXPECT_EQ(limited.accept(multi->reply), SequenceStep::RequestNext);
    // The telegram that reaches the limit is still kept. Limit is the answer because it announces
    // a third one.
    EXPECT_EQ(limited.accept(multi->moreTelegrams[0]), SequenceStep::Limit);
    EXPECT_EQ(limited.telegrams().size(), 2u);

    TelegramSequence single;
    EXPECT_FALSE(moreRecordsFollow(sample("heat")));
    EXPECT_EQ(single.accept(sample("heat")), SequenceStep::Done);
}

}  // namespace
}  // namespace bus
