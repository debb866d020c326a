#include "platform/Memory.hpp"

namespace OBXMemory {

// The system allocator already maps large blocks on their own and returns them when freed.
void returnLargeBlocksEagerly() noexcept { }

} // namespace OBXMemory
