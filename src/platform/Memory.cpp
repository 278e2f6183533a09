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

void* KeptHugePages::Map(std::size_t bytes) {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    for (std::size_t i = regions_.size(); i-- > 0;) {
      if (regions_[i].second != bytes) continue;
      void* p = regions_[i].first;
      regions_.erase(regions_.begin() + static_cast<std::ptrdiff_t>(i));
      bytes_ -= bytes;
      return p;
    }
  }
  return MapHugePages(bytes);
}

void KeptHugePages::Unmap(void* p, std::size_t bytes) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (bytes > most_) {
    UnmapHugePages(p, bytes);
    return;
  }
  while (bytes_ + bytes > most_) {
    UnmapHugePages(regions_.front().first, regions_.front().second);
    bytes_ -= regions_.front().second;
    regions_.erase(regions_.begin());
  }
#ifdef MADV_FREE
  madvise(p, bytes, MADV_FREE);
#endif
  regions_.emplace_back(p, bytes);
  bytes_ += bytes;
}

void KeptHugePages::Release() {
  const std::lock_guard<std::mutex> hold(lock_);
  for (const auto& [p, bytes] : regions_) UnmapHugePages(p, bytes);
  regions_.clear();
  bytes_ = 0;
}

std::size_t KeptHugePages::Bytes() {
  const std::lock_guard<std::mutex> hold(lock_);
  return bytes_;
}

}  // namespace platform
