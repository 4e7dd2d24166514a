/*
 * Pins down how character references are decoded, how code points become UTF-16 units, how entity
 * names are packed into buckets, how text is escaped and how entries are added to a problem log.
 * Most decoding cases sit in one table of input and expected text, read with length -1, that is up
 * to the terminating zero. The layout test takes the packed bucket strings apart itself, so a
 * fault there shows up separately from one in the lookup.
 */
#include "xml/references.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "xml/entity_table.h"
#include "xml/problem_log.h"

namespace xml {
namespace {

struct DecodeCase {
    std::u16string text;
    std::u16string decoded;
};

TEST(DecodeReferences, DecodesNamesNumbersAndLeavesTheRestAsWritten) {
    const DecodeCase cases[] = {
        {u"12 &amp; 3", u"12 & 3"},
        {u"&lt;&gt;&quot;&apos;", u"<>\"'"},
        {u"&eacute;&Eacute;", u"\u00e9\u00c9"},
        {u"&EACUTE;", u"\u00c9"},      // an upper-case letter picks the capital form
        {u"&AMP;&Nbsp;", u"&\u00a0"},  // single entries match in any case
        {u"&alpha;&Alpha;&rarr;&rArr;", u"\u03b1\u0391\u2192\u21d2"},
        {u"&thetasym;&permil;&euro;&diams;", u"\u03d1\u2030\u20ac\u2666"},
        {u"&#65;&#x41;&#X41;", u"AAA"},
        {u"&#00000065;", u"A"},              // nine units between '&' and ';' still decode
        {u"&#000000065;", u"&#000000065;"},  // ten do not
        {u"&# 65;&#+65;", u"AA"},
        {u"&#65x;", u"A"},  // reading stops at the first non-digit
        {u"&#x1F600;", u"\U0001F600"},
        {u"&#0;&#;&#x;&#xg;", u"&#0;&#;&#x;&#xg;"},
        {u"&amp", u"&amp"},
        {u"&;", u"&;"},
        {u"&unknown;", u"&unknown;"},
        {u"&amp &lt;", u"&amp <"},
        {u"&&amp;", u"&&"},
        {u"&\u00e9;", u"&\u00e9;"},
        {u"a\r\n b\t", u"a\r\n b\t"},
    };
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(decodeReferences(c.text.c_str(), -1), c.decoded)
            << ::testing::PrintToString(c.text);
    }
}

TEST(DecodeReferences, NeverReadsBeyondTheGivenLength) {
    const std::u16string text = u"x&amp;";
    // Five units stop just before the ';', so the reference is unfinished and stays as written;
    // the sixth unit completes it.
    EXPECT_EQ(decodeReferences(text.c_str(), 5), u"x&amp");
    EXPECT_EQ(decodeReferences(text.c_str(), 6), u"x&");
    EXPECT_EQ(decodeReferences(text.c_str(), 0), u"");
    EXPECT_EQ(decodeReferences(nullptr, -1), u"");
}

TEST(DecodeReferences, NumbersBeyondUnicodeAreEncodedAsTheyCome) {
    // Values beyond U+10FFFF or below zero go through appendUtf16 like any other value: the
    // result is a pair of masked surrogates, never a failure or a lost reference.
    EXPECT_EQ(decodeReferences(u"&#x7FFFFFF;", -1), (std::u16string{0xDBBF, 0xDFFF}));
    // As 32 bits, -5 minus 0x10000 is 0xFFFEFFFB. Bits 10 to 19 are 0x3BF, which gives 0xDBBF, and
    // the low ten bits are 0x3FB, which gives 0xDFFB.
    EXPECT_EQ(decodeReferences(u"&#-5;", -1), (std::u16string{0xDBBF, 0xDFFB}));
}

TEST(AppendUtf16, WritesOneUnitOrASurrogatePair) {
    std::u16string out;
    appendUtf16(0x41, out);
    appendUtf16(0xFFFF, out);
    appendUtf16(0x10000, out);
    appendUtf16(0x1F600, out);
    appendUtf16(0x10FFFF, out);
    // 0xFFFF is the last value written as one unit. For 0x1F600 the remainder is 0xF600: its upper
    // part 0x3D gives 0xD83D and its low ten bits 0x200 give 0xDE00.
    EXPECT_EQ(out, (std::u16string{0x41, 0xFFFF, 0xD800, 0xDC00, 0xD83D, 0xDE00, 0xDBFF, 0xDFFF}));
    out.clear();
    appendUtf16(-1, out);
    EXPECT_EQ(out, (std::u16string{0xDBBF, 0xDFFF}));
}

TEST(EntityTable, HasTheBucketLayout) {
    EXPECT_EQ(EntityTable::bucket(0), u"60216oslash60217ugrave60248oslash60249ugrave");
    EXPECT_EQ(EntityTable::bucket(128),
              u"50913alpha50202ecirc70933upsilon50945alpha50234ecirc70965upsilon");
    EXPECT_EQ(EntityTable::bucket(129), u"68240permil");
    EXPECT_EQ(EntityTable::bucket(130), u"");

    int used = 0;
    int entries = 0;
    std::set<std::u16string> names;
    for (int i = 0; i < EntityTable::kBucketCount; ++i) {
        const std::u16string_view bucket = EntityTable::bucket(i);
        used += bucket.empty() ? 0 : 1;
        for (std::size_t at = 0; at < bucket.size();) {
            // An entry is one digit for the name's length, four digits for the code and then the
            // name. In 60216oslash the length is 6, the name begins five units in and the next
            // entry follows at 11.
            const std::size_t length = bucket[at] - u'0';
            const std::u16string_view name = bucket.substr(at + 5, length);
            // The bucket number is the sum of the name's units modulo 130: oslash adds up to 650,
            // hence bucket 0.
            unsigned sum = 0;
            for (char16_t unit : name) sum += unit;
            EXPECT_EQ(sum % 130, static_cast<unsigned>(i)) << ::testing::PrintToString(name);
            names.emplace(name);
            ++entries;
            at += 5 + length;
        }
    }
    EXPECT_EQ(used, 93);
    EXPECT_EQ(entries, 253);
    EXPECT_EQ(entries - static_cast<int>(names.size()), 64);  // capital and small forms
}

TEST(EntityTable, LookupOfUnknownOrOverlongNamesIsZero) {
    EXPECT_EQ(EntityTable::lookup(u"nbsp"), 160);
    EXPECT_EQ(EntityTable::lookup(u"oslash"), 248);
    EXPECT_EQ(EntityTable::lookup(u"Oslash"), 216);
    // A mere prefix of a stored name must not match.
    EXPECT_EQ(EntityTable::lookup(u"oslas"), 0);
    EXPECT_EQ(EntityTable::lookup(u""), 0);
    EXPECT_EQ(EntityTable::lookup(u"thetasymx"), 0);
    EXPECT_EQ(EntityTable::lookup(u"thetasymxx"), 0);
}

TEST(EscapeText, EscapesMarkupAndInAttributesQuotes) {
    EXPECT_EQ(escapeText(u"a<b>&\"'", false), u"a&lt;b&gt;&amp;\"'");
    EXPECT_EQ(escapeText(u"a<b>&\"'", true), u"a&lt;b&gt;&amp;&quot;&apos;");
    EXPECT_EQ(escapeText(u"", true), u"");
}

TEST(LogProblem, WritesOneEmptyElementTagPerEntry) {
    std::u16string log;
    logProblem(log, u"unended_start_tag", u"tagname", u"a\"b", 3, 7);
    // A null attribute name leaves the attribute out, and so does an offset of -1; offset 0 is a
    // real position and is written.
    logProblem(log, u"first_tag_syntax", nullptr, u"", 0, -1);
    logProblem(log, u"root_has_sibling", nullptr, u"", -1, -1);
    EXPECT_EQ(log,
              u"<unended_start_tag tagname=\"a&quot;b\" offset=\"3\" offset2=\"7\"/>"
              u"<first_tag_syntax offset=\"0\"/><root_has_sibling/>");
    log.assign(999, u'x');
    logProblem(log, u"no_root_element", nullptr, u"", -1, -1);
    // The limit is checked before an entry is written, not after: at 999 units the 18 units still
    // go in whole, and only the next call is dropped.
    EXPECT_EQ(log.size(), 999u + 18u);
    logProblem(log, u"no_root_element", nullptr, u"", -1, -1);
    EXPECT_EQ(log.size(), 999u + 18u);
    log.assign(1000, u'x');  // exactly at the limit already takes nothing
    logProblem(log, u"no_root_element", nullptr, u"", -1, -1);
    EXPECT_EQ(log.size(), 1000u);
}

}  // namespace
}  // namespace xml
