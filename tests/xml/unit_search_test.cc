#include "xml/unit_search.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace xml {
namespace {

// The vector search reads eight units at a time and finishes with a step that overlaps the
// last ones; the scalar fallback is its definition. Every start, end and match position in a
// short text meets each of those steps.
TEST(UnitSearch, VectorSearchFindsWhatTheUnitByUnitSearchFinds) {
    const std::u16string text = u"ab<cd  ef>gh\t\u00E9\u20ACij\n<kl mn\rop>qrstuvwxyz    <>";
    const char16_t* const base = text.data();
    const auto size = static_cast<std::ptrdiff_t>(text.size());
    for (std::ptrdiff_t from = 0; from <= size; ++from) {
        for (std::ptrdiff_t to = from; to <= size; ++to) {
            SCOPED_TRACE(testing::Message() << "range " << from << ".." << to);
            const char16_t* at = base + from;
            const char16_t* end = base + to;
            EXPECT_EQ((findFirstOf<u'<', u'>'>(at, end)),
                      (unit_search::scalarFind<true, u'<', u'>'>(at, end)));
            EXPECT_EQ((findFirstOf<u'\u20AC'>(at, end)),
                      (unit_search::scalarFind<true, u'\u20AC'>(at, end)));
            EXPECT_EQ((findFirstNotOf<u' ', u'\t', u'\n', u'\r'>(at, end)),
                      (unit_search::scalarFind<false, u' ', u'\t', u'\n', u'\r'>(at, end)));
            EXPECT_EQ(
                (findFirstNotOf<u'a', u'b', u'c', u'd', u'e', u'f', u'<', u' '>(at, end)),
                (unit_search::scalarFind<false, u'a', u'b', u'c', u'd', u'e', u'f', u'<', u' '>(
                    at, end)));
        }
    }
}

TEST(UnitSearch, NothingAtOrAfterTheEndIsFound) {
    const std::u16string text = u"xxxxxxxxxxxxxxxx<";
    const char16_t* const end = text.data() + 16;  // the '<' lies just past the range
    EXPECT_EQ(findFirstOf<u'<'>(text.data(), end), end);
    EXPECT_EQ(findFirstOf<u'<'>(text.data() + 9, end), end);
    EXPECT_EQ(findFirstNotOf<u'x'>(text.data() + 3, end), end);
}

// The length is read in aligned blocks, so the NUL's place within a block and the text's
// place within its first block both matter.
TEST(UnitSearch, TextLengthAtEveryAlignment) {
    constexpr std::size_t kRoom = 200;  // enough for several 64-byte strides
    const auto buffer = std::make_unique<char16_t[]>(kRoom);
    for (std::size_t start = 0; start < 16; ++start) {
        for (std::size_t length = 0; start + length < kRoom; ++length) {
            // NULs before the text, in its first block, are not its end.
            std::fill(buffer.get(), buffer.get() + kRoom, u'\0');
            std::fill(buffer.get() + start, buffer.get() + start + length, u'\u0100');
            ASSERT_EQ(textLength(buffer.get() + start), length) << "start " << start;
        }
    }
}

}  // namespace
}  // namespace xml
