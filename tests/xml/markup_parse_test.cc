#include <gtest/gtest.h>

#include <string>

#include "tree_walk.h"
#include "xml/markup_doc.h"

namespace xml {
namespace {

using testing::checkLinks;
using testing::renderTree;

struct RepairCase {
    const char* name;
    std::u16string text;
    bool wellFormed;
    std::u16string tree;
    std::u16string log;
};

void PrintTo(const RepairCase& c, std::ostream* out) {
    *out << c.name << " " << ::testing::PrintToString(c.text);
}

class Repairs : public ::testing::TestWithParam<RepairCase> {};

TEST_P(Repairs, GiveTheTreeAndTheLogEntries) {
    const RepairCase& c = GetParam();
    MarkupDoc doc;
    EXPECT_EQ(doc.loadText(c.text.c_str()), c.wellFormed);
    EXPECT_EQ(doc.isWellFormed(), c.wellFormed);
    // The records hold offsets into the text, so the renderer gets the text as well to print the
    // names.
    EXPECT_EQ(renderTree(doc, c.text), c.tree);
    EXPECT_EQ(doc.problemLog(), c.log);
    EXPECT_EQ(checkLinks(doc), "");
}

INSTANTIATE_TEST_SUITE_P(
    Documents, Repairs,
    ::testing::Values(
        RepairCase{"WellFormedTree", u"<a><b>x</b><c/></a>", true, u"a(b c)", u""},
        RepairCase{"PrologBeforeTheRoot",
                   u"<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE a>\n<a/>\n", true, u"a", u""},
        RepairCase{"UnendedChildClosedByItsParent", u"<a><b></a>", false, u"a(b~)",
                   u"<unended_start_tag tagname=\"b\" offset=\"3\" offset2=\"7\"/>"},
        RepairCase{"LoneEndTag", u"<a></b></a>", false, u"a",
                   u"<lone_end_tag tagname=\"b\" offset=\"3\"/>"},
        RepairCase{"UnendedElementKeepsItsChild", u"<r><a><c/></r>", false, u"r(a~ c)",
                   u"<unended_start_tag tagname=\"a\" offset=\"3\" offset2=\"11\"/>"},
        // Closed innermost first; every child of a closed element follows it in order.
        RepairCase{"InnermostUnendedClosedFirst", u"<r><a><b/><c><d/></r>", false, u"r(a~ b c~ d)",
                   u"<unended_start_tag tagname=\"c\" offset=\"10\" offset2=\"18\"/>"
                   u"<unended_start_tag tagname=\"a\" offset=\"3\" offset2=\"18\"/>"},
        RepairCase{"EndTagInAnotherCase", u"<a>x</A>", false, u"a~",
                   u"<lone_end_tag tagname=\"A\" offset=\"4\"/>"
                   u"<unended_start_tag tagname=\"a\" offset=\"0\" offset2=\"8\"/>"},
        RepairCase{"CutAfterTwoStartTags", u"<a><b>", false, u"a~ b~",
                   u"<unended_start_tag tagname=\"b\" offset=\"3\" offset2=\"6\"/>"
                   u"<unended_start_tag tagname=\"a\" offset=\"0\" offset2=\"6\"/>"
                   u"<root_has_sibling/>"},
        RepairCase{"TwoRoots", u"<a/><b/>", false, u"a b", u"<root_has_sibling/>"},
        RepairCase{"EmptyText", u"", false, u"", u""},
        RepairCase{"TextWithoutElements", u"just text", false, u"", u"<no_root_element/>"},
        RepairCase{"CommentOnly", u"<!-- only -->", false, u"", u"<no_root_element/>"},
        RepairCase{"UnquotedAttributeValue", u"<a x=1/>", false, u"a~",
                   u"<unended_start_tag tagname=\"a\" offset=\"0\" offset2=\"8\"/>"},
        RepairCase{"TagNameStartingWithADigit", u"<a><1></a>", false, u"a",
                   u"<first_tag_syntax offset=\"3\"/>"},
        RepairCase{"LoneLessThan", u"<a>x<</a>", false, u"a", u"<first_tag_syntax offset=\"4\"/>"},
        // A problem nested in a DOCTYPE is logged but leaves the document well-formed.
        RepairCase{"ProblemInsideTheDoctype", u"<!DOCTYPE r [<!x>]><r/>", true, u"r",
                   u"<doctype_tag_syntax offset=\"0\"/>"},
        RepairCase{"BlankAfterTheEndTagSlash", u"<a></ a>", false, u"a~",
                   u"<lone_end_tag tagname=\"\" offset=\"3\"/>"
                   u"<unended_start_tag tagname=\"a\" offset=\"0\" offset2=\"8\"/>"},
        // End tag names match by the name rule: "a" closes "a=b".
        RepairCase{"EndTagMatchesByTheNameRule", u"<a=b></a>", true, u"a=b", u""},
        RepairCase{"EndTagNameWithQuoteAndAmpersand", u"<a></\"&></a>", false, u"a",
                   u"<lone_end_tag tagname=\"&quot;&amp;\" offset=\"3\"/>"},
        RepairCase{"UnendedElementThenASibling", u"<r><a></r><b/>", false, u"r(a~) b",
                   u"<unended_start_tag tagname=\"a\" offset=\"3\" offset2=\"7\"/>"
                   u"<root_has_sibling/>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MarkupParse, RecordsHoldOffsetsAndPackedLengths) {
    MarkupDoc doc;
    doc.loadText(u"<a><b></a>");
    const ElementTable& table = doc.elements();
    const ElementRecord& document = table[0];
    EXPECT_EQ(document.start, 0);
    EXPECT_EQ(document.length, 10);
    EXPECT_EQ(document.flags, Malformed);
    EXPECT_EQ(document.firstChild, 1);
    // The three links are ORed so that one comparison proves all of them zero, the value for "no
    // record".
    EXPECT_EQ(document.parent | document.next | document.prev, 0);
    const ElementRecord& a = table[1];
    EXPECT_EQ(a.start, 0);
    EXPECT_EQ(a.length, 10);
    EXPECT_EQ(a.startTagLength(), 3u);
    EXPECT_EQ(a.endTagLength(), 4u);
    // The flag for the missing end tag is on b alone; its parent a was closed normally and stays
    // clear.
    EXPECT_EQ(a.flags, 0u);
    const ElementRecord& b = table[2];
    EXPECT_EQ(b.start, 3);
    // An unended element covers its start tag and nothing after it.
    EXPECT_EQ(b.length, 3);
    EXPECT_EQ(b.startTagLength(), 3u);
    EXPECT_EQ(b.endTagLength(), 0u);
    EXPECT_EQ(b.flags, Unended);
    EXPECT_EQ(b.parent, 1);
    // As an only child, b has its own index as prev, not 0, so prev cannot be used to detect the
    // first child.
    EXPECT_EQ(b.prev, 2);
}

TEST(MarkupParse, EmptyElementTagHasNoEndTag) {
    MarkupDoc doc;
    ASSERT_TRUE(doc.loadText(u"<r><id x='1'/></r>"));
    const ElementRecord& id = doc.elements()[2];
    EXPECT_EQ(id.length, 11);
    // The whole of "<id x='1'/>" counts as the start tag: 3 + 1 + 5 + 2 = 11 characters.
    EXPECT_EQ(id.startTagLength(), 11u);
    EXPECT_EQ(id.endTagLength(), 0u);
    EXPECT_EQ(id.flags, 0u);
}

TEST(MarkupParse, LogStopsTakingEntriesAtItsLimit) {
    std::u16string text = u"<a>";
    std::u16string expected;
    for (int i = 0; i < 100; ++i) {
        const std::u16string offset = [&] {
            std::u16string digits;
            for (char d : std::to_string(text.size())) digits += static_cast<char16_t>(d);
            return digits;
        }();
        // The size is tested before an entry is added, so the entry that crosses 1000 is still
        // written whole. An entry takes 37 characters plus its digits: two with one digit and 23
        // with two digits make 76 + 897 = 973, and the entry for offset 103 brings the log to
        // 1013, where it stops.
        if (expected.size() < 1000)
            expected += u"<lone_end_tag tagname=\"b\" offset=\"" + offset + u"\"/>";
        text += u"</b>";
    }
    // The bad tag comes after the log has filled up, so it must leave no entry.
    text += u"<1></a>";
    MarkupDoc doc;
    EXPECT_FALSE(doc.loadText(text.c_str()));
    EXPECT_EQ(doc.problemLog(), expected);
    EXPECT_GE(doc.problemLog().size(), 1000u);
    EXPECT_NE(doc.elements()[0].flags & Malformed, 0u);
}

TEST(MarkupParse, LoadReplacesTheRecordsLogAndPosition) {
    MarkupDoc doc;
    EXPECT_FALSE(doc.loadText(u"<a><c/></b></a>"));
    // Moves the position one level down to c, so that the next load has a position to discard as
    // well as a log.
    ASSERT_TRUE(doc.seekElement(u"a"));
    ASSERT_TRUE(doc.descend());
    ASSERT_TRUE(doc.seekElement(u"c"));
    EXPECT_TRUE(doc.loadText(u"<x/>"));
    EXPECT_EQ(doc.problemLog(), u"");
    EXPECT_EQ(doc.tagName(), u"");
    // A position still inside the old a would let this succeed.
    EXPECT_FALSE(doc.ascend());
    ASSERT_TRUE(doc.seekElement(nullptr));
    EXPECT_EQ(doc.tagName(), u"x");
    EXPECT_FALSE(doc.seekElement(nullptr));
}

TEST(MarkupParse, TextIsCopiedUpToItsFirstNul) {
    // The array keeps the characters after the embedded NUL, but it is passed as a pointer, so the
    // length is found by searching for the first NUL. "<a>1</a>" is 8 characters; reading on to
    // "<b/>" would add a second top-level element and make the load fail.
    const char16_t text[] = u"<a>1</a>\0<b/>";
    MarkupDoc doc;
    EXPECT_TRUE(doc.loadText(text));
    EXPECT_EQ(doc.elements()[0].length, 8);
}

TEST(MarkupParse, NullTextEmptiesAndReleasesTheTable) {
    MarkupDoc doc;
    std::u16string big;
    // With the document and r this takes 20002 records, which forces the table to grow far beyond
    // its starting capacity.
    for (int i = 0; i < 20000; ++i) big += u"<e/>";
    doc.loadText((u"<r>" + big + u"</r>").c_str());
    EXPECT_GT(doc.elements().capacity(), 20000);
    EXPECT_FALSE(doc.loadText(nullptr));
    EXPECT_EQ(doc.elements().capacity(), 8);  // reserved again by the parse of the empty text
    EXPECT_EQ(doc.problemLog(), u"");
    EXPECT_FALSE(doc.seekElement(nullptr));
}

TEST(MarkupParse, DeepUnclosedNestingStaysLinear) {
    // Each closed element's children move straight to their final parent, so a long run of
    // unclosed elements costs one move per element instead of one per level.
    std::u16string text;
    for (int i = 0; i < 200000; ++i) text += u"<a>";
    MarkupDoc doc;
    EXPECT_FALSE(doc.loadText(text.c_str()));
    ASSERT_TRUE(doc.seekElement(nullptr));
    // The loop stays on the top level and does not descend, so reaching 200000 shows that every
    // element became a sibling there.
    int count = 1;
    while (doc.seekElement(nullptr)) ++count;
    EXPECT_EQ(count, 200000);
    EXPECT_EQ(checkLinks(doc), "");
}

TEST(MarkupParse, EndTagsMatchDeepInTheStack) {
    // Past a few dozen open elements the lookup of an end tag goes through an index of the
    // open names; it must agree with the name rule ("x" closes "x=1") and the stack order.
    std::u16string text = u"<r><x=1>";
    std::u16string expectedChildren;
    for (int i = 0; i < 50; ++i) {
        text += u"<b>";
        expectedChildren += u"b~ ";
    }
    // The position in the text is 3 + 5 + 50 * 3 = 158 here, the offset of the first stray tag.
    // "<d/>" opens inside the innermost b; when "</x>" closes all 50 of them, d moves up and
    // follows them as a child of x=1.
    text += u"</c></c><d/></x></r>";
    MarkupDoc doc;
    EXPECT_FALSE(doc.loadText(text));
    EXPECT_EQ(renderTree(doc, text), u"r(x=1(" + expectedChildren + u"d))");
    const std::u16string strays =
        u"<lone_end_tag tagname=\"c\" offset=\"158\"/>"
        u"<lone_end_tag tagname=\"c\" offset=\"162\"/>";
    // Entries for the unclosed b elements come after these two, so just the beginning of the log
    // is compared.
    EXPECT_EQ(doc.problemLog().substr(0, strays.size()), strays);
    EXPECT_EQ(checkLinks(doc), "");

    // After a deep close the closed names are gone from the index: with r and 40 e still
    // open, the second "</b>" is stray and leaves g open for its own end tag.
    text = u"<r>";
    for (int i = 0; i < 40; ++i) text += u"<e>";
    text += u"<b>";
    for (int i = 0; i < 40; ++i) text += u"<f>";
    // The first "</b>" closes b over the 40 open f elements.
    text += u"</b><g></b></g></r>";
    EXPECT_FALSE(doc.loadText(text));
    const ElementRecord& g = doc.elements()[83];  // r, 40 e, b, 40 f, then g
    EXPECT_EQ(text.substr(g.start, 3), u"<g>");
    EXPECT_EQ(g.flags, 0u);
    EXPECT_EQ(g.endTagLength(), 4u);
    EXPECT_EQ(doc.elements()[1].endTagLength(), 4u);  // r
    EXPECT_EQ(checkLinks(doc), "");
}

TEST(MarkupParse, StrayEndTagsAgainstDeepNestingStayLinear) {
    std::u16string text;
    for (int i = 0; i < 100000; ++i) text += u"<a>";
    // Comparing each of these with every open element would take 100000 * 100000 = 10^10 steps.
    for (int i = 0; i < 100000; ++i) text += u"</b>";
    for (int i = 0; i < 100000; ++i) text += u"</a>";
    MarkupDoc doc;
    EXPECT_FALSE(doc.loadText(text));
    // Each turn enters the a just found, so the count is the nesting depth and shows that the
    // stray tags closed nothing.
    int depth = 0;
    while (doc.seekElement(u"a") && doc.descend()) ++depth;
    EXPECT_EQ(depth, 100000);
}

}  // namespace
}  // namespace xml
