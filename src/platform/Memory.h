// Memory taken straight from the system in whole 2 MB pages, for large blocks that are filled
// at once (a drawing's element and contour slabs, a window-sized picture).
#pragma once
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

// The size of a transparent huge page on x86-64.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Maps `bytes` (a multiple of kHugePageBytes) on a 2 MB boundary and asks the system for
// transparent huge pages there, so that touching it costs a fault per 2 MB rather than per 4 KB
// (only a hint: without huge pages the memory still works). Answers nullptr when the system has
// no room. The memory reads as zeros until written; UnmapHugePages gives it back.
void* MapHugePages(std::size_t bytes);
void UnmapHugePages(void* p, std::size_t bytes);

// Regions of huge pages given back are kept, up to `mostBytes` in all, and handed out again, whole
// for a request of their size, or in part for a smaller one (the front of the smallest region
// larger than asked, the rest staying kept): what is mapped again then comes with its pages
// already faulted in, instead of having the system fault in and zero 2 MB after 2 MB. Where room is short the
// oldest kept regions go back to the system. A kept region is marked free for the system
// (MADV_FREE): under memory pressure it takes the pages back without writing them anywhere and
// the next touch brings in zeroed ones; until then they cost nothing. So what a region holds when
// handed out again is unspecified.
class KeptHugePages {
 public:
  explicit KeptHugePages(std::size_t mostBytes) : most_(mostBytes) {}
  KeptHugePages(const KeptHugePages&) = delete;
  KeptHugePages& operator=(const KeptHugePages&) = delete;

  // `bytes` (a multiple of kHugePageBytes) on a 2 MB boundary: a kept region of that size, else
  // the front of a larger kept one, else newly mapped (MapHugePages); nullptr when the system
  // has no room. Each part handed out is given back on its own.
  void* Map(std::size_t bytes);
  // Gives back what Map handed out (the same byte count): kept, or unmapped.
  void Unmap(void* p, std::size_t bytes);
  // Gives every kept region back to the system now.
  void Release();
  // Bytes kept.
  std::size_t Bytes();

 private:
  std::mutex lock_;
  std::vector<std::pair<void*, std::size_t>> regions_;  // start, bytes; oldest first
  std::size_t bytes_ = 0;
  const std::size_t most_;
};

// The process's kept huge pages, up to 512 MiB: whatever maps memory this way (a drawing's slabs
// and tables, large pictures) takes it from here and gives it back here, so that what one gives
// back another finds faulted in (the tables a trace no longer needs become the window's picture).
KeptHugePages& KeptPages();

}  // namespace platform
