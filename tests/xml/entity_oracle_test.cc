// The entity table against libxml2's table of HTML 4.01 character references, which has the
// same 253 names (the 252 of HTML 4.01 and apos), each with its own code point.
#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>

#include <string>

#include "xml/entity_table.h"
#include "xml/references.h"

namespace xml {
namespace {

TEST(EntityOracle, EveryHtmlNameDecodesToItsCodePoint) {
    int names = 0;
    for (unsigned codePoint = 1; codePoint < 0x10000; ++codePoint) {
        const htmlEntityDesc* entity = htmlEntityValueLookup(codePoint);
        if (entity == nullptr) continue;
        ++names;
        const std::string ascii = reinterpret_cast<const char*>(entity->name);
        const std::u16string name(ascii.begin(), ascii.end());
        EXPECT_EQ(EntityTable::lookup(name), static_cast<std::int32_t>(codePoint)) << ascii;
        EXPECT_EQ(decodeReferences((u"&" + name + u";").c_str(), -1),
                  std::u16string(1, static_cast<char16_t>(codePoint)))
            << ascii;
    }
    EXPECT_EQ(names, 253);
}

}  // namespace
}  // namespace xml
