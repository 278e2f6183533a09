// Storage for element ring nodes: slabs of 2 MiB taken straight from the system, so that a large
// ring costs a few (huge) page faults instead of one per 4 KiB page, and nodes made one after
// another lie one after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/KestraneVar.h"

namespace kestrane::internal {

// Hands out `chaintype` nodes from slabs of kSlabBytes, each aligned to its size (so a node finds
// its slab by masking its address) and asked to be backed by transparent huge pages.
//
// A slab hands out its never-used nodes in address order, then the ones freed in it, the last
// freed first. New nodes come from the current slab; when it is full, from a slab that has free
// nodes, else from a new one. A slab whose nodes are all free is given back at once (unmap_huge,
// which may keep it for the next slab), except the current one, which starts over in address
// order; it too goes back when no node of the pool is left. So the pool holds about its live
// nodes' size, rounded up to slabs.
class NodePool {
 public:
  static constexpr std::size_t kSlabBytes = std::size_t{2} << 20;

  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool();  // gives back every slab; the nodes must all be freed by then

  chainptr make();          // a default-constructed node
  void free(chainptr c);    // c must come from this pool's make() or make_run()
  // n default-constructed nodes one after another in memory, the first returned: from the
  // never-used part of the current slab, or of a new slab when the rest of the current one is
  // too short. nullptr when n is 0 or more than a slab holds. Each is freed on its own.
  chainptr make_run(std::size_t n);

  std::size_t live() const { return live_; }      // nodes made and not freed
  std::size_t slabs() const { return count_; }    // slabs held
  static std::size_t per_slab();                  // nodes one slab holds

 private:
  struct Slab;

  Slab* new_slab();
  void give_back(Slab* s);
  void open(Slab* s);   // s has free nodes and is not current: allocation may turn to it
  void close(Slab* s);  // s leaves the open list

  Slab* current_ = nullptr;
  std::vector<Slab*> open_;  // slabs other than the current one with free nodes
  std::size_t live_ = 0;
  std::size_t count_ = 0;
};

// Maps `bytes` (rounded up to 2 MiB) on a 2 MiB boundary, asking for transparent huge pages, so
// that touching it costs a fault per 2 MiB rather than per 4 KiB page; throws std::bad_alloc when
// the system has no room. unmap_huge gives it back (the same byte count). Up to 512 MiB of what
// is given back is kept, lent to the system until it is mapped again, so its contents are
// unspecified: callers construct what they put there.
void* map_huge(std::size_t bytes);
void unmap_huge(void* p, std::size_t bytes);
// Bytes given back and kept for the next map_huge of their size.
std::size_t kept_huge_bytes();
// Gives every kept region back to the system now.
void release_kept_huge();

// The pool that the ring routines take their nodes from (not used when the build keeps plain
// new/delete for the sanitizers).
NodePool& node_pool();

// A new default-constructed ring node, and its end: from the pool, or from plain new/delete in
// the sanitizer build (KES_PLAIN_ALLOC), so that the sanitizers see every node's life.
chainptr new_node();
void delete_node(chainptr c);
// n new nodes one after another in memory (the first returned), so that a ring laid out in them
// is walked in address order; nullptr where none can be had so (plain new/delete, n of 0 or
// more than a slab): the caller then takes them one by one from new_node.
chainptr new_node_run(std::size_t n);

// Allocator of large tables and working arrays (the end-point index's, a pass over a whole ring):
// from map_huge from 2 MiB on, and from the heap below that and in the sanitizer build. Mapped
// straight from the system, an array freed goes back at once rather than stay in the heap beside
// the ring (one outgrown while a drawing is read would otherwise keep its pages), one of the size
// an earlier one had takes its pages back already faulted in, and huge pages spare the TLB the
// misses of look-ups that land anywhere in a table.
template <class T>
struct HugeAllocator {
  using value_type = T;
  static constexpr std::size_t kMapped = std::size_t{2} << 20;  // bytes from which an array is mapped

  HugeAllocator() = default;
  template <class U>
  HugeAllocator(const HugeAllocator<U>&) {}

  T* allocate(std::size_t n) {
#ifndef KES_PLAIN_ALLOC
    if (n * sizeof(T) >= kMapped) return static_cast<T*>(map_huge(n * sizeof(T)));
#endif
    return std::allocator<T>{}.allocate(n);
  }
  void deallocate(T* p, std::size_t n) {
#ifndef KES_PLAIN_ALLOC
    if (n * sizeof(T) >= kMapped) return unmap_huge(p, n * sizeof(T));
#endif
    std::allocator<T>{}.deallocate(p, n);
  }
  template <class U>
  bool operator==(const HugeAllocator<U>&) const { return true; }
};

template <class T>
using HugeVector = std::vector<T, HugeAllocator<T>>;

}  // namespace kestrane::internal
