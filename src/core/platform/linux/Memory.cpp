#include "platform/Memory.hpp"

#include <malloc.h>

namespace OBXMemory {

void returnLargeBlocksEagerly() noexcept
{
    // A fixed threshold: glibc otherwise raises it after each large block is freed, and later
    // blocks of that size stay in the heap, resident, for the rest of the run.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

} // namespace OBXMemory
