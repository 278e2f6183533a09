// Storage for element ring nodes: slabs of 2 MiB taken straight from the system, so that a large
// ring costs a few (huge) page faults instead of one per 4 KiB page, and nodes made one after
// another lie one after another. Beside it, the containers of the passes over a whole ring and of
// the end-point index, on the same mapped memory: HugeVector, ChunkedArray and FlatMap.
#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "model/KestraneVar.h"

namespace kestrane::internal {

// Hands out storage for objects of one size from slabs of kSlabBytes, each aligned to its size
// (so an object finds its slab by masking its address) and asked to be backed by transparent huge
// pages.
//
// A slab hands out its never-used places in address order, then the ones freed in it, the last
// freed first. New objects go in the current slab; when it is full, in a slab that has free
// places, else in a new one. A slab whose places are all free is given back at once (unmap_huge,
// which may keep it for the next slab), except the current one, which starts over in address
// order; it too goes back when nothing of the pool is left. So the pool holds about its live
// objects' size, rounded up to slabs.
class SlabPool {
 public:
  static constexpr std::size_t kSlabBytes = std::size_t{2} << 20;
  // Bytes at the start of a slab for its head: a cache line, so objects start on one.
  static constexpr std::size_t kFirst = 64;

  // object_bytes: the size of one object, a multiple of its alignment, which must divide kFirst.
  explicit SlabPool(std::size_t object_bytes);
  SlabPool(const SlabPool&) = delete;
  SlabPool& operator=(const SlabPool&) = delete;
  ~SlabPool();  // gives back every slab; the objects must all be freed by then

  void* take();        // storage for one object
  void give(void* p);  // p must come from this pool's take() or take_run(), its object destroyed
  // Storage for n objects one after another in memory, the first returned: from the never-used
  // part of the current slab, or of a new slab when the rest of the current one is too short.
  // nullptr when n is 0 or more than a slab holds. Each is given back on its own.
  void* take_run(std::size_t n);

  std::size_t live() const { return live_; }    // places taken and not given back
  std::size_t slabs() const { return count_; }  // slabs held
  std::size_t objects_per_slab() const { return per_slab_; }

 private:
  struct Slab;

  char* place(Slab* s, std::size_t i) const;
  Slab* new_slab();
  void give_back(Slab* s);
  void open(Slab* s);   // s has free places and is not current: allocation may turn to it
  void close(Slab* s);  // s leaves the open list

  std::size_t object_bytes_;
  std::size_t per_slab_;
  Slab* current_ = nullptr;
  std::vector<Slab*> open_;  // slabs other than the current one with free places
  std::size_t live_ = 0;
  std::size_t count_ = 0;
};

// Ring nodes (`chaintype`) from a SlabPool: made default-constructed, destroyed when freed.
class NodePool {
 public:
  static constexpr std::size_t kSlabBytes = SlabPool::kSlabBytes;

  chainptr make() { return new (slabs_.take()) chaintype; }  // a default-constructed node
  void free(chainptr c);  // c must come from this pool's make() or make_run()
  // n default-constructed nodes one after another in memory, the first returned: from the
  // never-used part of the current slab, or of a new slab when the rest of the current one is
  // too short. nullptr when n is 0 or more than a slab holds. Each is freed on its own.
  chainptr make_run(std::size_t n);

  std::size_t live() const { return slabs_.live(); }    // nodes made and not freed
  std::size_t slabs() const { return slabs_.slabs(); }  // slabs held
  static std::size_t per_slab() { return (kSlabBytes - SlabPool::kFirst) / sizeof(chaintype); }

