// One digest line per document of everything a load leaves and every reader returns: the
// well-formed result, each element record field by field, the problem log, and a walk that
// reads tag names, element texts and attribute values. Built once against today's xml/ and
// once against an older one (compare_with_old.sh), the two outputs must be the same.
//
// Usage: xml_table_digest [--documents=N] [file...]
// The documents are generated from a fixed seed: markup of every kind, broken and truncated
// markup, runs of every length around the widths a vector scan takes at once, non-ASCII units.
// Files (a fuzzing corpus, say) are added after them, read as the fuzz target reads its input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "xml/markup_doc.h"

namespace {

// A xorshift generator: three shift-and-xor steps scramble the state, and the remainder by the
// bound gives a number from 0 to bound - 1. The start value is fixed and the arithmetic is all
// 64-bit unsigned, so two builds draw the same numbers and thus see the same documents. The state
// must not be zero, because it would stay zero, and the bound must not be zero, because of the
// division. Adding, dropping or reordering a draw changes all documents after it.
struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    std::uint32_t next(std::uint32_t bound) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state % bound);
    }
};

const char16_t* const kNames[] = {u"a",   u"b",    u"DataRecord",        u"Value", u"x:y",
                                  u"a=b", u"n[1]", u"\u00E9l\u00E9ment", u"Id",    u"r"};
const char16_t* const kPieces[] = {u"<!-- c -->",
                                   u"<!-->",
                                   u"<![CDATA[a>b]]>",
                                   u"<![CDATA[",
                                   u"<?pi a=\"?>\"?>",
                                   u"<?x",
                                   u"<!DOCTYPE r [<!ENTITY e \"a>b\"><!-- > --><?p ?><!X y><z>]>",
                                   u"<!DOCTYPE",
                                   u"<1a>",
                                   u"<!x>",
                                   u"<!-x>",
                                   u"<![x>",
                                   u"<",
                                   u">",
                                   u"&amp;",
                                   u"&Eacute;",
                                   u"&#x1F600;",
                                   u"&#0;",
                                   u"&amp",
                                   u"&nosuchname;",
                                   u"]]>",
                                   u"-->",
                                   u"?>",
                                   u"\"",
                                   u"'",
                                   u"=",
                                   u"/",
                                   u"</",
                                   u"</ a>",
                                   u"\U0001F600",
                                   u"\u20AC",
                                   u"\t\r\n"};

// Appends zero or more copies of one unit. One call in four draws a length up to 69, the others up
// to 19, so callers that need at least one unit must add it themselves.
void appendRun(std::u16string& out, Random& random, char16_t unit) {
    // Lengths around 8 and 16 units, the widths of one and two vector steps.
    const std::uint32_t length = random.next(4) == 0 ? random.next(70) : random.next(20);
    out.append(length, unit);
}

// The 10 is the size of kNames and has to follow it when a name is added or removed.
void appendName(std::u16string& out, Random& random) { out += kNames[random.next(10)]; }

// Writes a start tag with up to three attributes and tells through `empty` whether it ended in a
// slash, in which case the caller writes neither content nor an end tag.
void appendStartTag(std::u16string& out, Random& random, bool& empty) {
    out += u'<';
    appendName(out, random);
    for (std::uint32_t i = 0, n = random.next(4); i < n; ++i) {
        // The run may have length zero, so the single space after it is what keeps the names
        // apart.
        appendRun(out, random, u' ');
        out += u' ';
        appendName(out, random);
        switch (random.next(6)) {
            case 0:
                break;  // no value
            case 1:
                out += u"=\"v > w\"";
                break;
            case 2:
                out += u"='1'";
                break;
            case 3:
                out += u"=1";
                break;
            case 4:
                out += u" = \"&lt;\"";
                break;
            default:
                out += u"=";
                // With a run of length zero the attribute ends at its equals sign, with no value
                // at all.
                appendRun(out, random, u'q');
        }
    }
    empty = random.next(3) == 0;
    if (empty) out += random.next(2) == 0 ? u"/" : u" /";
    // About one tag in thirty stays open, so that the text after it runs into the tag.
    if (random.next(30) != 0) out += u'>';
}

// Appends random pieces and calls itself for the content of each non-empty element. The top level
// gets 1 to 7 pieces, levels down to depth 4 get 0 to 6, and deeper ones 0 to 2. No fixed limit
// ends the recursion: in the deep levels a piece opens a child about once in six (2/8 times 2/3)
// and a level averages one piece, so the nesting dies out.
void appendContent(std::u16string& out, Random& random, int depth) {
    for (std::uint32_t i = 0, n = random.next(depth > 4 ? 3 : 7) + (depth == 0); i < n; ++i) {
        switch (random.next(8)) {
            case 0:
            case 1: {
                bool empty = false;
                appendStartTag(out, random, empty);
                // This leaves the switch, not the loop: the next piece follows as a sibling.
                if (empty) break;
                // Neither the names nor the attribute values written by appendStartTag hold a '<',
                // so the last one in the text begins the tag just added. From <Value a='1'> the
                // two cuts below leave Value; a name such as a=b stays whole, since '=' does not
                // end it here.
                const std::size_t nameStart = out.rfind(u'<') + 1;
                std::u16string name = out.substr(nameStart);
                name = name.substr(0, name.find_first_of(u" \t\r\n/>"));
                appendContent(out, random, depth + 1);
                // One element in eight gets no end tag, and one end tag in ten carries a name that
                // was not opened here.
                if (random.next(8) != 0) {
                    out += u"</";
                    out += random.next(10) == 0 ? u"other" : name;
                    appendRun(out, random, u' ');
                    out += u'>';
                }
                break;
            }
            case 2:
                appendRun(out, random, u' ');
                appendRun(out, random, u'\n');
                break;
            case 3:
                // The runs before and after shift the piece to varying offsets within a vector
                // step.
                appendRun(out, random, u't');
                out += kPieces[random.next(std::size(kPieces))];
                appendRun(out, random, u'u');
                break;
            case 4:
                out += kPieces[random.next(std::size(kPieces))];
                break;
            case 5:
                // The unit lies between 0x80 and 0xFF7F, which includes lone surrogates; one unit
                // is drawn and repeated for the whole run.
                appendRun(out, random, static_cast<char16_t>(0x80 + random.next(0xFF00)));
                break;
            default:
                out += u"text 12 &amp; 3";
                appendRun(out, random, u'x');
        }
    }
}

