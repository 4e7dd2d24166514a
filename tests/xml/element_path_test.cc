/*
 * Pins down the path syntax that element lookups take, in two independent halves: whether a whole
 * path is well formed, and whether an element name equals the name that a longer path text begins
 * with. Both work on text alone, with no document loaded.
 */
#include "xml/element_path.h"

#include <gtest/gtest.h>

#include <string>

namespace xml {
namespace {

struct PathCase {
    std::u16string path;
    bool accepted;
};

// A step takes at most one bracket, which must close and end the step. A quoted value may contain
// ']', so in a[@id='1] the open quote swallows the bracket and the path is refused. A leading //
// allows one name, optionally followed by an attribute.
TEST(CheckElementPath, AcceptsOnlyThePathForm) {
    const PathCase cases[] = {
        {u"", true},           {u"DataRecord", true},  {u"DataRecord[2]", true},
        {u"a/b/c", true},      {u"/a", true},          {u"//a", true},
        {u"a[@id]", true},     {u"a[@id='1]']", true}, {u"a[@id=\"1\"]", true},
        {u"a[@id=1 2]", true}, {u"a[@id=]", true},     {u"a[b]", true},
        {u"a[0]", true},  // a name, not a position
        {u"a/@id", true},      {u"//a/@id", true},     {u"a//b", true},
        {u"a/[1]", true},      {u"@id", true},         {u"a/", false},
        {u"/", false},         {u"//", false},         {u"//a/b", false},
        {u"a[1", false},       {u"a[1]x", false},      {u"a[1][2]", false},
        {u"a[@id='1]", false}, {u"a[@id=1", false},    {u"a[b=1]", false},
        {u"a b", false},       {u"a=b", false},        {u"a]", false},
        {u"a/@", true},  // '@' alone is a step name
        {u"a/@id/b", true},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(checkElementPath(c.path), c.accepted) << ::testing::PrintToString(c.path);
    }
}

TEST(MatchesName, ComparesTheLeadingNameOfTheCallersText) {
    EXPECT_TRUE(matchesName(u"DataRecord", u"DataRecord"));
    EXPECT_TRUE(matchesName(u"DataRecord", u"DataRecord[2]"));
    EXPECT_TRUE(matchesName(u"a", u"a b"));
    EXPECT_TRUE(matchesName(u"a", u"a/b"));
    EXPECT_TRUE(matchesName(u"a", u"a=1"));
    EXPECT_TRUE(matchesName(u"a", u"a]"));
    EXPECT_FALSE(matchesName(u"DataRecord", u"Data"));
    EXPECT_FALSE(matchesName(u"Data", u"DataRecord"));
    EXPECT_FALSE(matchesName(u"a", u"A"));
    // A colon belongs to the name, unlike the space, slash, equals sign and brackets that end it
    // above.
    EXPECT_FALSE(matchesName(u"a", u"a:b"));
    EXPECT_TRUE(matchesName(u"", u""));
    EXPECT_FALSE(matchesName(u"", u"a"));
}

}  // namespace
}  // namespace xml