 private:
  SlabPool slabs_{sizeof(chaintype)};
};

// Maps `bytes` (rounded up to 2 MiB) on a 2 MiB boundary, asking for transparent huge pages, so
// that touching it costs a fault per 2 MiB rather than per 4 KiB page; throws std::bad_alloc when
// the system has no room. unmap_huge gives it back (the same byte count). Up to 512 MiB of what
// is given back is kept with the process's other huge pages (platform::KeptPages), lent to the
// system until it is mapped again, whole or in part, so its contents are unspecified: callers
// construct what they put there.
void* map_huge(std::size_t bytes);
void unmap_huge(void* p, std::size_t bytes);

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

// Storage of contour records (`texttype`, see its operator new): from a SlabPool of their size,
// or from plain new/delete in the sanitizer build. A large drawing makes some hundred thousand,
// which then cost a few huge-page faults instead of one fault per 4 KiB page of the heap.
void* new_contour_storage();
void delete_contour_storage(void* p);
// Contour records made and not freed; 0 in the sanitizer build, which keeps no count. No list
// of contours is longer: a walk that gathers one reserves this much.
std::size_t live_contours();

// Allocator of large tables and working arrays (the end-point index's, a pass over a whole ring):
// from map_huge from 2 MiB on, and from the heap below that and in the sanitizer build. Mapped
// straight from the system, an array freed goes back at once rather than stay in the heap beside
// the ring (one outgrown while a drawing is read would otherwise keep its pages), one of the size
// an earlier one had takes its pages back already faulted in, and huge pages spare the TLB the
// misses of look-ups that land anywhere in a table.
// `Mapped` lowers the size from which an array is mapped, for working arrays that are made anew
// for every drawing: mapped, even a few hundred KiB take one huge-page fault (and none when kept
// pages are there) where the heap would fault them in page by page.
template <class T, std::size_t Mapped = std::size_t{2} << 20>
struct HugeAllocator {
  using value_type = T;
  static constexpr std::size_t kMapped = Mapped;  // bytes from which an array is mapped
  template <class U>
  struct rebind {
    using other = HugeAllocator<U, Mapped>;
  };

  HugeAllocator() = default;
  template <class U>
  HugeAllocator(const HugeAllocator<U, Mapped>&) {}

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
  bool operator==(const HugeAllocator<U, Mapped>&) const { return true; }
};

template <class T>
using HugeVector = std::vector<T, HugeAllocator<T>>;
// A working array of a pass over a whole drawing: mapped from 256 KiB on.
template <class T>
using PassVector = std::vector<T, HugeAllocator<T, std::size_t{256} << 10>>;

// A growing array in fixed chunks of whole huge pages: growing never moves what is there (no
// copy, and no second set of fresh pages to fault in as a doubling vector's would be), and
// look-ups stay an index. A chunk holds a power of two of elements, so that finding one takes a
// shift and a mask rather than a division: 2 MiB divided by the largest power of two that divides
// the element's size (an element of 40 bytes gets chunks of 10 MiB, five huge pages, which the
// system backs only as they are first written). T must be trivially destructible.
template <class T>
class ChunkedArray {
 public:
  static_assert(std::is_trivially_destructible_v<T>);
  static constexpr std::size_t kPerChunk = (std::size_t{2} << 20) / (sizeof(T) & (~sizeof(T) + 1));
  static constexpr std::size_t kChunkBytes = kPerChunk * sizeof(T);
  static_assert(std::has_single_bit(kPerChunk) && kChunkBytes % (std::size_t{2} << 20) == 0);

  ChunkedArray() = default;
  ChunkedArray(const ChunkedArray&) = delete;
  ChunkedArray& operator=(const ChunkedArray&) = delete;
  ~ChunkedArray() { clear(); }

  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return chunks_[i / kPerChunk][i % kPerChunk]; }
  const T& operator[](std::size_t i) const { return chunks_[i / kPerChunk][i % kPerChunk]; }

  void emplace_back() {
    if (size_ == chunks_.size() * kPerChunk) chunks_.push_back(allocate_chunk());
    new (&(*this)[size_]) T;
    ++size_;
  }

  // Empties the array, keeping its chunks for what comes next.
  void reset() { size_ = 0; }

  // Gives every chunk back.
  void clear() {
    for (T* c : chunks_) free_chunk(c);
    std::vector<T*>().swap(chunks_);
    size_ = 0;
  }

