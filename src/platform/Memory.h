// Memory taken straight from the system in whole 2 MB pages, for large blocks that are filled
// at once (a drawing's element and contour slabs, a window-sized picture).
#pragma once
#include <cstddef>

namespace platform {

// The size of a transparent huge page on x86-64.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Maps `bytes` (a multiple of kHugePageBytes) on a 2 MB boundary and asks the system for
// transparent huge pages there, so that touching it costs a fault per 2 MB rather than per 4 KB
// (only a hint: without huge pages the memory still works). Answers nullptr when the system has
// no room. The memory reads as zeros until written; UnmapHugePages gives it back.
void* MapHugePages(std::size_t bytes);
void UnmapHugePages(void* p, std::size_t bytes);

}  // namespace platform
