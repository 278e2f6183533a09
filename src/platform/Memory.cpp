/*
 * Hands out large blocks of anonymous memory on huge-page boundaries and recycles the ones given
 * back. KeptHugePages::Map searches the kept regions under the lock and falls back to a fresh
 * mapping; Unmap files a region at the end of the same list and evicts from its front. The list
 * and its byte total change together under that lock.
 */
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
  // Rounds up to the next boundary, which works because the page size is a power of two. For 2 MB
  // at begin 0x201000, aligned is 0x400000: 0x1FF000 bytes go in front and 0x1000 behind.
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
    // A region of the size asked for, the newest first; else the smallest larger one, whose
    // front is handed out and whose rest stays kept.
    std::size_t best = regions_.size();
    for (std::size_t i = regions_.size(); i-- > 0;) {
      const std::size_t size = regions_[i].second;
      if (size == bytes) {
        best = i;
        break;
      }
      if (size > bytes && (best == regions_.size() || size < regions_[best].second)) best = i;
    }
    if (best < regions_.size()) {
      auto& [p, size] = regions_[best];
      void* const front = p;
      if (size == bytes) {
        regions_.erase(regions_.begin() + static_cast<std::ptrdiff_t>(best));
      } else {
        // The rest keeps its place in the age order, and stays aligned as long as sizes are
        // multiples of the page size.
        p = static_cast<char*>(p) + bytes;
        size -= bytes;
      }
      bytes_ -= bytes;
      return front;
    }
  }
  // Runs after the lock is released, so a slow system call holds up no other thread.
  return MapHugePages(bytes);
}

void KeptHugePages::Unmap(void* p, std::size_t bytes) {
  const std::lock_guard<std::mutex> hold(lock_);
  // Such a region could never fit, and the loop below would run on into an empty list.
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

KeptHugePages& KeptPages() {
  // Never destroyed: what is given back while the program ends still finds it.
  static KeptHugePages* kept = new KeptHugePages(std::size_t{512} << 20);
  return *kept;
}

std::size_t KeptHugePages::Bytes() {
  const std::lock_guard<std::mutex> hold(lock_);
  return bytes_;
}

}  // namespace platform
