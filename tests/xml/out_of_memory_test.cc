// Allocation failures during a load: this program replaces the global allocation functions
// so that requests above a threshold fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include "xml/markup_doc.h"

namespace {
std::size_t failAbove = std::numeric_limits<std::size_t>::max();

void* allocate(std::size_t size) {
    if (size > failAbove) throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

// Sets the threshold for one scope.
struct AllocationLimit {
    explicit AllocationLimit(std::size_t bytes) { failAbove = bytes; }
    ~AllocationLimit() { failAbove = std::numeric_limits<std::size_t>::max(); }
};
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace xml {
namespace {

void expectEmptyAfterFailure(MarkupDoc& doc) {
    EXPECT_FALSE(doc.isWellFormed());
    EXPECT_EQ(doc.problemLog(), u"<out_of_memory/>");
    EXPECT_FALSE(doc.seekElement(nullptr));
    EXPECT_EQ(doc.tagName(), u"");
    EXPECT_EQ(doc.elements().capacity(), 0);
}

TEST(OutOfMemory, TextThatCannotBeCopiedGivesAnEmptyDocument) {
    std::u16string text = u"<r>";
    for (int i = 0; i < 100000; ++i) text += u"<e/>";
    text += u"</r>";
    MarkupDoc doc;
    ASSERT_TRUE(doc.loadText(u"<old/>"));
    {
        const AllocationLimit limit(text.size());  // the copy needs twice that
        EXPECT_FALSE(doc.loadText(text));
    }
    expectEmptyAfterFailure(doc);
    EXPECT_TRUE(doc.loadText(text));  // and the document is usable again
    EXPECT_TRUE(doc.seekElement(u"r"));
}

TEST(OutOfMemory, TableThatCannotGrowGivesAnEmptyDocument) {
    // 400 KB of text, but 100000 records need a full block of 2 MB.
    std::u16string text = u"<r>";
    for (int i = 0; i < 50000; ++i) text += u"<e/>";
    text += u"</r>";
    MarkupDoc doc;
    {
        const AllocationLimit limit(1 << 20);
        EXPECT_FALSE(doc.loadText(text));
    }
    expectEmptyAfterFailure(doc);
}

TEST(OutOfMemory, OpenElementStackThatCannotGrowGivesAnEmptyDocument) {
    std::u16string text;
    for (int i = 0; i < 30000; ++i) text += u"<a>";
    for (int i = 0; i < 30000; ++i) text += u"</a>";
    MarkupDoc doc;
    ASSERT_TRUE(doc.loadText(text));  // the table keeps its capacity for the next load
    {
        const AllocationLimit limit(200 * 1024);  // the 30000 open names need about 360 KB
        EXPECT_FALSE(doc.loadText(text));
    }
    expectEmptyAfterFailure(doc);
}

}  // namespace
}  // namespace xml
