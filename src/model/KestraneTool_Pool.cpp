#include "model/KestraneTool_Pool.h"

#include <cassert>
#include <new>

#include "platform/Memory.h"

namespace kestrane::internal {

namespace {

// A freed place holds the link to the next free place of its slab.
struct FreePlace {
  FreePlace* next;
};

constexpr std::size_t kNotOpen = ~std::size_t{0};

}  // namespace

// The head of a slab; its objects follow from kFirst on.
struct SlabPool::Slab {
  FreePlace* free = nullptr;       // freed places, the last freed first
  std::size_t live = 0;            // places in use
  std::size_t bumped = 0;          // places handed out from the never-used part
  std::size_t open_at = kNotOpen;  // place in open_, or kNotOpen
};

SlabPool::SlabPool(std::size_t object_bytes)
    : object_bytes_(object_bytes), per_slab_((kSlabBytes - kFirst) / object_bytes) {
  static_assert(sizeof(Slab) <= kFirst);
  assert(object_bytes >= sizeof(FreePlace) && object_bytes % alignof(FreePlace) == 0);
}

SlabPool::~SlabPool() {
  for (Slab* s : open_) give_back(s);
  if (current_ != nullptr) give_back(current_);
}

char* SlabPool::place(Slab* s, std::size_t i) const {
  return reinterpret_cast<char*>(s) + kFirst + i * object_bytes_;
}

void* SlabPool::take() {
  Slab* s = current_;
  if (s == nullptr || (s->free == nullptr && s->bumped == per_slab_)) {
    if (!open_.empty()) {
      s = open_.back();
      close(s);
    } else {
      s = new_slab();
    }
    current_ = s;
  }
  void* p;
  if (s->free != nullptr) {
    p = s->free;
    s->free = s->free->next;
  } else {
    p = place(s, s->bumped++);
  }
  ++s->live;
  ++live_;
  return p;
}

void SlabPool::give(void* p) {
  assert(p != nullptr && live_ > 0);
  Slab* s = reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(p) & ~(kSlabBytes - 1));
  assert(s->live > 0);
  s->free = new (p) FreePlace{s->free};
  --s->live;
  --live_;
  if (s->live > 0) {
    if (s != current_ && s->open_at == kNotOpen) open(s);
    return;
  }
  if (s != current_) {
    if (s->open_at != kNotOpen) close(s);
    give_back(s);
  } else if (live_ == 0) {
    give_back(s);
    current_ = nullptr;
  } else {
    s->free = nullptr;  // start over in address order
    s->bumped = 0;
  }
}

void* SlabPool::take_run(std::size_t n) {
  if (n == 0 || n > per_slab_) return nullptr;
  Slab* s = current_;
  if (s == nullptr || per_slab_ - s->bumped < n) {
    // The rest of the current slab stays for take() once it is open again; its freed places
    // must stay reachable now.
    if (s != nullptr && s->free != nullptr) open(s);
    s = new_slab();
    current_ = s;
  }
  void* first = place(s, s->bumped);
  s->bumped += n;
  s->live += n;
  live_ += n;
  return first;
}

SlabPool::Slab* SlabPool::new_slab() {
  void* slab = map_huge(kSlabBytes);
  ++count_;
  return new (slab) Slab;
}

void SlabPool::give_back(Slab* s) {
  s->~Slab();
  unmap_huge(s, kSlabBytes);
  --count_;
}

void SlabPool::open(Slab* s) {
  s->open_at = open_.size();
  open_.push_back(s);
}

void SlabPool::close(Slab* s) {
  Slab* last = open_.back();
  open_[s->open_at] = last;
  last->open_at = s->open_at;
  open_.pop_back();
  s->open_at = kNotOpen;
}

static_assert(SlabPool::kFirst % alignof(chaintype) == 0);
static_assert(SlabPool::kFirst % alignof(texttype) == 0);

void NodePool::free(chainptr c) {
  c->~chaintype();
  slabs_.give(c);
}

chainptr NodePool::make_run(std::size_t n) {
  char* first = static_cast<char*>(slabs_.take_run(n));
  if (first == nullptr) return nullptr;
  for (std::size_t i = 0; i < n; ++i) new (first + i * sizeof(chaintype)) chaintype;
  return reinterpret_cast<chainptr>(first);
}

namespace {
constexpr std::size_t kHuge = platform::kHugePageBytes;
std::size_t round_huge(std::size_t bytes) { return (bytes + kHuge - 1) & ~(kHuge - 1); }
}  // namespace

void* map_huge(std::size_t bytes) {
  if (void* p = platform::KeptPages().Map(round_huge(bytes))) return p;
  throw std::bad_alloc();
}

void unmap_huge(void* p, std::size_t bytes) { platform::KeptPages().Unmap(p, round_huge(bytes)); }

NodePool& node_pool() {
  // Never destroyed: rings still linked at exit keep pointing into its slabs.
  static NodePool* pool = new NodePool;
  return *pool;
}

chainptr new_node() {
#ifdef KES_PLAIN_ALLOC
  return new chaintype;
#else
  return node_pool().make();
#endif
}

chainptr new_node_run(std::size_t n) {
#ifdef KES_PLAIN_ALLOC
  (void)n;
  return nullptr;
#else
  return node_pool().make_run(n);
#endif
}

void delete_node(chainptr c) {
#ifdef KES_PLAIN_ALLOC
  delete c;
#else
  node_pool().free(c);
#endif
}

#ifndef KES_PLAIN_ALLOC
namespace {
SlabPool& contour_pool() {
  // Never destroyed, as the node pool: contours still listed at exit point into its slabs.
  static SlabPool* pool = new SlabPool(sizeof(texttype));
  return *pool;
}

// The contours' own lead rows (contourlead), one size.
SlabPool& row_pool(std::size_t bytes) {
  // Never destroyed, as the record pool: contours still listed at exit hold rows in its slabs.
  static SlabPool* pool = new SlabPool(bytes);
  return *pool;
}
}  // namespace
#endif

void* new_contour_storage() {
#ifdef KES_PLAIN_ALLOC
  return ::operator new(sizeof(texttype));
#else
  return contour_pool().take();
#endif
}

void delete_contour_storage(void* p) {
#ifdef KES_PLAIN_ALLOC
  ::operator delete(p);
#else
  contour_pool().give(p);
#endif
}

std::size_t live_contours() {
#ifdef KES_PLAIN_ALLOC
  return 0;
#else
  return contour_pool().live();
#endif
}

}  // namespace kestrane::internal

namespace kestrane {

void* texttype::operator new(std::size_t bytes) {
  assert(bytes == sizeof(texttype) && "no record type derives from texttype");
  (void)bytes;
  return internal::new_contour_storage();
}

void texttype::operator delete(void* p) noexcept {
  if (p != nullptr) internal::delete_contour_storage(p);
}

contourlead::held* contourlead::make(const leadtype& row) {
#ifdef KES_PLAIN_ALLOC
  return new held{row};
#else
  void* place = internal::row_pool(sizeof(held)).take();
  try {
    return new (place) held{row};
  } catch (...) {
    internal::row_pool(sizeof(held)).give(place);
    throw;
  }
#endif
}

void contourlead::free(held* h) noexcept {
#ifdef KES_PLAIN_ALLOC
  delete h;
#else
  h->~held();
  internal::row_pool(sizeof(held)).give(h);
#endif
}

}  // namespace kestrane
