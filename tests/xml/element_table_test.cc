/*
 * Checks how the element records are stored: how capacity grows, how indexes are handed out and
 * how two tag lengths share one word. Records are numbered from 1, so n elements need n + 1 slots.
 * The tests drive the table directly and also through a MarkupDoc parse.
 */
#include "xml/element_table.h"

#include <gtest/gtest.h>

#include <string>

#include "xml/markup_doc.h"

namespace xml {
namespace {

constexpr std::int32_t Block = ElementTable::kBlockSize;

TEST(ElementTable, ReserveAddsAtMostOneBlockBeyondTheLast) {
    ElementTable table;
    table.reserve(8);
    EXPECT_EQ(table.capacity(), 8);
    table.reserve(4);
    EXPECT_EQ(table.capacity(), 8);
    // A large request is granted in part: from 8 the ceiling is two blocks, from two blocks it is
    // three. Callers can't take the requested size for granted.
    table.reserve(10 * Block);
    EXPECT_EQ(table.capacity(), 2 * Block);
    table.reserve(10 * Block);
    EXPECT_EQ(table.capacity(), 3 * Block);
    table.reserve(3 * Block + 5);
    EXPECT_EQ(table.capacity(), 3 * Block + 5);

    ElementTable empty;
    empty.reserve(Block + 1);
    EXPECT_EQ(empty.capacity(), Block + 1);
}

TEST(ElementTable, GrowthByHalfKeepsEveryRecord) {
    ElementTable table;
    table.reserve(8);
    // Starting at 8 slots, this count forces growth across several block boundaries.
    const std::int32_t count = 3 * Block + 1000;
    for (std::int32_t i = 1; i <= count; ++i) {
        ASSERT_EQ(table.allocateRecord(), i);
        table[i].start = i;
        // Opposite signs tell the two fields apart if growth mixes them up.
        table[i].next = -i;
    }
    EXPECT_GE(table.capacity(), count + 1);
    for (std::int32_t i = 1; i <= count; ++i) {
        ASSERT_EQ(table[i].start, i);
        ASSERT_EQ(table[i].next, -i);
    }
    // A new parse hands out indexes from 1 again and keeps the capacity.
    const std::int32_t capacity = table.capacity();
    table.restart();
    EXPECT_EQ(table.allocateRecord(), 1);
    EXPECT_EQ(table.capacity(), capacity);
    table.release();
    EXPECT_EQ(table.capacity(), 0);
}

TEST(ElementTable, ParseReservesByTextLengthAndGrowsByHalf) {
    std::u16string text = u"<r>";
    for (int i = 0; i < 19; ++i) text += u"<e/>";
    text += u"</r>";  // 83 units: 83 / 64 + 8 = 9 records reserved for 20 elements
    MarkupDoc doc;
    ASSERT_TRUE(doc.loadText(text));
    EXPECT_EQ(doc.elements().capacity(), 28);  // full at 9, 13 and 19: 9 -> 13 -> 19 -> 28
    // The root and its 19 children take indexes 1 to 20, which is why 19 slots were one growth
    // step short.
    EXPECT_EQ(doc.elements().nextFree(), 21);
    ASSERT_TRUE(doc.loadText(u"<x/>"));
    EXPECT_EQ(doc.elements().capacity(), 28);  // a later parse keeps the capacity
}

TEST(ElementTable, PackedLengthsDoNotBleedIntoEachOther) {
    ElementRecord record{};
    record.setTagLengths(kMaxStartTagLength, kMaxEndTagLength);
    EXPECT_EQ(record.startTagLength(), kMaxStartTagLength);
    EXPECT_EQ(record.endTagLength(), kMaxEndTagLength);
    // The start tag's length fills the low 22 bits and the end tag's the bits above, so 5 and 0
    // give plain 5. The next call must also wipe that 5.
    record.setTagLengths(5, 0);
    EXPECT_EQ(record.tagLengths, 5u);
    record.setTagLengths(0, 4);
    EXPECT_EQ(record.tagLengths, 4u << 22);
}

}  // namespace
}  // namespace xml
