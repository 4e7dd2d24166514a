// Tags too long for the packed lengths of an element record.
#include <gtest/gtest.h>

#include <string>

#include "xml/markup_doc.h"

namespace xml {
namespace {

// "<a" and ">" take three characters, so the padding is length - 3: a length of 10 gets seven
// spaces. A length below 3 would wrap the unsigned subtraction round to a huge count.
std::u16string startTagOfLength(std::size_t length) {
    return u"<a" + std::u16string(length - 3, u' ') + u">";
}

TEST(Limits, LongestStartTagIsKept) {
    const std::u16string text = u"<r>" + startTagOfLength(kMaxStartTagLength) + u"t</a></r>";
    MarkupDoc doc;
    ASSERT_TRUE(doc.loadText(text));
    ASSERT_TRUE(doc.seekElement(u"r") && doc.descend() && doc.seekElement(u"a"));
    // Record 0 is the document and record 1 is r, so a is record 2.
    EXPECT_EQ(doc.elements()[2].startTagLength(), kMaxStartTagLength);
    EXPECT_EQ(doc.elements()[2].endTagLength(), 4u);
    EXPECT_EQ(doc.elementText(), u"t");
}

TEST(Limits, LongerStartTagIsRejectedAsBadMarkup) {
    const std::u16string text = u"<r>" + startTagOfLength(kMaxStartTagLength + 1) + u"t</a></r>";
    MarkupDoc doc;
    EXPECT_FALSE(doc.loadText(text));
    // With its start tag rejected, "</a>" finds no open element and is logged as well. Its offset
    // depends on the limit, so it is searched for instead of written out.
    const std::u16string endTagOffset = [&] {
        std::u16string digits;
        for (char d : std::to_string(text.find(u"</a>"))) digits += static_cast<char16_t>(d);
        return digits;
    }();
    EXPECT_EQ(doc.problemLog(),
              u"<oversized_tag_syntax type=\"start_tag\" offset=\"3\"/>"
              u"<lone_end_tag tagname=\"a\" offset=\"" +
                  endTagOffset + u"\"/>");
    ASSERT_TRUE(doc.seekElement(u"r"));
    EXPECT_EQ(doc.elementText(), u"t");  // no element is left between r and its text
}

TEST(Limits, EndTagsUpToTheirLimitCloseAndLongerOnesAreRejected) {
    // "</a" and ">" add four characters to the 1019 spaces, which makes 1023; the 1020 spaces
    // further down make 1024.
    const std::u16string longest = u"<r><a>t</a" + std::u16string(1019, u' ') + u"></r>";
    MarkupDoc doc;
    ASSERT_TRUE(doc.loadText(longest));
    EXPECT_EQ(doc.elements()[2].endTagLength(), kMaxEndTagLength);
    ASSERT_TRUE(doc.seekElement(u"r") && doc.descend() && doc.seekElement(u"a"));
    EXPECT_EQ(doc.elementText(), u"t");

    const std::u16string tooLong = u"<r><a>t</a" + std::u16string(1020, u' ') + u"></r>";
    EXPECT_FALSE(doc.loadText(tooLong));
    // offset2 is the slash of the end tag that closed r: "</r>" starts at 10 + 1020 + 1 = 1031, so
    // the slash is at 1032.
    EXPECT_EQ(doc.problemLog(),
              u"<oversized_tag_syntax type=\"end_tag\" offset=\"7\"/>"
              u"<unended_start_tag tagname=\"a\" offset=\"3\" offset2=\"1032\"/>");
    ASSERT_TRUE(doc.seekElement(u"r") && doc.descend() && doc.seekElement(u"a"));
    // Without an accepted end tag the element covers just its start tag "<a>".
    EXPECT_EQ(doc.elements()[2].length, 3);
    EXPECT_EQ(doc.elementText(), u"");
}

}  // namespace
}  // namespace xml