 private:
  // A chunk is one huge page mapped on its own (see HugeAllocator), or heap memory in the
  // sanitizer build.
  static T* allocate_chunk() {
#ifndef KES_PLAIN_ALLOC
    return static_cast<T*>(map_huge(kChunkBytes));
#else
    return std::allocator<T>{}.allocate(kPerChunk);
#endif
  }
  static void free_chunk(T* c) {
#ifndef KES_PLAIN_ALLOC
    unmap_huge(c, kChunkBytes);
#else
    std::allocator<T>{}.deallocate(c, kPerChunk);
#endif
  }

  std::vector<T*> chunks_;
  std::size_t size_ = 0;
};

// Open-addressing hash map from 64-bit keys to 32-bit values, with linear probing and no
// deletion, so the entries live in one flat array and cost no allocation of their own.
// A place holds the value and a 32-bit check word of its key, not the key: the caller can tell
// every value's key (KeyOf), which is asked only when the check word matches, so a place is
// 8 bytes and a large table half the memory (each look-up in it is a likely cache miss). The
// check word is the low 32 bits of Hash, whose low bits give a key's home place: growing the
// table moves every entry by its check word alone, without asking KeyOf (a read of the caller's
// data, at random places, for every entry). The value ~0 marks a free place and is never stored.
// A Hash that keeps near keys near keeps the look-ups of one contour in few cache lines.
template <class Hash>
class FlatMap {
 public:
  static constexpr std::uint32_t kFree = ~std::uint32_t{0};

  std::size_t size() const { return size_; }

  template <class KeyOf>
  const std::uint32_t* find(std::uint64_t key, const KeyOf& key_of) const {
    return may_hold(key) ? find_past_filter(key, key_of) : nullptr;
  }

  // find for a key the filter let through (place answered it).
  template <class KeyOf>
  const std::uint32_t* find_past_filter(std::uint64_t key, const KeyOf& key_of) const {
    const std::uint32_t check = check_of(key);
    for (std::size_t i = check & mask_;; i = (i + 1) & mask_) {
      const Entry& e = entries_[i];
      if (e.value == kFree) return nullptr;
      if (e.check == check && key_of(e.value) == key) return &e.value;
    }
  }

  // The place where key's probe run starts.
  std::size_t home(std::uint64_t key) const { return check_of(key) & mask_; }
  // log2 of the number of places.
  int place_bits() const {
    int bits = 0;
    while ((std::size_t{1} << bits) < entries_.size()) ++bits;
    return bits;
  }

  // Empties the map and makes room for n keys without growing, in the memory it has when that is
  // of the size wanted.
  void reset(std::size_t n) {
    std::size_t places = 16;
    while (places < 2 * n) places *= 2;
    if (places == entries_.size()) {
      if (size_ != 0 || stale_) wipe();
    } else {
      HugeVector<Entry>(places).swap(entries_);
      mask_ = places - 1;
      resize_filter();
      stale_ = false;
    }
    size_ = 0;
  }

  // Empties the map, keeping its room: the places are wiped when next written.
  void forget() {
    if (size_ != 0) stale_ = true;
    size_ = 0;
  }

  // Where key's probe run starts (to ask for its cache line), or nullptr while the map is empty.
  // (A function that only prefetches has no effect the compiler keeps: its calls are dropped.)
  const void* place(std::uint64_t key) const { return may_hold(key) ? entries_.data() + (check_of(key) & mask_) : nullptr; }

  // The word of the filter that tells whether the map may hold key (to ask for its cache line),
  // or nullptr while the map has no room.
  const void* filter_word(std::uint64_t key) const {
    return filter_.empty() ? nullptr : filter_.data() + filter_word_of(check_of(key));
  }

  // Where key's probe run starts, whether or not the map may hold it (nullptr while it has no room).
  const void* home_place(std::uint64_t key) const { return entries_.empty() ? nullptr : entries_.data() + (check_of(key) & mask_); }

