// Decodes a stream of generated replies and prints everything the decoder says about each: the
// hand-off's result, its XML and error text, and for every few replies the texts of each record.
// `differential.sh` builds this once against an older decoder and once against the current one
// and compares the two outputs byte for byte. Only functions that both versions have are used.
//
// Usage: differential_driver COUNT [SEED]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mbus/decode_reply.h"

namespace {

using Bytes = std::vector<unsigned char>;

/// splitmix64: small, fast and the same on every build, so both decoders see the same replies.
class Random {
  public:
    // Any seed will do, zero included, because next() adds an odd constant before it mixes.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // Only the addition changes the state; the mixing works on a copy. Every draw moves this one
    // sequence on, so adding or removing a draw anywhere in the generator changes all that
    // follows.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // Gives 0 to bound - 1; `bound` must not be zero.
    unsigned below(unsigned bound) { return static_cast<unsigned>(next() % bound); }
    unsigned char byte() { return static_cast<unsigned char>(next()); }
    // Uses up one draw whatever the outcome; 0 never holds and 100 always does.
    bool chance(unsigned percent) { return below(100) < percent; }
    template <typename T, std::size_t N>
    T pick(const T (&items)[N]) {
        return items[below(N)];
    }

  private:
    std::uint64_t state_;
};

// Text bytes for plain-text units and variable-length values: mostly letters, with the characters
// that need escaping, an apostrophe, a zero byte and now and then a byte above 0x7F; in one text of
// ten nearly every character needs an entity, so that escaping reaches its cut.
unsigned char textByte(Random& random, bool markup) {
    // Callers choose `markup` once per text, not per byte; that is what makes whole texts dense
    // with entities.
    static constexpr unsigned char kSpecial[] = {'&', '<', '>', '"', '\'', 0x00, 0xC2, 0xB0, ' '};
    static constexpr unsigned char kMarkup[] = {'&', '<', '>', '"', '"', '&', 'x'};
    if (markup) return random.pick(kMarkup);
    if (random.chance(20)) return random.pick(kSpecial);
    // Covers 'A' (65) to 'z' (65 + 57 = 122), including the six signs between the two alphabets.
    return static_cast<unsigned char>('A' + random.below(58));
}

// An extension chain after a DIF or VIF: every byte but the last has bit 7 set; sometimes longer
// than the ten a record holds.
void appendChain(Random& random, Bytes& out) {
    // One chain in ten has 9 to 13 bytes, on both sides of the limit of ten; the others have 1 to
    // 3.
    const unsigned length = random.chance(10) ? 9 + random.below(5) : 1 + random.below(3);
    for (unsigned i = 0; i < length; ++i) {
        const unsigned char value = random.chance(50) ? random.byte() & 0x7F : random.byte();
        // Bit 7 announces another byte, so it is forced on for all but the last, where it is
        // cleared to end the chain.
        out.push_back(i + 1 < length ? (value | 0x80) : (value & 0x7F));
    }
}

// Records as meters send them, dates and date-times above all, which random VIFs seldom reach.
void appendTypicalRecord(Random& random, Bytes& out) {
    // A zero third byte means the head has only two. The head 0x44 0xED announces an extension
    // without bringing one, so the random data after it gets read as the chain.
    static constexpr unsigned char kHeads[][3] = {
        {0x02, 0x6C, 0},    {0x42, 0x6C, 0},    {0x04, 0x6D, 0},    {0x44, 0xED, 0},
        {0x04, 0xFD, 0x30}, {0x04, 0xFD, 0x70}, {0x04, 0xFD, 0xB0}, {0x04, 0x06, 0},
        {0x0C, 0x13, 0},    {0x05, 0x2E, 0},    {0x02, 0x5A, 0},    {0x01, 0xFD, 0x17},
    };
    const auto& head = kHeads[random.below(12)];
    out.push_back(head[0]);
    out.push_back(head[1]);
    if (head[2] != 0) out.push_back(head[2]);
    // The length comes from the decoder being compared. A version with other field lengths would
    // draw a different number of bytes and so also generate different replies from here on.
    for (unsigned i = 0; i < mbus::dataFieldLength(head[0]); ++i) out.push_back(random.byte());
}

// Builds a record in wire order: DIF and its chain, VIF and its chain or text, then the data.
// Nothing here looks at the space left; userData() cuts whatever is too long.
void appendRecord(Random& random, Bytes& out) {
    if (random.chance(15)) return appendTypicalRecord(random, out);
    static constexpr unsigned char kCodings[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                                 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
    const unsigned kind = random.below(100);
    unsigned char dif;
    if (kind < 70) {
        // The draw fills bits 4 to 6 and leaves bit 7 clear, so these records have no DIF chain:
        // coding 0x04 with a draw of 5 gives 0x54.
        dif = random.pick(kCodings) | static_cast<unsigned char>(random.below(8) << 4);
    } else if (kind < 75) {
        dif = random.chance(50) ? 0x0F : 0x1F;
    } else if (kind < 80) {
        // An idle filler is a whole record in itself, so the VIF and data still appended below are
        // read as the start of further records.
        dif = 0x2F;
    } else {
        dif = random.byte();
    }
    out.push_back(dif);
    // Tests the byte and not `kind`, because the fully random branch can hit these values too.
    // Manufacturer data runs to the end of the telegram, so records that userData() appends later
    // become part of it.
    if (dif == 0x0F || dif == 0x1F) {
        const unsigned length = random.below(40);
        for (unsigned i = 0; i < length; ++i) out.push_back(random.byte());
        return;
    }
    // Only the fully random DIF can have bit 7 set, so about one record in ten gets a chain here.
    if ((dif & 0x80) != 0) appendChain(random, out);

    const unsigned vifKind = random.below(100);
    if (vifKind < 45) {
        // Stays below 0x7C: neither a plain-text unit nor an extension bit.
        out.push_back(static_cast<unsigned char>(random.below(0x7C)));
    } else if (vifKind < 55) {
        out.push_back(0x7C);
        // The length must fit its single byte: mostly 0 to 11, in one of ten cases 100 to 255.
        const unsigned length = random.chance(10) ? 100 + random.below(156) : random.below(12);
        out.push_back(static_cast<unsigned char>(length));
        const bool markup = random.chance(10);
        for (unsigned i = 0; i < length; ++i) out.push_back(textByte(random, markup));
    } else if (vifKind < 75) {
        out.push_back(random.chance(70) ? 0xFD : 0xFB);
        // One in twenty goes without its chain, so that data bytes stand where the extension
        // table's code is expected.
        if (random.chance(95)) appendChain(random, out);
    } else if (vifKind < 90) {
        out.push_back(static_cast<unsigned char>(random.byte() | 0x80));
        appendChain(random, out);
    } else {
        // May announce a chain or a text that does not follow, leaving the decoder to read the
        // data as such.
        out.push_back(random.byte());
    }

    unsigned length = mbus::dataFieldLength(dif);
    // Variable-length data: an LVAR byte tells how many bytes follow, in place of the length in
    // the DIF.
    if ((dif & 0x0F) == 0x0D) {
        static constexpr unsigned char kLvarBases[] = {0x00, 0xC0, 0xD0, 0xE0, 0xF0};
        unsigned char lvar;
        if (random.chance(8)) {
            lvar = static_cast<unsigned char>(0xFB + random.below(5));  // reserved
        } else if (random.chance(50)) {
            lvar = static_cast<unsigned char>(random.chance(5) ? 150 + random.below(50)
                                                               : random.below(24));
        } else {
            lvar = static_cast<unsigned char>(random.pick(kLvarBases) + random.below(11));
        }
        out.push_back(lvar);
        // Up to 0xBF the LVAR is the length itself, up to 0xFA its low four bits are, and reserved
        // values get no data. A long text drawn as 195 is 0xC3 and therefore gets 3 bytes.
        length = lvar <= 0xBF ? lvar : lvar <= 0xFA ? (lvar & 0x0F) : 0;
        const bool markup = random.chance(10);
        for (unsigned i = 0; i < length; ++i) out.push_back(textByte(random, markup));
        return;
    }
    for (unsigned i = 0; i < length; ++i) out.push_back(random.byte());
}

// A header that names a known product every few replies, so the product table and its ampersand
// are reached.
void appendHeader(Random& random, Bytes& out) {
    static constexpr unsigned char kKnown[][3] = {
        {0xA7, 0x32, 0x04}, {0x2D, 0x2C, 0x08}, {0xC5, 0x14, 0x00}, {0x77, 0x04, 0x09},
        {0x4D, 0x6A, 0x81}, {0x65, 0x32, 0x99}, {0x18, 0x4E, 0x34}, {0xA7, 0x32, 0x07},
    };
    // Identification: four in five bytes are valid BCD, the rest may hold digits above 9.
    for (int i = 0; i < 4; ++i) {
        out.push_back(random.chance(80)
                          ? static_cast<unsigned char>(random.below(10) << 4 | random.below(10))
                          : random.byte());
    }
    if (random.chance(40)) {
        // Manufacturer and version are taken together, since separate draws would seldom form a
        // known pair.
        const auto& known = kKnown[random.below(8)];
        out.insert(out.end(), {known[0], known[1], known[2]});
    } else {
        out.insert(out.end(), {random.byte(), random.byte(), random.byte()});
    }
    out.push_back(random.chance(70) ? static_cast<unsigned char>(random.below(0x22))
                                    : random.byte());
    // Access number, status and the two signature bytes complete the twelve bytes of the header.
    for (int i = 0; i < 4; ++i) out.push_back(random.byte());
}

// Returns exactly `target` bytes: 0 to 13 in one case of ten, which often cuts the header,
// otherwise 12 to 252. With the three bytes frameOf() counts on top, 252 reaches the length
// field's maximum of 255.
Bytes userData(Random& random, unsigned char ci) {
    const unsigned target = random.chance(10) ? random.below(14) : 12 + random.below(241);
    Bytes data;
    if (ci == 0x72) {
        appendHeader(random, data);
        while (data.size() < target) appendRecord(random, data);
    } else {
        while (data.size() < target) data.push_back(random.byte());
    }
    // Only ever shortens, as both loops run until `target` is reached; the last record is
    // therefore often cut in the middle.
    data.resize(target);
    return data;
}

// `data` may have at most 252 bytes, or the length byte would wrap. It counts control, address and
// CI as well.
Bytes frameOf(const Bytes& data, unsigned char ci, unsigned char control) {
    Bytes frame = {0x68, static_cast<unsigned char>(data.size() + 3),
                   static_cast<unsigned char>(data.size() + 3), 0x68, control, 0x01, ci};
    frame.insert(frame.end(), data.begin(), data.end());
    unsigned sum = 0;
    // The checksum starts at the control byte and keeps the low eight bits: control 0x08, address
    // 0x01 and CI 0x72 without data give 0x7B.
    for (std::size_t i = 4; i < frame.size(); ++i) sum += frame[i];
    frame.push_back(static_cast<unsigned char>(sum));
    frame.push_back(0x16);
    return frame;
}

// Four in five replies carry the variable structure, and roughly one in ten is then damaged, so
// most frames get past the framing checks and reach the record decoding.
Bytes reply(Random& random) {
    static constexpr unsigned char kOtherCi[] = {0x51, 0x76, 0x77, 0x78, 0x7A, 0x00, 0xFF};
    const unsigned kind = random.below(100);
    const unsigned char ci = kind < 80   ? 0x72
                             : kind < 88 ? 0x73
                             : kind < 95 ? 0x70
                                         : random.pick(kOtherCi);
    const Bytes data = userData(random, ci);
    Bytes frame = frameOf(data, ci, random.chance(90) ? 0x08 : random.byte());
    const unsigned damage = random.below(100);
    if (damage < 4) {
        // The XOR value is never zero, so the checksum is certain to be wrong.
        frame[frame.size() - 2] ^= static_cast<unsigned char>(1 + random.below(255));
    } else if (damage < 6) {
        frame.back() = 0x17;
    } else if (damage < 8) {
        // Always shorter than before, possibly empty.
        frame.resize(random.below(static_cast<unsigned>(frame.size())));
    } else if (damage < 9) {
        frame.push_back(0x16);
    } else if (damage < 10) {
        frame[0] = random.chance(50) ? 0xE5 : random.byte();
    } else if (damage < 11) {
        // Makes the two length bytes disagree, unless the draw happens to repeat the old value.
        frame[2] = random.byte();
    }
    return frame;
}

void printRecordTexts(const Bytes& frame) {
    // Zeroed, because the fields are printed even when parsing fails; leftover stack contents
    // would show up as differences between the builds.
    mbus::Telegram telegram{};
    mbus::ReplyData data{};
    // The result is ignored on purpose of the walk below: damaged frames go on to the next stage
    // too, and its result is printed.
    mbus::parseTelegram(&telegram, frame.data(), frame.size());
    const int result = mbus::parseReplyData(&telegram, &data);
    std::printf("parse %d kind %u count %u more %u\n", result, static_cast<unsigned>(data.kind),
                data.variable.recordCount, data.variable.moreRecordsFollow);
    std::fputs(mbus::slaveInformationXml(&data.variable.header), stdout);
    int index = 0;
    for (const mbus::DataRecord* r = data.variable.records; r != nullptr; r = r->next) {
        std::printf("[%s|%s|%s]\n", mbus::recordFunctionText(r), mbus::recordUnitText(r),
                    mbus::recordValueText(r));
        std::fputs(mbus::dataRecordXml(r, index++), stdout);
    }
    // The list belongs to this function and is released only after the loop has followed the last
    // `next`.
    mbus::freeDataRecords(data.variable.records);
}

// Every value of the one-byte lookups, once.
void printTables() {
    // The counter is an int because an eight-bit one would wrap to 0 and never reach 256.
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        std::printf("%d [%s|%s|%s|%s|%s]\n", code, mbus::vifText(byte),
                    mbus::vifExtensionText(byte), mbus::fixedUnitText(byte),
                    mbus::mediumText(byte), mbus::applicationErrorText(code));
    }
    for (int exponent = -40; exponent <= 40; ++exponent) {
        std::printf("%d [%s]\n", exponent, mbus::unitPrefixText(exponent));
    }
}

}  // namespace

// Returns 0 whether or not replies decode; a difference shows only when the two outputs are
// compared.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s COUNT [SEED]\n", argv[0]);
        return 2;
    }
    // COUNT that is not a number becomes 0, which prints just the tables.
    const long count = std::strtol(argv[1], nullptr, 10);
    Random random(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1);
    printTables();
    std::string xml;
    for (long i = 0; i < count; ++i) {
        const Bytes frame = reply(random);
        // Reset for each reply, so that a decoder leaving the string alone shows this mark and not
        // the previous reply's XML.
        xml = "(none)\n";
        const bool decoded = mbus::decodeReplyXml(frame.data(), static_cast<int>(frame.size()), xml);
        // The error text is fetched before printRecordTexts() runs the decoder's stages again.
        std::printf("#%ld %d %s\n", i, decoded ? 1 : 0, mbus::decoderErrorText());
        std::fputs(xml.c_str(), stdout);
        // Replies 0, 8, 16 and so on. Printing draws no random numbers, so this share can change
        // without changing the replies.
        if (i % 8 == 0) printRecordTexts(frame);
    }
    return 0;
}
