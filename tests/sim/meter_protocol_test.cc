/*
 * Tests one simulated meter at the level of bytes, without a device. A request goes to
 * MeterProtocol::receive, which returns transmissions with their pauses, and the tests join or
 * inspect these. The meter keeps its selection and any incomplete input between calls, so the
 * order of requests in a test is part of what it checks. The last tests hold the built-in samples
 * against the project's own telegram decoder, which ties the simulator to what the reading side
 * accepts.
 */
#include "sim/meter_protocol.h"

#include <gtest/gtest.h>

#include "mbus/decode_reply.h"
#include "mbus/telegram.h"
#include "sim/samples.h"

namespace sim {
namespace {

using Bytes = std::vector<unsigned char>;

// Address 0xFD speaks to the meter chosen by a selection frame. The checksum is 0x5B + 0xFD =
// 0x158, cut to 0x58.
const Bytes kReqUd2 = {0x10, 0x5B, 0xFD, 0x58, 0x16};
const Bytes kSndNke = {0x10, 0x40, 0xFD, 0x3D, 0x16};
const Bytes kReply = {0x68, 0x03, 0x03, 0x68, 0x08, 0x01, 0x72, 0x7B, 0x16};

/// The selection frame for 8 address bytes: id (LSB first), manufacturer, version, medium.
Bytes selection(const Bytes& address) {
    // The length byte 0x0B is 11, the three bytes 53 FD 52 plus the eight address bytes. The frame
    // is complete with 17 bytes.
    Bytes frame = {0x68, 0x0B, 0x0B, 0x68, 0x53, 0xFD, 0x52};
    // Reserved first: GCC 12 at -O3 reports a false -Warray-bounds on the insert otherwise.
    frame.reserve(frame.size() + address.size() + 2);
    frame.insert(frame.end(), address.begin(), address.end());
    unsigned char sum = 0;
    for (std::size_t i = 4; i < frame.size(); ++i) sum = static_cast<unsigned char>(sum + frame[i]);
    frame.push_back(sum);
    frame.push_back(0x16);
    return frame;
}

// The identity is read from the sample's own telegram, so the number is not written down a second
// time here.
Identity heatIdentity() { return identityFromReply(findSample("heat")->reply); }

/// Every byte the meter answers to `input`, pauses ignored.
Bytes answer(MeterProtocol& meter, const Bytes& input) {
    Bytes out;
    for (const Transmission& t : meter.receive(input.data(), input.size()))
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
    return out;
}

TEST(Selection, MatchesWithWildcards) {
    Identity heat = heatIdentity();  // 06479587, KAM (2D 2C), version 8, medium 4
    // An F nibble in the number matches any digit: F5 fits 95 and 4F fits 47. For manufacturer,
    // version and medium the wildcard is FF, and each can be left open while the number is still
    // compared.
    struct Case {
        const char* what;
        Bytes address;
        bool matches;
    } cases[] = {
        {"exact", {0x87, 0x95, 0x47, 0x06, 0x2D, 0x2C, 0x08, 0x04}, true},
        {"all wildcards", {0x87, 0x95, 0x47, 0x06, 0xFF, 0xFF, 0xFF, 0xFF}, true},
        {"wildcard nibbles", {0xFF, 0xF5, 0x4F, 0x06, 0xFF, 0xFF, 0xFF, 0xFF}, true},
        {"wrong digit", {0x88, 0x95, 0x47, 0x06, 0xFF, 0xFF, 0xFF, 0xFF}, false},
        {"wrong manufacturer", {0x87, 0x95, 0x47, 0x06, 0x2D, 0x2D, 0xFF, 0xFF}, false},
        {"half a manufacturer wildcard", {0x87, 0x95, 0x47, 0x06, 0xFF, 0x2D, 0xFF, 0xFF}, false},
        {"wrong version", {0x87, 0x95, 0x47, 0x06, 0xFF, 0xFF, 0x09, 0xFF}, false},
        {"wrong medium", {0x87, 0x95, 0x47, 0x06, 0xFF, 0xFF, 0xFF, 0x07}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(selectionMatches(heat, c.address.data()), c.matches) << c.what;

    Identity unknown;  // no header, no --id: any number selects it
    // Case 3 is the wrong digit that the heat meter refused; a meter without a known number
    // accepts it.
    EXPECT_TRUE(selectionMatches(unknown, cases[3].address.data()));
}

TEST(MeterNumber, ParsesDecimalDigitsAsBcd) {
    unsigned char id[4];
    ASSERT_TRUE(parseMeterNumber("06479587", id));
    // The digits are packed two to a byte with the last pair first. The parentheses around the
    // braces keep the preprocessor from reading the commas as macro arguments.
    EXPECT_EQ(Bytes(id, id + 4), (Bytes{0x87, 0x95, 0x47, 0x06}));
    ASSERT_TRUE(parseMeterNumber("123", id));
    // A short number is filled with zeros on the left: 123 is taken as 00000123 and gives 23 01 00
    // 00.
    EXPECT_EQ(Bytes(id, id + 4), (Bytes{0x23, 0x01, 0x00, 0x00}));
    // The last entry has eight characters, so it is refused for its minus sign and not for its
    // length.
    for (const char* bad : {"", "123456789", "1234567a", "-1234567"})
        EXPECT_FALSE(parseMeterNumber(bad, id)) << bad;
}

TEST(MeterProtocol, AnswersDataOnlyWhenSelected) {
    MeterProtocol meter(heatIdentity(), kReply, FaultMode::None);
    Bytes select = selection({0x87, 0x95, 0x47, 0x06, 0xFF, 0xFF, 0xFF, 0xFF});
    // Differs from the meter's number in one digit, 88 for 87, so it selects some other meter.
    Bytes other = selection({0x88, 0x95, 0x47, 0x06, 0xFF, 0xFF, 0xFF, 0xFF});

    EXPECT_EQ(answer(meter, kReqUd2), Bytes{}) << "not selected yet";
    EXPECT_EQ(answer(meter, select), Bytes{0xE5});
    EXPECT_EQ(answer(meter, kReqUd2), kReply);
    EXPECT_EQ(answer(meter, kReqUd2), kReply) << "stays selected";
    EXPECT_EQ(answer(meter, other), Bytes{}) << "another meter's selection deselects";
    EXPECT_EQ(answer(meter, kReqUd2), Bytes{});
    EXPECT_EQ(answer(meter, select), Bytes{0xE5});
    EXPECT_EQ(answer(meter, kSndNke), Bytes{0xE5});
    EXPECT_EQ(answer(meter, kReqUd2), Bytes{}) << "SND_NKE deselects";
    // Five data requests were sent and two were answered; those made while the meter was not
    // selected do not count.
    EXPECT_EQ(meter.dataRequests(), 2);
}

TEST(MeterProtocol, ResynchronisesOnSplitAndDamagedInput) {
    MeterProtocol meter(heatIdentity(), kReply, FaultMode::None);
    Bytes select = selection({0x87, 0x95, 0x47, 0x06, 0xFF, 0xFF, 0xFF, 0xFF});
    Bytes damaged = select;
    // Index 15 is the checksum, the last byte but one of 17. Flipping one bit spoils the sum and
    // leaves the structure of the frame intact.
    damaged[15] ^= 0x01;  // checksum

    EXPECT_EQ(answer(meter, damaged), Bytes{});
    // The bytes 68 and 10 are start bytes of a long and a short frame, so the meter must give up
    // two false starts before it reaches the real one.
    Bytes noisy = {0x00, 0x68, 0x10};
    noisy.insert(noisy.end(), select.begin(), select.end());
    // The cut lies after the three noise bytes and six bytes of the frame. The meter has to stay
    // silent and keep these until the rest arrives.
    EXPECT_EQ(answer(meter, Bytes(noisy.begin(), noisy.begin() + 9)), Bytes{});
    EXPECT_EQ(answer(meter, Bytes(noisy.begin() + 9, noisy.end())), Bytes{0xE5});
    Bytes both = kReqUd2;
    both.insert(both.end(), kReqUd2.begin(), kReqUd2.end());
    Bytes twice = kReply;
    twice.insert(twice.end(), kReply.begin(), kReply.end());
    // Two requests in one chunk get two replies. The meter is selected here thanks to the split
    // frame above.
    EXPECT_EQ(answer(meter, both), twice);
}

TEST(MeterProtocol, FaultsShapeTheDataReply) {
    Bytes select = selection({0x87, 0x95, 0x47, 0x06, 0xFF, 0xFF, 0xFF, 0xFF});
    // Each run uses a new meter and sends a selection followed by a data request. The pair holds
    // what was sent for each.
    auto run = [&](FaultMode fault) {
        MeterProtocol meter(heatIdentity(), findSample("heat")->reply, fault);
        std::vector<Transmission> ack = meter.receive(select.data(), select.size());
        std::vector<Transmission> data = meter.receive(kReqUd2.data(), kReqUd2.size());
        return std::make_pair(ack, data);
    };
    const Bytes& reply = findSample("heat")->reply;

    EXPECT_TRUE(run(FaultMode::Silence).first.empty());
    EXPECT_TRUE(run(FaultMode::Silence).second.empty());
    EXPECT_EQ(run(FaultMode::WrongAck).first[0].bytes, Bytes{0xA2});
    EXPECT_EQ(run(FaultMode::AckAlways).second[0].bytes, Bytes{0xE5});

    // The bytes are copied because the pair returned by run is gone at the end of the statement.
    Bytes bad = run(FaultMode::BadChecksum).second[0].bytes;
    EXPECT_EQ(bad.size(), reply.size());
    EXPECT_NE(bad[bad.size() - 2], reply[reply.size() - 2]);

    Bytes noisy = run(FaultMode::Noise).second[0].bytes;
    EXPECT_EQ(Bytes(noisy.end() - static_cast<std::ptrdiff_t>(reply.size()), noisy.end()), reply);
    // The noise before the reply holds no 0x68, so the first 0x68 a receiver finds is the real
    // start of the frame.
    EXPECT_EQ(
        std::count(noisy.begin(), noisy.end() - static_cast<std::ptrdiff_t>(reply.size()), 0x68),
        0);

    auto bursts = run(FaultMode::Bursts).second;
    Bytes joined;
    for (const Transmission& t : bursts) {
        // Each pause is shorter than the 1500 ms time-out used in the port tests, so a reader
        // waiting that long for more bytes does not give up between bursts.
        EXPECT_LT(t.pauseBeforeMs, 1500);
        joined.insert(joined.end(), t.bytes.begin(), t.bytes.end());
    }
    EXPECT_EQ(joined, reply);
    EXPECT_GE(bursts.size(), 4u);

    auto oversize = run(FaultMode::Oversize).second;
    ASSERT_EQ(oversize.size(), 2u);
    EXPECT_LT(oversize[0].bytes.size(), 24u) << "the head alone is never complete";
    // Together the two parts exceed 1024 bytes. The short first part makes a reader keep reading
    // and so run into the long second one.
    EXPECT_GT(oversize[0].bytes.size() + oversize[1].bytes.size(), 1024u);

    auto hangUp = run(FaultMode::HangUp).second;
    ASSERT_EQ(hangUp.size(), 2u);
    // Half of the telegram is sent, and the transmission after it carries the mark to hang up.
    EXPECT_EQ(hangUp[0].bytes, Bytes(reply.begin(), reply.begin() + reply.size() / 2));
    EXPECT_TRUE(hangUp[1].hangUpAfter);

    // This fault depends on the request before, so one meter has to take both requests; run would
    // start afresh each time.
    MeterProtocol once(heatIdentity(), reply, FaultMode::AckOnce);
    answer(once, select);
    EXPECT_EQ(answer(once, kReqUd2), Bytes{0xE5});
    EXPECT_EQ(answer(once, kReqUd2), reply);
}

TEST(FaultModes, NamesRoundTrip) {
    const auto& names = faultModeNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        FaultMode mode;
        ASSERT_TRUE(parseFaultMode(names[i].first, mode));
        // A name's position in the table has to equal the value of its enumerator, so both must be
        // reordered or extended together.
        EXPECT_EQ(static_cast<std::size_t>(mode), i);
    }
    FaultMode mode;
    EXPECT_FALSE(parseFaultMode("loud", mode));
}

TEST(Samples, AreSoundTelegramsTheDecoderAccepts) {
    struct Case {
        const char* name;
        const char* inXml;
    } cases[] = {
        {"heat", "<ProductName>Kamstrup Multical 601</ProductName>"},
        {"water", "<Unit>pulse</Unit>"},
        {"electricity", "<Medium>Electricity</Medium>"},
        {"fixed", "<Id>55667788</Id>"},
        {"error", "<Error>Application busy</Error>"},
        {"error-short", "<Error>Application busy</Error>"},
        {"multi", "<Function>More records follow</Function>"},
        {"fcb-ignored", "<Function>More records follow</Function>"},
    };
    // A new sample without a row in the table fails here, so it cannot go in without a check of
    // its decoded text.
    ASSERT_EQ(samples().size(), std::size(cases));
    EXPECT_EQ(samples()[0].name, defaultSampleName());
    for (const Case& c : cases) {
        const Sample* sample = findSample(c.name);
        ASSERT_NE(sample, nullptr) << c.name;
        mbus::Telegram telegram{};
        EXPECT_EQ(mbus::parseTelegram(&telegram, sample->reply.data(), sample->reply.size()), 0)
            << c.name;
        std::string xml;
        ASSERT_TRUE(
            mbus::decodeReplyXml(sample->reply.data(), static_cast<int>(sample->reply.size()), xml))
            << c.name;
        EXPECT_NE(xml.find(c.inXml), std::string::npos) << xml;
        // Compares two conditions: every sample but error-short must have at least 24 bytes, and
        // error-short must have fewer.
        EXPECT_EQ(sample->reply.size() >= 24, std::string(c.name) != "error-short") << c.name;
        for (const Bytes& more : sample->moreTelegrams)
            EXPECT_TRUE(mbus::decodeReplyXml(more.data(), static_cast<int>(more.size()), xml))
                << c.name;
    }
    EXPECT_EQ(findSample("nothing"), nullptr);
}

TEST(Samples, TheDefaultMeterIsTheDialogsDefaultNumber) {
    Identity heat = heatIdentity();
    EXPECT_TRUE(heat.idKnown);
    // The number 06479587 is stored with its last pair of digits first. requestFor in the scan
    // tests uses the same default number.
    EXPECT_EQ(Bytes(heat.id, heat.id + 4), (Bytes{0x87, 0x95, 0x47, 0x06}));
    EXPECT_EQ(findSample("error")->id, "31415926");
}

}  // namespace
}  // namespace sim
