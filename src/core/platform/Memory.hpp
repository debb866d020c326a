#pragma once

// How the process's allocator hands memory back to the system.
namespace OBXMemory {

// Large blocks (a log's tail, a file's text) go back to the system as soon as they are freed,
// so that the resident set of a long collection stays near what it holds. Called once, early.
void returnLargeBlocksEagerly() noexcept;

} // namespace OBXMemory
