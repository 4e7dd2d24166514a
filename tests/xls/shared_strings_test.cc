/*
 * Tests the shared string table through the bytes it writes. Most tests add texts, serialize the
 * table into one buffer and compare it with literal bytes or read it back with a decoder that
 * knows only the record layout. The parameterized cases pin down where the data is cut into
 * records; the last test sends the same table through a small chunk buffer and expects identical
 * bytes.
 */
#include "xls/shared_strings.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/xls/bytes.h"

namespace xls {
namespace {

using testing::Bytes;
using testing::readU16;
using testing::readU32;

/// Reads the SST back the way a spreadsheet program does, across its CONTINUE records.
struct DecodedTable {
    uint32_t total = 0;
    uint32_t unique = 0;
    std::vector<std::u16string> strings;
    // Data bytes of each record, without its 4-byte header.
    std::vector<size_t> pieceSizes;
};

// Works in two passes: the records are first split into pieces, then the strings are read with a
// position made of `piece` and `at`, which moves on only when a piece is used up. A broken layout
// adds a failure and returns the strings read so far.
DecodedTable decode(const Bytes& stream) {
    DecodedTable table;
    std::vector<Bytes> pieces;
    for (const testing::RecordAt& r : testing::records(stream)) {
        // The table opens with one SST record (0x00FC); each later record must be a CONTINUE
        // (0x003C).
        EXPECT_EQ(r.type, pieces.empty() ? 0x00FC : 0x003C) << "at " << r.offset;
        EXPECT_FALSE(r.data.empty()) << "empty piece at " << r.offset;
        EXPECT_LE(r.data.size(), 8224u);
        table.pieceSizes.push_back(r.data.size());
        pieces.push_back(r.data);
    }
    table.total = readU32(pieces[0], 0);
    table.unique = readU32(pieces[0], 4);
    size_t piece = 0;
    // The first string follows the two 32-bit counts.
    size_t at = 8;
    // Moves to the next piece once the current one is used up; false past the last.
    const auto nextPieceIfDone = [&] {
        if (at < pieces[piece].size()) return true;
        if (++piece == pieces.size()) return false;
        at = 0;
        return true;
    };
    for (uint32_t i = 0; i < table.unique; ++i) {
        // A string may begin at the very start of a CONTINUE, with no extra option byte before it,
        // but its 3-byte header must lie whole in one piece.
        if (!nextPieceIfDone() || at + 3 > pieces[piece].size()) {
            ADD_FAILURE() << "header of string " << i << " is missing or cut";
            return table;
        }
        // The header holds the length in characters, then an option byte, where 0x01 means two
        // bytes per character.
        size_t count = readU16(pieces[piece], at);
        EXPECT_EQ(pieces[piece][at + 2], 0x01);
        at += 3;
        std::u16string text;
        for (; count > 0; --count) {
            // A cut inside a string makes the next piece repeat the option byte, so its characters
            // start at offset 1.
            if (at == pieces[piece].size()) {
                if (!nextPieceIfDone() || pieces[piece][0] != 0x01) {
                    ADD_FAILURE() << "string " << i << " is not continued with its option byte";
                    return table;
                }
                at = 1;
            }
            // Both bytes of a character must be in the same piece, which is why some pieces end at
            // 8223 instead of 8224.
            if (at + 2 > pieces[piece].size()) {
                ADD_FAILURE() << "a character of string " << i << " is cut";
                return table;
            }
            text += static_cast<char16_t>(readU16(pieces[piece], at));
            at += 2;
        }
        table.strings.push_back(text);
    }
    // Nothing may follow the last string, neither a further record nor spare bytes in this one.
    EXPECT_EQ(piece + 1, pieces.size()) << "pieces left over";
    EXPECT_EQ(at, pieces[piece].size()) << "bytes left over";
    return table;
}

Bytes written(const SharedStringTable& table) {
    // The filler is not zero, so a byte the writer skips does not pass for one of the format's
    // many zeros.
    Bytes bytes(table.streamSize(), 0xEE);
    EXPECT_EQ(table.write(bytes.data()), bytes.size());
    return bytes;
}

struct CuttingCase {
    const char* name;
    std::vector<size_t> lengths;  // characters of each distinct string
    // Expected data bytes per record, including the 8 bytes of counts and each repeated option
    // byte. For 32767 characters the first piece holds 8 + 3 + 4106 * 2 = 8223, six more hold 1 +
    // 4111 * 2 = 8223, and the last holds the remaining 3995 characters in 1 + 7990 = 7991.
    std::vector<size_t> pieceSizes;
};

void PrintTo(const CuttingCase& c, std::ostream* out) { *out << c.name; }

class SstCutting : public ::testing::TestWithParam<CuttingCase> {};

TEST_P(SstCutting, PiecesAsExpectedAndStringsReadBack) {
    std::vector<std::u16string> texts;
    for (size_t i = 0; i < GetParam().lengths.size(); ++i) {
        // The fill letter and the first character both depend on the index, so texts of equal
        // length still differ and none is merged with another.
        std::u16string text(GetParam().lengths[i], static_cast<char16_t>(u'a' + i));
        if (!text.empty()) text[0] = static_cast<char16_t>(0x4E00 + i);  // a wide character
        texts.push_back(text);
    }
    SharedStringTable table;
    // Indexes are given out in the order in which new texts arrive.
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(table.addText(texts[i]), i);

    const DecodedTable decoded = decode(written(table));
    EXPECT_EQ(decoded.pieceSizes, GetParam().pieceSizes);
    EXPECT_EQ(decoded.strings, texts);
    EXPECT_EQ(decoded.total, texts.size());
    size_t data = 0;
    for (const size_t size : GetParam().pieceSizes) data += size;
    EXPECT_EQ(table.dataSize(), data);
    // There is one boundary per cut, so one fewer than there are pieces.
    EXPECT_EQ(table.boundaries().size() + 1, GetParam().pieceSizes.size());
}

// The data starts with 8 bytes of counts; a string takes 3 bytes plus 2 per character.
INSTANTIATE_TEST_SUITE_P(
    Cases, SstCutting,
    ::testing::Values(CuttingCase{"Empty", {}, {8}},
                      CuttingCase{"FillsExactly8224", {2000, 2105}, {8224}},
                      CuttingCase{
                          "NextStringAfterExactFillStartsContinue", {2000, 2105, 4}, {8224, 11}},
                      // 11 bytes left: the 19-byte string moves to a new piece whole.
                      CuttingCase{"FewerThan12BytesLeft", {4101, 8}, {8213, 19}},
                      // 20 bytes left: the piece ends one byte early, 8 characters before the cut.
                      CuttingCase{"EvenRemainder", {1, 4094, 20}, {8223, 25}},
                      // 213 bytes left: header and 105 characters, the other 95 in the CONTINUE.
                      CuttingCase{"OddRemainder", {4000, 200}, {8224, 191}},
                      CuttingCase{"LongestTextOverEightPieces",
                                  {32767},
                                  {8223, 8223, 8223, 8223, 8223, 8223, 8223, 7991}},
                      // The rest fills its one CONTINUE exactly: no empty CONTINUE follows.
                      CuttingCase{"LastPieceExactlyFull", {8217}, {8223, 8223}},
                      CuttingCase{"StringAfterFullPieceStartsNewOne", {8217, 1}, {8223, 8223, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SharedStringTable, RepeatedTextIsStoredOnceAndCountedTwice) {
    const std::u16string first = u"计量数据";
    const std::u16string again = first;  // same units, other storage
    SharedStringTable table;
    EXPECT_EQ(table.addText(first), 0u);
    EXPECT_EQ(table.addText(u"Float"), 1u);
    EXPECT_EQ(table.addText(again), 0u);
    EXPECT_EQ(table.totalCount(), 3u);
    EXPECT_EQ(table.uniqueCount(), 2u);
    // The total comes first (3), then the unique count (2); the repeated text raises only the
    // total and adds no string data.
    EXPECT_EQ(written(table), testing::record(0x00FC,
                                              "03 00 00 00 02 00 00 00"
                                              "04 00 01 a1 8b cf 91 70 65 6e 63"
                                              "05 00 01 46 00 6c 00 6f 00 61 00 74 00"));
}

TEST(SharedStringTable, TextsDifferingOnlyInCaseAreDistinct) {
    SharedStringTable table;
    EXPECT_EQ(table.addText(u"Name"), 0u);
    EXPECT_EQ(table.addText(u"name"), 1u);
}

TEST(SharedStringTable, ClearStartsOver) {
    SharedStringTable table;
    // These 5000 characters need 8 + 3 + 10000 bytes, more than one record holds, so there is a
    // boundary for clear() to remove.
    table.addText(std::u16string(5000, u'x'));
    table.addText(u"y");
    table.clear();
    EXPECT_EQ(table.totalCount(), 0u);
    EXPECT_TRUE(table.boundaries().empty());
    EXPECT_EQ(table.addText(u"y"), 0u);
    EXPECT_EQ(written(table), testing::record(0x00FC, "01 00 00 00 01 00 00 00 01 00 01 79 00"));
}

/// Keeps every chunk it is handed.
struct ChunkCollector final : StreamSink {
    void write(const uint8_t* bytes, size_t count) override {
        // Copies the bytes, so a chunk stays intact when the caller fills its buffer again.
        chunks.emplace_back(bytes, bytes + count);
    }
    std::vector<Bytes> chunks;
};

TEST(SharedStringTable, ChunkedWriteGivesTheBytesOfOneBuffer) {
    // Strings cut by CONTINUEs and pieces that end just short of a chunk's end, through the
    // smallest chunk that holds a whole piece.
    SharedStringTable table;
    // Lengths repeat every 7 and letters every 26, so the 3000 calls give 182 distinct texts and
    // many repeats.
    for (int i = 0; i < 3000; ++i) table.addText(std::u16string(1 + i % 7, u'a' + i % 26));
    table.addText(std::u16string(32767, u'长'));
    table.addText(u"last");
    constexpr size_t kCapacity = kMaxRecordData + 5;
    Bytes chunk(kCapacity);
    ChunkCollector collector;
    ChunkedOutput output(chunk.data(), chunk.size(), &collector);
    table.write(output);
    // Hands the last, partly filled chunk to the collector; without it the joined bytes would end
    // early.
    output.flush();
    EXPECT_EQ(output.written(), table.streamSize());
    Bytes joined;
    for (const Bytes& piece : collector.chunks) {
        EXPECT_LE(piece.size(), kCapacity);
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    // Guards the test itself: the output must really have been split for the comparison to mean
    // anything.
    EXPECT_GT(collector.chunks.size(), 2u);
    EXPECT_EQ(joined, written(table));
}

}  // namespace
}  // namespace xls
