/*
 * Checks a simulated bus with several meters: the text that describes them, the listing and the
 * answers to request frames. busOf turns descriptions into a MeterBus, shortFrame builds a
 * request, and wire gives the bus that request and joins the bytes that come back. A bus remembers
 * its meters' state between requests, so within a test the order of the frames counts.
 */
#include "sim/meter_bus.h"

#include <gtest/gtest.h>

#include "sim/pty_meter.h"
#include "sim/samples.h"

namespace sim {
namespace {

using Bytes = std::vector<unsigned char>;

// The five bytes of an M-Bus short frame. The checksum is control plus address, cut to a byte:
// 0x7B to address 9 gives 0x84.
Bytes shortFrame(unsigned char control, unsigned char address) {
    return {0x10, control, address, static_cast<unsigned char>(control + address), 0x16};
}

// Empty when no meter answers. Joining the transmissions drops their timing, which these tests
// don't look at.
Bytes wire(MeterBus& bus, const Bytes& request) {
    Bytes out;
    for (const Transmission& t : bus.receive(request.data(), request.size()))
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
    return out;
}

// Takes a temporary bus, which cannot bind to the overload above. Inside, the named parameter is
// an lvalue, so the call goes to that overload and not back here.
Bytes wire(MeterBus&& bus, const Bytes& request) { return wire(bus, request); }

// Uses EXPECT because ASSERT returns without a value and so does not compile in a function that
// returns one. After a failure the test goes on with the bus as it is.
MeterBus busOf(const std::vector<std::string>& descriptions) {
    MeterConfig config;
    std::string error;
    EXPECT_TRUE(parseBusMeterDescriptions(descriptions, config.busMeters, error)) << error;
    MeterBus bus;
    EXPECT_TRUE(buildMeterBus(config, bus, error)) << error;
    return bus;
}

TEST(BusMeterDescription, Table) {
    // The fields are sample, identification, primary address and manufacturer, split by colons.
    // One left empty keeps its default: "water::250" has no identification but an address.
    struct Case {
        const char* text;
        bool ok;
        const char* id;
        int primary;
        const char* manufacturer;
    } cases[] = {
        {"heat", true, "", 0, ""},
        {"heat:12345678", true, "12345678", 0, ""},
        {"heat:12345678::ELS", true, "12345678", 0, "ELS"},
        {"water::250", true, "", 250, ""},
        {"multi:12AB5678:7:kam", true, "12AB5678", 7, "kam"},
        {"gas", false, "", 0, ""},
        {"heat:123456789", false, "", 0, ""},
        {"heat:1234567G", false, "", 0, ""},
        {"heat:1:251", false, "", 0, ""},
        {"heat:1:x", false, "", 0, ""},
        {"heat:1:1:EL", false, "", 0, ""},
        {"heat:1:1:ELS:x", false, "", 0, ""},
    };
    for (const Case& c : cases) {
        BusMeterDescription description;
        std::string error;
        ASSERT_EQ(parseBusMeterDescription(c.text, description, error), c.ok)
            << c.text << ": " << error;
        // A refused description says nothing about the fields, so they are not compared.
        if (!c.ok) continue;
        EXPECT_EQ(description.id, c.id) << c.text;
        EXPECT_EQ(description.primaryAddress, c.primary) << c.text;
        EXPECT_EQ(description.manufacturer, c.manufacturer) << c.text;
    }
}

TEST(BusFile, OneMeterALineWithComments) {
    std::vector<BusMeterDescription> descriptions;
    std::string error;
    ASSERT_TRUE(
        parseBusFile("# a bus\nheat:1:5\n\n  water:2  # the second\n", descriptions, error));
    ASSERT_EQ(descriptions.size(), 2u);
    EXPECT_EQ(descriptions[1].sample, "water");
    EXPECT_FALSE(parseBusFile("heat\ngas\n", descriptions, error));
    // The message counts the lines of the text, from 1, so that a mistake can be found in a long
    // file.
    EXPECT_EQ(error, "line 2: unknown sample \"gas\"");
    // A text with nothing but comments is refused: a bus file has to name at least one meter.
    EXPECT_FALSE(parseBusFile("# nothing\n", descriptions, error));
}

TEST(MeterBus, ListsItsMetersAndStampsTheirTelegrams) {
    // The three letters are packed as 5 * 1024 + 12 * 32 + 19 = 5523 = 0x1593 and listed low byte
    // first, so ELS shows as 9315 after the identification.
    MeterBus bus = busOf({"heat:12345678::ELS", "water::9", "error:31415926:3"});
    // Each with its rate; the heat and water samples have a clock, the error reply none.
    EXPECT_EQ(bus.listing(),
              "1234567893150804 0 2400 2026-12-22T14:30\n"
              "1234567877041407 9 2400 2026-12-22T08:15\n"
              "31415926FFFFFFFF 3 2400\n");
    Bytes reply = wire(bus, shortFrame(0x7B, 9));
    ASSERT_GT(reply.size(), 10u);
    EXPECT_EQ(reply[5], 9) << "the A field is the primary address";
    EXPECT_EQ(reply, [] {
        Bytes water = findSample("water")->reply;
        water[5] = 9;
        unsigned char sum = 0;
        // The checksum covers everything from the control field, byte 4, up to the checksum
        // itself. The address lies inside that range, so a new address needs a new sum.
        for (std::size_t i = 4; i + 2 < water.size(); ++i)
            sum = static_cast<unsigned char>(sum + water[i]);
        water[water.size() - 2] = sum;
        return water;
    }());
}

TEST(MeterBus, ManyAnswersAreANDed) {
    MeterBus bus = busOf({"heat:11111111", "water:22222222", "electricity::5"});
    // Heat and water were given no address and share 0. E5 AND E5 is E5 again, so the client can't
    // tell that two have answered.
    EXPECT_EQ(wire(bus, shortFrame(0x40, 0)), Bytes{0xE5}) << "two acknowledgements are one";
    // Each meter alone on a bus of its own gives the reply that it contributes to the mix.
    Bytes heat = wire(busOf({"heat:11111111"}), shortFrame(0x7B, 0));
    Bytes water = wire(busOf({"water:22222222"}), shortFrame(0x7B, 0));
    Bytes both = wire(bus, shortFrame(0x7B, 0));
    ASSERT_EQ(both.size(), std::max(heat.size(), water.size()));
    for (std::size_t i = 0; i < both.size(); ++i) {
        // An idle line counts as 0xFF, which leaves the other value as it is under AND. So the
        // longer reply ends unharmed after the shorter one has run out.
        unsigned char h = i < heat.size() ? heat[i] : 0xFF, w = i < water.size() ? water[i] : 0xFF;
        EXPECT_EQ(both[i], h & w) << i;
    }
    EXPECT_EQ(wire(bus, shortFrame(0x40, 5)), Bytes{0xE5});
    EXPECT_TRUE(wire(bus, shortFrame(0x40, 7)).empty()) << "nobody at 7";
    EXPECT_TRUE(wire(bus, shortFrame(0x40, 0xFF)).empty()) << "255 is never answered";
}

TEST(MeterBus, TelegramsFollowTheFcb) {
    const Sample* multi = findSample("multi");
    // Gives the sample the address that a meter described without one has, 0, and then corrects
    // the checksum.
    auto stamped = [](Bytes frame) {
        frame[5] = 0;
        unsigned char sum = 0;
        for (std::size_t i = 4; i + 2 < frame.size(); ++i)
            sum = static_cast<unsigned char>(sum + frame[i]);
        frame[frame.size() - 2] = sum;
        return frame;
    };
    Bytes first = stamped(multi->reply), second = stamped(multi->moreTelegrams[0]),
          third = stamped(multi->moreTelegrams[1]);
    // One bus for all the steps, because the meter's place in its telegrams is what is tested.
    MeterBus bus = busOf({"multi"});
    // 0x7B and 0x5B differ in the FCB, bit 0x20. A changed bit moves on by one telegram and, after
    // the third, back to the first; the same bit repeats the last one, so a reply lost on the way
    // can be asked for again. After the reset even 0x5B gets the first telegram, whatever bit came
    // before.
    struct Step {
        unsigned char control;
        const Bytes* reply;
    } steps[] = {
        {0x7B, &first}, {0x5B, &second}, {0x5B, &second},  // the same FCB: the same again
        {0x7B, &third}, {0x5B, &first},  {0x40, nullptr},  // SND_NKE resets the link
        {0x5B, &first},
    };
    for (const Step& step : steps) {
        Bytes got = wire(bus, shortFrame(step.control, 0));
        if (step.reply == nullptr) {
            EXPECT_EQ(got, Bytes{0xE5});
        } else {
            EXPECT_EQ(got, *step.reply) << std::hex << int(step.control);
        }
    }
    // A meter that repeats its telegram although the bit has changed: a client that waits for a
    // new one would ask without end.
    MeterBus ignoring = busOf({"fcb-ignored"});
    Bytes once = wire(ignoring, shortFrame(0x7B, 0));
    EXPECT_EQ(wire(ignoring, shortFrame(0x5B, 0)), once);
}

}  // namespace
}  // namespace sim
