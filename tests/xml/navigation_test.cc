/*
 * Moves a position through loaded documents and checks what can be read there: names, texts and
 * attribute values. A load leaves the position before the first top-level element, seekElement
 * moves it forward along one level, descend enters the current element and ascend returns to it.
 * Reading works on the current element and gives an empty string while there is none. Several
 * texts are malformed on purpose, and those tests ignore the result of loadText because the
 * repaired tree can still be walked.
 */
#include <gtest/gtest.h>

#include <string>

#include "xml/markup_doc.h"

namespace xml {
namespace {

TEST(Navigation, NeverLoadedOrEmptyDocumentsFindNothing) {
    MarkupDoc fresh;
    EXPECT_FALSE(fresh.isWellFormed());
    EXPECT_FALSE(fresh.seekElement(nullptr));
    EXPECT_FALSE(fresh.descend());
    EXPECT_FALSE(fresh.ascend());
    EXPECT_EQ(fresh.tagName(), u"");
    EXPECT_EQ(fresh.elementText(), u"");
    EXPECT_EQ(fresh.attributeValue(u"id"), u"");
    // The cast gives the null entry the same type as the literals; a bare nullptr would leave the
    // element type of the list ambiguous.
    for (const char16_t* text : {static_cast<const char16_t*>(nullptr), u"", u"just text"}) {
        MarkupDoc doc;
        EXPECT_FALSE(doc.loadText(text));
        EXPECT_FALSE(doc.seekElement(nullptr));
        EXPECT_FALSE(doc.seekElement(u"a"));
    }
}

TEST(Navigation, SeekWalksTheLevelInOrderAndStopsAtItsEnd) {
    MarkupDoc doc;
    // Three top-level elements are not well-formed, but they still form one level to walk.
    doc.loadText(u"<a/><b/><c/>");
    EXPECT_EQ(doc.tagName(), u"");
    ASSERT_TRUE(doc.seekElement(nullptr));
    EXPECT_EQ(doc.tagName(), u"a");
    // An empty name matches any element, just as null does.
    ASSERT_TRUE(doc.seekElement(u""));
    EXPECT_EQ(doc.tagName(), u"b");
    ASSERT_TRUE(doc.seekElement(nullptr));
    EXPECT_EQ(doc.tagName(), u"c");
    EXPECT_FALSE(doc.seekElement(nullptr));
    // A failed seek leaves the position on the last element found.
    EXPECT_EQ(doc.tagName(), u"c");
    EXPECT_FALSE(doc.seekElement(u"a"));  // never goes back
}

TEST(Navigation, AscendAndDescendRestoreThePosition) {
    MarkupDoc doc;
    ASSERT_TRUE(doc.loadText(u"<r><x/><y><z/></y></r>"));
    ASSERT_TRUE(doc.seekElement(u"r"));
    // r is on the top level, so there is no parent to go up to.
    EXPECT_FALSE(doc.ascend());
    ASSERT_TRUE(doc.descend());
    ASSERT_TRUE(doc.seekElement(nullptr));
    ASSERT_TRUE(doc.seekElement(nullptr));
    EXPECT_EQ(doc.tagName(), u"y");
    EXPECT_FALSE(doc.seekElement(nullptr));  // after the last child the position stays
    EXPECT_EQ(doc.tagName(), u"y");
    // Ascending keeps the place in the level it leaves, which is why the next descend lands on y
    // and not before x.
    ASSERT_TRUE(doc.ascend());
    EXPECT_EQ(doc.tagName(), u"r");
    ASSERT_TRUE(doc.descend());
    EXPECT_EQ(doc.tagName(), u"y");  // back at the last child
    ASSERT_TRUE(doc.descend());      // y: before its first child
    EXPECT_EQ(doc.tagName(), u"");
    // The position is before z, so there is no current element to enter.
    EXPECT_FALSE(doc.descend());
    ASSERT_TRUE(doc.seekElement(u"z"));
    // Descending succeeds even though z has no children; the new level is just empty, so a true
    // result does not promise a child.
    ASSERT_TRUE(doc.descend());
    EXPECT_FALSE(doc.seekElement(nullptr));
    // Three steps up are needed: from the empty level to z, then to y, then to r.
    ASSERT_TRUE(doc.ascend());
    ASSERT_TRUE(doc.ascend());
    ASSERT_TRUE(doc.ascend());
    EXPECT_EQ(doc.tagName(), u"r");
    EXPECT_FALSE(doc.ascend());
}

TEST(Navigation, SeekComparesTheLeadingNameAndRefusesOtherPaths) {
    const char16_t* text = u"<r><Data/><DataRecord id='0'/><DataRecord id='1'/></r>";
    struct Seek {
        const char16_t* name;
        const char16_t* found;  // id of the DataRecord found, or null when it must fail
    };
    // The name is compared whole and with case, so "DataRec" and "datarecord" fail. A closed
    // bracket after it is accepted but does not select by number: "DataRecord[2]" still finds the
    // record with id 0. Slashes, trailing words and an unclosed bracket make the seek fail.
    const Seek seeks[] = {
        {u"DataRecord", u"0"},      {u"DataRecord[2]", u"0"},   {u"DataRecord x", nullptr},
        {u"/DataRecord", nullptr},  {u"//DataRecord", nullptr}, {u"DataRecord/", nullptr},
        {u"DataRecord[1", nullptr}, {u"DataRec", nullptr},      {u"datarecord", nullptr},
    };
    for (const Seek& seek : seeks) {
        // Each path gets a new document because a successful seek moves the position and would
        // affect the next case.
        MarkupDoc doc;
        ASSERT_TRUE(doc.loadText(text));
        ASSERT_TRUE(doc.seekElement(u"r") && doc.descend());
        EXPECT_EQ(doc.seekElement(seek.name), seek.found != nullptr)
            << ::testing::PrintToString(std::u16string(seek.name));
        if (seek.found != nullptr) {
            EXPECT_EQ(doc.attributeValue(u"id"), seek.found);
        } else {
            EXPECT_EQ(doc.tagName(), u"");  // unchanged: still before the first child
        }
    }
    MarkupDoc doc;
    doc.loadText(text);
    ASSERT_TRUE(doc.seekElement(u"r") && doc.descend());
    ASSERT_TRUE(doc.seekElement(u"Data"));
    EXPECT_EQ(doc.tagName(), u"Data");
    ASSERT_TRUE(doc.seekElement(u"DataRecord"));
    // Repeating the same seek moves on from the current match, so this one reaches the second
    // record.
    ASSERT_TRUE(doc.seekElement(u"DataRecord"));
    EXPECT_EQ(doc.attributeValue(u"id"), u"1");
    EXPECT_FALSE(doc.seekElement(u"DataRecord"));
    EXPECT_EQ(doc.attributeValue(u"id"), u"1");
}

struct ReadCase {
    const char16_t* text;
    std::u16string tagName;
    std::u16string elementText;
};

TEST(Navigation, TagNameAndElementTextOfTheFirstElement) {
    // References are decoded in ordinary text but not in CDATA, so the same "&amp;" appears both
    // ways in one case. Comments, processing instructions, bad tags and stray end tags drop out,
    // and the text on both sides is joined. Blank pieces around a CDATA section are dropped too,
    // though " 1 " keeps its spaces. An element with a child element gives no text, even if it has
    // some of its own.
    const ReadCase cases[] = {
        {u"<v>12 &amp; 3</v>", u"v", u"12 & 3"},
        {u"<v> 1 </v>", u"v", u" 1 "},
        {u"<v>\n  a\r\n</v>", u"v", u"\n  a\r\n"},
        {u"<v>a<!-- c --> b<![CDATA[<x>]]></v>", u"v", u"a b<x>"},
        {u"<v> <![CDATA[x]]> </v>", u"v", u"x"},
        {u"<v><![CDATA[&amp;]]>&amp;</v>", u"v", u"&amp;&"},
        {u"<v><![CDATA[]]></v>", u"v", u""},
        {u"<v><![C]]>x</v>", u"v", u"x"},  // a CDATA token too short for its brackets
        {u"<v>a<?pi x?>b</v>", u"v", u"ab"},
        {u"<v>a>b</v>", u"v", u"a>b"},
        {u"<v>x<1>y</v>", u"v", u"xy"},
        {u"<v>x</w>y</v>", u"v", u"xy"},
        {u"<p>t<c/></p>", u"p", u""},
        {u"<id/>", u"id", u""},
        {u"<v></v>", u"v", u""},
        {u"<v>x", u"v", u""},  // closed without its end tag
        {u"<a:b x='1'>t</a:b>", u"a:b", u"t"},
        {u"<a;b>t</a;b>", u"a", u"t"},
        {u"<\u00e9l>\u00e9</\u00e9l>", u"\u00e9l", u"\u00e9"},
    };
    for (const ReadCase& c : cases) {
        MarkupDoc doc;
        doc.loadText(c.text);
        ASSERT_TRUE(doc.seekElement(nullptr)) << ::testing::PrintToString(std::u16string(c.text));
        EXPECT_EQ(doc.tagName(), c.tagName);
        EXPECT_EQ(doc.elementText(), c.elementText)
            << ::testing::PrintToString(std::u16string(c.text));
    }
}

TEST(Navigation, TagNameStopsAtEveryNameDelimiter) {
    // A delimiter in the middle of "<a" and "b/>" must cut the name to "a"; if it were taken as
    // part of the name, b would show up in the result.
    for (const char16_t delimiter : std::u16string(u"\t\n\r !\"'/;<=?\\")) {
        const std::u16string text = std::u16string(u"<a") + delimiter + u"b/>";
        MarkupDoc doc;
        doc.loadText(text);
        ASSERT_TRUE(doc.seekElement(nullptr)) << ::testing::PrintToString(text);
        EXPECT_EQ(doc.tagName(), u"a") << ::testing::PrintToString(text);
    }
}

TEST(Navigation, UnendedElementHasNoTextAndItsChildrenFollowIt) {
    MarkupDoc doc;
    EXPECT_FALSE(doc.loadText(u"<r><a>t<c>u</c></r>"));
    ASSERT_TRUE(doc.seekElement(u"r") && doc.descend());
    ASSERT_TRUE(doc.seekElement(u"a"));
    // The "t" after the start tag is not counted as its text, since the element ends with its
    // start tag.
    EXPECT_EQ(doc.elementText(), u"");
    // c was written inside a but is found by a seek on the same level, without descending.
    ASSERT_TRUE(doc.seekElement(nullptr));
    EXPECT_EQ(doc.tagName(), u"c");
    EXPECT_EQ(doc.elementText(), u"u");
}

struct AttributeCase {
    const char16_t* tag;
    const char16_t* name;
    std::u16string value;
};

TEST(Navigation, AttributeValueTokenisesTheStartTag) {
    // An unquoted value runs to the next white space or the end of the tag, so "x=1/" gives "1/"
    // but "x=1 /" gives "1". A name without "=" has itself as its value, and a missing attribute
    // gives an empty string. Quotes after "=" protect a ">" inside them, while a quoted token
    // elsewhere does not. References in values are decoded: "&#33;" is character 33, the "!".
    const AttributeCase cases[] = {
        {u"<a x=\"1\" y>", u"x", u"1"},
        {u"<a x=\"1\" y>", u"y", u"y"},
        {u"<a x=\"1\" y>", u"z", u""},
        {u"<a x=1/>", u"x", u"1/"},
        {u"<a x=1 />", u"x", u"1"},
        {u"<a x=>", u"x", u">"},
        {u"<a x = '1' >", u"x", u"1"},
        {u"<a x='a&amp;b&#33;'>", u"x", u"a&b!"},
        {u"<a x=\"it's\">", u"x", u"it's"},
        {u"<a x='>'>", u"x", u">"},
        {u"<a xy=\"1\" x=\"2\">", u"x", u"2"},
        {u"<a x \"q\" x=2>", u"x", u"x"},  // a quoted token without '=': no value
        {u"<a x y=2>", u"x", u"x"},
        {u"<a x y=2>", u"y", u"2"},
        {u"<a \"x\"=1 x=2>", u"x", u"2"},      // quoted tokens are never names
        {u"<a b=\"x\" a=\"y\">", u"a", u"y"},  // the tag name is not an attribute
        {u"<a x=1>", u"x[1]", u"1"},
        {u"<a x=1?>", u"x", u"1?"},
        {u"<a x ?>", u"x", u"x"},
        {u"<a/>", u"a", u""},
        {u"<a id=\"0\"></a>", u"id", u"0"},
        {u"<a 'x>y' z=\"1\"></a>", u"z", u""},  // the start tag ends at the first '>'
        {u"<a 'x>y' z=\"1\"></a>", u"x", u""},
    };
    for (const AttributeCase& c : cases) {
        MarkupDoc doc;
        // Many of these tags are left unclosed, so the load reports failure, but the element is
        // kept and its start tag can be read.
        doc.loadText(c.tag);
        ASSERT_TRUE(doc.seekElement(nullptr)) << ::testing::PrintToString(std::u16string(c.tag));
        EXPECT_EQ(doc.attributeValue(c.name), c.value)
            << ::testing::PrintToString(std::u16string(c.tag)) << " "
            << ::testing::PrintToString(std::u16string(c.name));
    }
    MarkupDoc doc;
    doc.loadText(u"<a x=1/>");
    ASSERT_TRUE(doc.seekElement(nullptr));
    // Unlike in seekElement, a null name here matches nothing, even though the element has an
    // attribute.
    EXPECT_EQ(doc.attributeValue(nullptr), u"");
}

}  // namespace
}  // namespace xml