  // The value of key, added with v when missing: one probe run either way. key_of must already
  // answer key for v.
  template <class KeyOf>
  std::uint32_t& find_or_add(std::uint64_t key, std::uint32_t v, bool& added, const KeyOf& key_of) {
    assert(v != kFree);
    if (stale_) wipe();
    if ((size_ + 1) * 2 > entries_.size()) grow();
    const std::uint32_t check = check_of(key);
    std::size_t i = check & mask_;
    while (entries_[i].value != kFree && !(entries_[i].check == check && key_of(entries_[i].value) == key)) {
      i = (i + 1) & mask_;
    }
    added = entries_[i].value == kFree;
    if (added) {
      entries_[i].check = check;
      entries_[i].value = v;
      ++size_;
      mark(check);
    }
    return entries_[i].value;
  }

  // Empties the map and gives its room back: the next drawing may be a small one.
  void clear() {
    HugeVector<Entry>().swap(entries_);
    HugeVector<std::uint64_t>().swap(filter_);
    size_ = 0;
    mask_ = 0;
    stale_ = false;
  }

 private:
  static constexpr std::size_t kPlacesPerWord = 16;  // home places a filter word answers for

  // Check word and value side by side: a look-up that finds its key reads one cache line.
  struct Entry {
    std::uint32_t check = 0;
    std::uint32_t value = kFree;
  };

  // The low 32 bits of the hash: its low bits are the home place (the table never has more than
  // 2^32 places), the rest tell apart most keys that share a probe run.
  static std::uint32_t check_of(std::uint64_t key) { return static_cast<std::uint32_t>(Hash{}(key)); }

  // Whether key may be in the map: false for most keys that are not. The filter is a word of
  // 64 bits for every 16 neighbouring home places (four bits a place, an eighth of the table's
  // memory); every key added sets two bits of its home's word, chosen by a second hash of its
  // check word. It stays in the cache where the table does not, and keys of neighbouring homes
  // share its cache lines as they share the table's: most look-ups ask about empty cells, and
  // those of one contour about near ones. Other sizes measured: bench/bench_dxf.cpp.
  std::size_t filter_word_of(std::uint32_t check) const { return (check & mask_) / kPlacesPerWord; }
  static std::uint64_t filter_bits_of(std::uint32_t check) {
    const std::uint32_t h = check * 0x9E3779B1u;  // its top bits depend on every bit of check
    return std::uint64_t{1} << (h >> 26) | std::uint64_t{1} << (h >> 20 & 63);
  }
  bool may_hold(std::uint64_t key) const {
    if (size_ == 0) return false;
    const std::uint32_t check = check_of(key);
    const std::uint64_t bits = filter_bits_of(check);
    return (filter_[filter_word_of(check)] & bits) == bits;
  }
  void mark(std::uint32_t check) { filter_[filter_word_of(check)] |= filter_bits_of(check); }
  // An empty filter for the table's size (16 places at least: one word).
  void resize_filter() { HugeVector<std::uint64_t>(entries_.size() / kPlacesPerWord).swap(filter_); }

  void grow() {
    assert(entries_.size() < (std::size_t{1} << 32) && "the check word holds the home place");
    HugeVector<Entry> old(std::max<std::size_t>(16, entries_.size() * 2));
    old.swap(entries_);
    mask_ = entries_.size() - 1;
    resize_filter();
    // Keys are distinct: each goes to the first free place from its home, which its check word
    // tells.
    for (const Entry& e : old) {
      if (e.value == kFree) continue;
      std::size_t i = e.check & mask_;
      while (entries_[i].value != kFree) i = (i + 1) & mask_;
      entries_[i] = e;
      mark(e.check);
    }
  }

  void wipe() {
    std::fill(entries_.begin(), entries_.end(), Entry{});
    std::fill(filter_.begin(), filter_.end(), 0);
    size_ = 0;
    stale_ = false;
  }

  HugeVector<Entry> entries_;
  HugeVector<std::uint64_t> filter_;  // bits filter_bits_of(check word) set: a key with it was added
  std::size_t size_ = 0;
  std::size_t mask_ = 0;
  bool stale_ = false;  // forgotten keys may still be in the places (size_ is 0 then)
};

}  // namespace kestrane::internal
