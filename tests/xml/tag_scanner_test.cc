/*
 * Feeds short UTF-16 texts to TagScanner and compares its tokens, its problem log and the details
 * it reports with exact expectations. The three case tables share one parameterized test: scanAll
 * runs a scanner to the end of the text, turns each token into an owned Token, and the test then
 * compares the whole list and the whole log. The later tests mostly drive a scanner by hand,
 * because they look at what scanAll drops, such as the empty flag, the name range and a start
 * offset other than zero. Every case builds its own scanner, so no scanning state passes from one
 * to the next.
 */
#include "xml/tag_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace xml {
namespace {

// Holds a copy of the units a token covers, where ScanToken has only a start and a length. In the
// case tables the expected pieces, joined in order, give back the whole input, so comparing text
// also shows that no unit is skipped or counted twice.
struct Token {
    TokenKind kind;
    std::u16string text;
    // EXPECT_EQ on whole vectors of tokens needs this equality.
    bool operator==(const Token&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Token's namespace. The
// kind appears as its underlying number.
void PrintTo(const Token& token, std::ostream* out) {
    *out << static_cast<int>(token.kind) << ":" << ::testing::PrintToString(token.text);
}

// Scans from offset 0 and returns the tokens before EndOfText, which is not in the list. Problems
// go to `log` while the tokens are read, so the log is complete only after this returns.
std::vector<Token> scanAll(const std::u16string& text, std::u16string* log) {
    // The scanner gets a pointer and no length, so the NUL that c_str() guarantees marks the end;
    // a case text must not contain one itself.
    TagScanner scanner(text.c_str(), 0, log);
    std::vector<Token> tokens;
    ScanToken token;
    while (scanner.nextToken(token) != TokenKind::EndOfText) {
        // `token` is reused by the next call, so its units are copied out now. For "<a>x</a>" the
        // start and length pairs are 0 and 3, 3 and 1, 4 and 4.
        tokens.push_back({token.kind, text.substr(token.start, token.length)});
    }
    // `token` now holds the EndOfText result. Together with the position this catches a scanner
    // that stops before the end of the text even though its tokens look right.
    EXPECT_EQ(token.length, 0);
    EXPECT_EQ(scanner.position(), static_cast<std::int32_t>(text.size()));
    return tokens;
}

constexpr TokenKind Start = TokenKind::StartTag;
constexpr TokenKind End = TokenKind::EndTag;
constexpr TokenKind Text = TokenKind::Text;
constexpr TokenKind Space = TokenKind::Whitespace;
constexpr TokenKind Bad = TokenKind::BadMarkup;

// One input and everything the scanner should make of it. An empty `log` is an expectation as
// well: the scan must then report nothing.
struct ScanCase {
    // Becomes part of the test name, so GoogleTest accepts only letters, digits and underscores,
    // and a name must not repeat within one instantiation.
    const char* name;
    std::u16string text;
    std::vector<Token> tokens;
    std::u16string log;
};

// Identifies the case by name and input; the expected values are left to the failing comparison to
// print.
void PrintTo(const ScanCase& c, std::ostream* out) {
    *out << c.name << " " << ::testing::PrintToString(c.text);
}

// Carries only the parameter type; the three instantiations below feed the same test body.
class TokenBoundaries : public ::testing::TestWithParam<ScanCase> {};

// Yields names such as Markup/TokenBoundaries.SplitsAndLogsExactly/StartTextEnd in place of a
// running index.
std::string caseName(const ::testing::TestParamInfo<ScanCase>& info) { return info.param.name; }

// The first comparison performs the scan and thereby fills `log`, so the log has to be checked
// second. Neither check aborts the test, so one run shows a wrong split and a wrong log together.
TEST_P(TokenBoundaries, SplitsAndLogsExactly) {
    std::u16string log;
    EXPECT_EQ(scanAll(GetParam().text, &log), GetParam().tokens);
    EXPECT_EQ(log, GetParam().log);
}

// Input that must pass without a logged problem, even where it is not valid XML, such as a stray
// quote or an end tag holding a '<'. Text ends just after a '>', but the first unit after any
// leading blanks does not end it: "a>b" splits after the '>', while " >b" stays whole and ">>x"
// splits after the second one. Blanks are a token of their own only when markup follows them.
INSTANTIATE_TEST_SUITE_P(
    Markup, TokenBoundaries,
    ::testing::Values(
        ScanCase{"StartTextEnd", u"<a>x</a>", {{Start, u"<a>"}, {Text, u"x"}, {End, u"</a>"}}, u""},
        ScanCase{"ShortestComment", u"<!-->x", {{TokenKind::Comment, u"<!-->"}, {Text, u"x"}}, u""},
        ScanCase{"CommentWithGreaterThan",
                 u"<!-- a > b -->",
                 {{TokenKind::Comment, u"<!-- a > b -->"}},
                 u""},
        ScanCase{"CDataWithGreaterThan",
                 u"<![CDATA[a>b]]>",
                 {{TokenKind::CData, u"<![CDATA[a>b]]>"}},
                 u""},
        ScanCase{"InstructionEndsAtTheFirstQuestionGreater",
                 u"<?pi a=\"?>\"?>",
                 {{TokenKind::Instruction, u"<?pi a=\"?>"}, {Text, u"\"?>"}},
                 u""},
        // The terminator may reuse the opening only with more units than its own before it.
        ScanCase{"InstructionTerminatorAfterMoreUnits",
                 u"<?>x?>",
                 {{TokenKind::Instruction, u"<?>x?>"}},
                 u""},
        ScanCase{"ShortestInstructionAfterABlank",
                 u" <?>",
                 {{Space, u" "}, {TokenKind::Instruction, u"<?>"}},
                 u""},
        ScanCase{"GreaterThanInSingleQuotes", u"<a x='>'>", {{Start, u"<a x='>'>"}}, u""},
        ScanCase{"QuotedValuesWithBlanksAroundEquals",
                 u"<a x = \"a>b\" y='c>'>",
                 {{Start, u"<a x = \"a>b\" y='c>'>"}},
                 u""},
        // A quote not after '=' opens nothing.
        ScanCase{"QuoteNotAfterEqualsOpensNothing",
                 u"<a 'x>'>",
                 {{Start, u"<a 'x>"}, {Text, u"'>"}},
                 u""},
        ScanCase{"EndTagWithABlank", u"</a >x", {{End, u"</a >"}, {Text, u"x"}}, u""},
        ScanCase{"EndTagRunsToTheNextGreaterThan", u"</a <b>", {{End, u"</a <b>"}}, u""},
        ScanCase{"TextEndsAtGreaterThan", u"a>b", {{Text, u"a>"}, {Text, u"b"}}, u""},
        ScanCase{"BlankThenGreaterThanIsText", u" >b", {{Text, u" >b"}}, u""},
        ScanCase{"TwoGreaterThans", u">>x", {{Text, u">>"}, {Text, u"x"}}, u""},
        ScanCase{"WhitespaceBeforeAnEmptyTag",
                 u" \t\r\n<a/>",
                 {{Space, u" \t\r\n"}, {Start, u"<a/>"}},
                 u""},
        ScanCase{"TextWithALineBreak", u"x\n", {{Text, u"x\n"}}, u""},
        ScanCase{
            "DoctypeWithAnInternalSubset",
            u"<!DOCTYPE r [<!ENTITY e \"a>b\"><!-- > --><?p > ?><x y>]><r/>",
            {{TokenKind::DocType, u"<!DOCTYPE r [<!ENTITY e \"a>b\"><!-- > --><?p > ?><x y>]>"},
             {Start, u"<r/>"}},
            u""},
        ScanCase{"DoctypeWithQuotedGreaterThans",
                 u"<!DOCTYPE r [<!ATTLIST r a CDATA '>'><!NOTATION n SYSTEM \"x>\">]>x",
                 {{TokenKind::DocType,
                   u"<!DOCTYPE r [<!ATTLIST r a CDATA '>'><!NOTATION n SYSTEM \"x>\">]>"},
                  {Text, u"x"}},
                 u""},
        ScanCase{"NonAsciiTagName", u"<\u00e9t\u00e9/>", {{Start, u"<\u00e9t\u00e9/>"}}, u""}),
    caseName);

// Each problem is logged once with the offset of the outermost tag's '<', not of the offending
// unit: the bad declaration in the doctype starts at 13 but is reported at 0. Bad markup runs to
// the next '>' outside quotes, or stops before a new '<' so that the tag there is still found, as
// in "x<<a>". A doctype that closes properly keeps its kind despite the logged problem.
INSTANTIATE_TEST_SUITE_P(
    Problems, TokenBoundaries,
    ::testing::Values(ScanCase{"DigitStartsTheTagName",
                               u"<1a>x",
                               {{Bad, u"<1a>"}, {Text, u"x"}},
                               u"<first_tag_syntax offset=\"0\"/>"},
                      ScanCase{"DoubleLessThan",
                               u"x<<a>",
                               {{Text, u"x"}, {Bad, u"<"}, {Start, u"<a>"}},
                               u"<first_tag_syntax offset=\"1\"/>"},
                      ScanCase{
                          "EmptyTag", u"<>", {{Bad, u"<>"}}, u"<first_tag_syntax offset=\"0\"/>"},
                      ScanCase{"BadTagWithAQuotedGreaterThan",
                               u"<1 x=\">\">",
                               {{Bad, u"<1 x=\">\">"}},
                               u"<first_tag_syntax offset=\"0\"/>"},
                      ScanCase{"UnknownExclamationTag",
                               u"<!x><a>",
                               {{Bad, u"<!x>"}, {Start, u"<a>"}},
                               u"<exclamation_tag_syntax offset=\"0\"/>"},
                      ScanCase{"CommentWithOneDash",
                               u"<!-x>",
                               {{Bad, u"<!-x>"}},
                               u"<comment_tag_syntax offset=\"0\"/>"},
                      ScanCase{"BadCDataSection",
                               u"<![x]>",
                               {{Bad, u"<![x]>"}},
                               u"<cdata_section_syntax offset=\"0\"/>"},
                      ScanCase{"BadDeclarationInTheDoctype",
                               u"<!DOCTYPE r [<!x>]>",
                               {{TokenKind::DocType, u"<!DOCTYPE r [<!x>]>"}},
                               u"<doctype_tag_syntax offset=\"0\"/>"},
                      ScanCase{"DoctypeCutByATag",
                               u"<!DOCTYPE r [<!x <a>",
                               {{Bad, u"<!DOCTYPE r [<!x "}, {Start, u"<a>"}},
                               u"<doctype_tag_syntax offset=\"0\"/>"}),
    caseName);

// The text ends inside markup, so everything from its '<' becomes one bad token. The logged type
// tells how much was recognized by then: "<" and "<!" are just a tag, "</a" is already an end tag.
// An open quote or an open inner comment hides a later '>', which is why "<a x='>" and the doctype
// case count as unterminated.
INSTANTIATE_TEST_SUITE_P(
    CutOff, TokenBoundaries,
    ::testing::Values(
        ScanCase{"StartTag",
                 u"x<a",
                 {{Text, u"x"}, {Bad, u"<a"}},
                 u"<unterminated_tag_syntax type=\"start_tag\" offset=\"1\"/>"},
        ScanCase{"StartTagInQuotes",
                 u"<a x='>",
                 {{Bad, u"<a x='>"}},
                 u"<unterminated_tag_syntax type=\"start_tag\" offset=\"0\"/>"},
        ScanCase{"EndTag",
                 u"</a",
                 {{Bad, u"</a"}},
                 u"<unterminated_tag_syntax type=\"end_tag\" offset=\"0\"/>"},
        ScanCase{"LessThan",
                 u"<",
                 {{Bad, u"<"}},
                 u"<unterminated_tag_syntax type=\"tag\" offset=\"0\"/>"},
        ScanCase{"ExclamationMark",
                 u"<!",
                 {{Bad, u"<!"}},
                 u"<unterminated_tag_syntax type=\"tag\" offset=\"0\"/>"},
        ScanCase{"CDataSection",
                 u"<![CDATA[x]>",
                 {{Bad, u"<![CDATA[x]>"}},
                 u"<unterminated_tag_syntax type=\"cdata_section\" offset=\"0\"/>"},
        ScanCase{"Instruction",
                 u"<?pi x",
                 {{Bad, u"<?pi x"}},
                 u"<unterminated_tag_syntax type=\"processing_instruction\" offset=\"0\"/>"},
        ScanCase{"Comment",
                 u"<!-- x --",
                 {{Bad, u"<!-- x --"}},
                 u"<unterminated_tag_syntax type=\"comment\" offset=\"0\"/>"},
        ScanCase{"Doctype",
                 u"<!DOCTYPE r [<!-- >]>",
                 {{Bad, u"<!DOCTYPE r [<!-- >]>"}},
                 u"<unterminated_tag_syntax type=\"document_type\" offset=\"0\"/>"},
        // After a syntax problem the rest is bad markup, which the end of the text cuts off.
        ScanCase{"AfterASyntaxProblem",
                 u"<1",
                 {{Bad, u"<1"}},
                 u"<first_tag_syntax offset=\"0\"/>"
                 u"<unterminated_tag_syntax type=\"tag\" offset=\"0\"/>"}),
    caseName);

TEST(TagScanner, UnitAfterLessThanDecidesAStartTag) {
    // Letters, '_', ':' and every unit above 0x60 begin a start tag; their ASCII neighbours
    // (and the grave accent at 0x60 itself) do not.
    for (const char16_t unit : std::u16string(u"AZ_:az{~\u00e9\u4e2d")) {
        const std::u16string text = std::u16string(u"<") + unit + u">";
        // The log argument is left out here; the kinds and the token fields are reported without
        // it.
        TagScanner scanner(text.c_str(), 0);
        ScanToken token;
        EXPECT_EQ(scanner.nextToken(token), TokenKind::StartTag) << ::testing::PrintToString(text);
    }
    for (const char16_t unit : std::u16string(u"09@[\\]^`-.= ")) {
        const std::u16string text = std::u16string(u"<") + unit + u">";
        std::u16string log;
        // The '>' ends the bad markup, so one token covers all three units and no unterminated tag
        // is logged on top, unlike for "<1". The extra parentheses keep the comma inside the
        // braces from splitting the macro's arguments.
        EXPECT_EQ(scanAll(text, &log), (std::vector<Token>{{Bad, text}}))
            << ::testing::PrintToString(text);
        EXPECT_EQ(log, u"<first_tag_syntax offset=\"0\"/>");
    }
}

// `empty` is the flag expected for the single tag that fills `text`.
struct EmptyCase {
    std::u16string text;
    bool empty;
};

// The slash counts only directly before the closing '>' and outside an attribute value. In "<a
// x=1/>" and "<a x=/>" it belongs to the unquoted value, while the blank in "<a x=1 />" ends that
// value first. In "<a x/>" no '=' has opened a value, so the slash counts.
TEST(TagScanner, MarksEmptyElementTags) {
    const EmptyCase cases[] = {
        {u"<a/>", true},      {u"<a />", true},     {u"<a x=\"1\"/>", true},  {u"<a x='1'/>", true},
        {u"<a x=1 />", true}, {u"<a x=1/>", false}, {u"<a x=/>", false},      {u"<a x= />", true},
        {u"<a x/>", true},    {u"<a>", false},      {u"<a x=\"/>\">", false}, {u"<a/ >", false},
    };
    for (const EmptyCase& c : cases) {
        TagScanner scanner(c.text.c_str(), 0);
        ScanToken token;
        EXPECT_EQ(scanner.nextToken(token), TokenKind::StartTag)
            << ::testing::PrintToString(c.text);
        // Shows that the right '>' closed the tag: stopping at the quoted one in "<a x=\"/>\">"
        // would give 8 units instead of 10.
        EXPECT_EQ(token.length, static_cast<std::int32_t>(c.text.size()));
        EXPECT_EQ(token.empty, c.empty) << ::testing::PrintToString(c.text);
    }
}

// `name` is the expected text between the scanner's nameStart() and nameEnd().
struct NameCase {
    std::u16string text;
    TokenKind kind;
    std::u16string name;
};

// The name starts right after the '<', '</' or '<?' and runs to a blank, a '/' or the '>'. No
// blanks are skipped before it, so "</ a>" has an empty name.
TEST(TagScanner, HoldsTheNameOfTagsAndInstructions) {
    const NameCase cases[] = {
        {u"<a:b x>", TokenKind::StartTag, u"a:b"},
        {u"<a=\"x\">", TokenKind::StartTag, u"a=\"x\""},  // quotes and '=' do not end a name
        {u"<a/>", TokenKind::StartTag, u"a"},
        {u"<a\ty>", TokenKind::StartTag, u"a"},
        {u"</a >", TokenKind::EndTag, u"a"},
        {u"</ a>", TokenKind::EndTag, u""},
        {u"<?xml version=\"1.0\"?>", TokenKind::Instruction, u"xml"},
    };
    for (const NameCase& c : cases) {
        TagScanner scanner(c.text.c_str(), 0);
        ScanToken token;
        EXPECT_EQ(scanner.nextToken(token), c.kind);
        // Both bounds are offsets into the whole text, the end exclusive: for "<a:b x>" they are 1
        // and 4, so three units are taken. They come from the scanner, not from the token.
        EXPECT_EQ(c.text.substr(scanner.nameStart(), scanner.nameEnd() - scanner.nameStart()),
                  c.name);
    }
}

// The start offset changes where scanning begins, not what offsets count from: the first token
// starts at 3, not 0. Asking again at the end is allowed and keeps giving EndOfText at 4, the
// text's size.
TEST(TagScanner, StartsAtTheGivenOffsetAndStaysAtTheEnd) {
    const std::u16string text = u"<a>b";
    TagScanner scanner(text.c_str(), 3);
    ScanToken token;
    EXPECT_EQ(scanner.nextToken(token), TokenKind::Text);
    EXPECT_EQ(token.start, 3);
    EXPECT_EQ(scanner.nextToken(token), TokenKind::EndOfText);
    EXPECT_EQ(scanner.nextToken(token), TokenKind::EndOfText);
    EXPECT_EQ(token.start, 4);
}

}  // namespace
}  // namespace xml
