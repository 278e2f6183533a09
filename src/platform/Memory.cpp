#include "platform/Memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

void* MapHugePages(std::size_t bytes) {
  // One huge page more, then the unaligned ends cut off.
  const std::size_t span = bytes + kHugePageBytes;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto begin = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (begin + kHugePageBytes - 1) & ~std::uintptr_t{kHugePageBytes - 1};
  if (aligned > begin) munmap(raw, aligned - begin);
  const std::uintptr_t tail = aligned + bytes;
  if (begin + span > tail) munmap(reinterpret_cast<void*>(tail), begin + span - tail);
  void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return p;
}

void UnmapHugePages(void* p, std::size_t bytes) { munmap(p, bytes); }

}  // namespace platform
