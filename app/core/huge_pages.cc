#include "app/core/huge_pages.h"

#include <sys/mman.h>

#include <cstddef>

#include "xls/large_block.h"

namespace app {
namespace {

void adviseHugePages(void* start, std::size_t size) {
    // Advice only: where the kernel has no huge pages, the block simply keeps small ones.
    (void)::madvise(start, size, MADV_HUGEPAGE);
}

}  // namespace

void adviseHugePagesForWorkbooks() { xls::setLargeBlockAdvice(adviseHugePages); }

}  // namespace app
