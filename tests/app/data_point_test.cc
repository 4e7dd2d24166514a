/*
 * Pins down how a label such as "Energy (kWh)" is cut into a name and a unit, from the splitting
 * helper up to DataPoint. The UnitRule tests cover both a fresh point and a second text applied to
 * the same point, where what is kept depends on whether the text has a bracket.
 */
#include "app/core/data_point.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

using Pieces = std::vector<std::u16string>;

TEST(SplitText, DropsEmptyPiecesBeforeADelimiterButKeepsTheFinalRest) {
    struct Case {
        std::u16string text;
        std::u16string delimiter;
        Pieces pieces;
    };
    // An empty piece is dropped when a delimiter follows it, but the rest after the last delimiter
    // stays even when empty. So "a((b" gives "a" and "b", while "a(" gives "a" and an empty piece.
    // An empty delimiter leaves the text whole.
    const Case cases[] = {
        {u"Time Point (date)", u"(", {u"Time Point ", u"date)"}},
        {u"(date)", u"(", {u"date)"}},
        {u"Fabrication number", u"(", {u"Fabrication number"}},
        {u"", u"(", {u""}},
        {u"a((b", u"(", {u"a", u"b"}},
        {u"a(", u"(", {u"a", u""}},
        {u"(", u"(", {u""}},
        {u"a::b::", u"::", {u"a", u"b", u""}},
        {u"abc", u"", {u"abc"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitText(c.text, c.delimiter), c.pieces)
            << std::string(c.text.begin(), c.text.end());
    }
}

// The index is signed, so -1 must be caught as well as one past the end.
TEST(PieceAt, GivesEmptyTextOutsideTheArray) {
    const Pieces pieces = {u"a", u"b"};
    EXPECT_EQ(pieceAt(pieces, 0), u"a");
    EXPECT_EQ(pieceAt(pieces, 1), u"b");
    EXPECT_EQ(pieceAt(pieces, 2), u"");
    EXPECT_EQ(pieceAt(pieces, -1), u"");
    EXPECT_EQ(pieceAt({}, 0), u"");
}

TEST(UnitRule, SplitsNameAndUnit) {
    struct Case {
        std::u16string text;
        std::u16string name;
        std::u16string unit;
    };
    // "Time Point (date)" splits into "Time Point " and "date)"; the name loses its trailing
    // blanks and the unit its closing brackets, two of them in "Energy (kWh))".
    const Case cases[] = {
        {u"Time Point (date)", u"Time Point", u"date"},
        {u"Time Point (time & date)", u"Time Point", u"time & date"},
        {u"Volume flow (m m^3/h)", u"Volume flow", u"m m^3/h"},
        {u"Fabrication number", u"Fabrication number", u""},
        // A single piece is the name as it stands, brackets and blanks included.
        {u"(abc)", u"(abc)", u""},
        {u"Bus Address  ", u"Bus Address  ", u""},
        // Several "(": the first piece names, the last is the unit, the middle is dropped.
        {u"Vol (l (x))", u"Vol", u"x"},
        {u"A (b) (c)", u"A", u"c"},
        {u"Energy (kWh))", u"Energy", u"kWh"},
        {u"Energy \t (kWh)", u"Energy", u"kWh"},
        {u"Energy (", u"Energy", u""},
        {u"", u"", u""},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh point, because a name already set would survive a bracketed
        // text.
        DataPoint point;
        point.applyUnitRule(c.text);
        EXPECT_EQ(point.name, c.name) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(point.unit, c.unit) << std::string(c.text.begin(), c.text.end());
    }
}

// A text without a bracket replaces the name even when one is set, unlike the bracketed text in
// the next test, and does not touch the unit.
TEST(UnitRule, TextWithoutBracketKeepsAnEarlierUnit) {
    DataPoint point;
    point.applyUnitRule(u"Energy (kWh)");
    point.applyUnitRule(u"Fabrication number");
    EXPECT_EQ(point.name, u"Fabrication number");
    EXPECT_EQ(point.unit, u"kWh");
}

TEST(UnitRule, SecondBracketedTextKeepsTheFirstName) {
    // The name is only taken while it is still empty; the unit follows the latest text.
    DataPoint point;
    point.applyUnitRule(u"Energy (kWh)");
    point.applyUnitRule(u"Volume (m^3)");
    EXPECT_EQ(point.name, u"Energy");
    EXPECT_EQ(point.unit, u"m^3");
}

}  // namespace
}  // namespace app