std::u16string generate(Random& random) {
    std::u16string text;
    if (random.next(10) == 0) text += u"<?xml version=\"1.0\"?>\n";
    appendContent(text, random, 0);
    // An empty text has to leave here, because its size would be the zero bound of the draw below.
    if (text.empty()) return text;
    // Some documents are damaged further: a cut, or units replaced by markup characters.
    if (random.next(4) == 0) text.resize(random.next(static_cast<std::uint32_t>(text.size())));
    // The cut above can leave nothing, hence the second test in the loop condition. One document
    // in four gets 0 to 5 replacements.
    for (std::uint32_t i = 0, n = random.next(4) == 0 ? random.next(6) : 0; i < n && !text.empty();
         ++i) {
        // The right side of an assignment is evaluated first since C++17, so the replacement unit
        // is drawn before its position. The 16 counts the characters of the literal without its
        // terminator.
        text[random.next(static_cast<std::uint32_t>(text.size()))] =
            u"<>/\"'=!-[]?D&; \t"[random.next(16)];
    }
    return text;
}

// First byte 0: one unit per byte; otherwise byte pairs (as the fuzz target reads its input).
std::u16string unitsFrom(const std::string& bytes) {
    std::u16string text;
    if (bytes.empty()) return text;
    if (bytes[0] == 0) {
        for (std::size_t i = 1; i < bytes.size(); ++i) text += static_cast<unsigned char>(bytes[i]);
    } else {
        // The low byte comes first: after the leading byte, AC 20 gives 0x20AC. An odd byte at the
        // end is dropped.
        for (std::size_t i = 1; i + 1 < bytes.size(); i += 2) {
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8);
        }
    }
    return text;
}

struct Digest {
    std::uint64_t value = 1469598103934665603u;
    void add(std::uint64_t word) {
        // Each byte is xored in and then multiplied through, so the order of the words counts.
        // Taking bytes by shifting, lowest first, makes the result independent of the machine's
        // byte order.
        for (int i = 0; i < 8; ++i) {
            value ^= (word >> (8 * i)) & 0xFF;
            value *= 1099511628211u;
        }
    }
    // The length goes in first so that neighbouring strings keep their borders: "ab" then "c"
    // differs from "a" then "bc".
    void add(std::u16string_view text) {
        add(text.size());
        for (const char16_t unit : text) add(unit);
    }
};

std::uint64_t digestOf(const std::u16string& text) {
    xml::MarkupDoc doc;
    Digest digest;
    digest.add(doc.loadText(text.c_str()));
    const xml::ElementTable& table = doc.elements();
    for (std::int32_t index = 0; index < table.nextFree(); ++index) {
        const xml::ElementRecord& r = table[index];
        // The casts give the list one element type; a signed -1 goes in as 0xFFFFFFFF.
        for (const std::uint32_t field :
             {std::uint32_t(r.start), std::uint32_t(r.length), r.tagLengths, r.flags,
              std::uint32_t(r.parent), std::uint32_t(r.firstChild), std::uint32_t(r.next),
              std::uint32_t(r.prev)}) {
            digest.add(field);
        }
    }
    digest.add(doc.problemLog());
    int depth = 0;
    // Each step is one seek: a hit is digested and entered, a miss goes back up, and a miss at
    // depth 0 ends the walk. A full walk over n elements therefore takes 2n + 1 steps, so the cap
    // allows 49,999 elements and also ends a walk that would go round in circles on broken markup.
    for (int steps = 0; steps < 100000; ++steps) {
        if (doc.seekElement(nullptr)) {
            const std::u16string name = doc.tagName();
            digest.add(name);
            digest.add(doc.elementText());
            // The names are asked of each element whether it has them or not, so answers for
            // absent attributes count too. "a" and "n" are also the beginnings of the names a=b
            // and n[1], which shows up a lookup that matches a prefix.
            for (const char16_t* attribute : {u"a", u"b", u"Id", u"x:y", u"a=b", u"n"}) {
                digest.add(doc.attributeValue(attribute));
            }
            doc.descend();
            ++depth;
        } else if (depth > 0) {
            doc.ascend();
            --depth;
        } else {
            break;
        }
    }
    return digest.value;
}

}  // namespace

int main(int argc, char** argv) {
    long documents = 100000;
    int first = 1;
    if (argc > 1 && std::string_view(argv[1]).starts_with("--documents=")) {
        // 12 is the length of "--documents=". Text that is not a number gives 0, which leaves just
        // the files. The option is recognised as the first argument alone.
        documents = std::atol(argv[1] + 12);
        first = 2;
    }
    // One generator runs through all documents, so a run with a smaller count prints the first
    // lines of a longer one.
    Random random;
    for (long i = 0; i < documents; ++i) {
        std::printf("%ld %016llx\n", i,
                    static_cast<unsigned long long>(digestOf(generate(random))));
    }
    for (int i = first; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::printf("%s %016llx\n", argv[i],
                    static_cast<unsigned long long>(digestOf(unitsFrom(bytes))));
    }
    return 0;
}
