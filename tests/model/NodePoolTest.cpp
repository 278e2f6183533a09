// The node pool behind the element rings: address order, reuse, slabs given back, and many rings
// made and freed interleaved.
#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "ModelFixture.h"
#include "model/KestraneTool_Pool.h"
#include "platform/Memory.h"

using namespace kestrane;
using internal::NodePool;

namespace {

std::uintptr_t addr(chainptr c) { return reinterpret_cast<std::uintptr_t>(c); }
std::uintptr_t slab_of(chainptr c) { return addr(c) & ~(NodePool::kSlabBytes - 1); }

std::vector<chainptr> make_n(NodePool& pool, std::size_t n) {
  std::vector<chainptr> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(pool.make());
  return out;
}

}  // namespace

TEST(NodePoolTest, FreshNodesAreDefaultValuedAndFollowOneAnotherInEachSlab) {
  NodePool pool;
  const std::size_t per = NodePool::per_slab();
  ASSERT_GT(per, 1000u);
  const std::vector<chainptr> nodes = make_n(pool, per + 2);
  EXPECT_EQ(pool.live(), per + 2);
  EXPECT_EQ(pool.slabs(), 2u);
  for (std::size_t i = 1; i < per; ++i) {
    ASSERT_EQ(addr(nodes[i]), addr(nodes[i - 1]) + sizeof(chaintype)) << i;
  }
  // The slab after a full one starts anew, on its own slab boundary.
  EXPECT_NE(slab_of(nodes[per]), slab_of(nodes[per - 1]));
  EXPECT_EQ(addr(nodes[per + 1]), addr(nodes[per]) + sizeof(chaintype));
  for (chainptr c : nodes) {
    ASSERT_EQ(addr(c) % alignof(chaintype), 0u);
    EXPECT_EQ(c->next, nullptr);
    EXPECT_EQ(c->prev, nullptr);
    EXPECT_FALSE(c->used);
    EXPECT_FALSE(c->selected);
    EXPECT_EQ(c->data.chaincnt, 0);
    EXPECT_EQ(c->data.xbeg, 0.0);
  }
  for (chainptr c : nodes) pool.free(c);
  EXPECT_EQ(pool.live(), 0u);
  EXPECT_EQ(pool.slabs(), 0u);
}

TEST(NodePoolTest, FreedNodesComeBackLastFreedFirstAndCleared) {
  NodePool pool;
  std::vector<chainptr> nodes = make_n(pool, 10);
  for (chainptr c : nodes) c->data.xbeg = 7.0, c->used = true;
  pool.free(nodes[3]);
  pool.free(nodes[7]);
  chainptr a = pool.make();
  chainptr b = pool.make();
  EXPECT_EQ(a, nodes[7]);
  EXPECT_EQ(b, nodes[3]);
  EXPECT_EQ(a->data.xbeg, 0.0);
  EXPECT_FALSE(a->used);
  // With no freed node left, the never-used part of the slab goes on.
  EXPECT_EQ(addr(pool.make()), addr(nodes[9]) + sizeof(chaintype));
  EXPECT_EQ(pool.slabs(), 1u);
  EXPECT_EQ(pool.live(), 11u);
}

TEST(NodePoolTest, EmptiedSlabsGoBackAndTheCurrentOneStartsOver) {
  const std::size_t per = NodePool::per_slab();
  struct Case {
    const char* name;
    bool free_first_slab;   // every node of the first (full) slab
    bool free_second_slab;  // every node of the second (current) slab
    std::size_t slabs_after;
  };
  const Case cases[] = {
      {"first slab emptied", true, false, 1},
      {"current slab emptied (kept)", false, true, 2},
      {"both emptied", true, true, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    NodePool pool;
    std::vector<chainptr> first = make_n(pool, per);
    std::vector<chainptr> second = make_n(pool, 5);
    ASSERT_EQ(pool.slabs(), 2u);
    if (k.free_first_slab) {
      for (chainptr c : first) pool.free(c);
      first.clear();
    }
    if (k.free_second_slab) {
      for (chainptr c : second) pool.free(c);
    }
    EXPECT_EQ(pool.slabs(), k.slabs_after);
    EXPECT_EQ(pool.live(), first.size() + (k.free_second_slab ? 0 : second.size()));
    if (k.free_second_slab && !first.empty()) {
      // The current slab was kept and hands out its nodes from the start again.
      EXPECT_EQ(pool.make(), second[0]);
      EXPECT_EQ(pool.make(), second[1]);
      EXPECT_EQ(pool.slabs(), 2u);
    }
  }
}

TEST(NodePoolTest, AFullCurrentSlabTurnsToAnotherSlabWithFreeNodes) {
  NodePool pool;
  const std::size_t per = NodePool::per_slab();
  std::vector<chainptr> first = make_n(pool, per);
  std::vector<chainptr> second = make_n(pool, per);  // the current slab, full
  pool.free(first[100]);
  chainptr c = pool.make();
  EXPECT_EQ(c, first[100]);
  EXPECT_EQ(pool.slabs(), 2u);
  // Both full now: a third slab.
  chainptr d = pool.make();
  EXPECT_NE(slab_of(d), slab_of(first[0]));
  EXPECT_NE(slab_of(d), slab_of(second[0]));
  EXPECT_EQ(pool.slabs(), 3u);
  first[100] = c;
  for (chainptr n : first) pool.free(n);
  for (chainptr n : second) pool.free(n);
  pool.free(d);
  EXPECT_EQ(pool.slabs(), 0u);
}

// Rings grown and shrunk in random turns: no node is handed out twice, every live node keeps what
// was written into it, and the pool holds no more slabs than its live nodes needed at the peak
// plus one (a new slab is made only when all others are full).
TEST(NodePoolTest, ManyRingsInterleaved) {
  NodePool pool;
  const std::size_t per = NodePool::per_slab();
  std::mt19937 rng(5);
  std::vector<std::vector<chainptr>> rings(12);
  std::set<chainptr> live;
  std::map<chainptr, int> tag;
  int next_tag = 0;
  std::size_t peak = 0;
  for (int step = 0; step < 200000; ++step) {
    auto& ring = rings[rng() % rings.size()];
    const bool grow = ring.empty() || rng() % 100 < (step < 120000 ? 60 : 30);
    if (grow) {
      chainptr c = pool.make();
      ASSERT_TRUE(live.insert(c).second) << "handed out twice";
      ASSERT_EQ(c->data.chaincnt, 0);
      c->data.chaincnt = tag[c] = ++next_tag;
      ring.push_back(c);
    } else {
      const std::size_t i = rng() % ring.size();
      chainptr c = ring[i];
      ASSERT_EQ(c->data.chaincnt, tag[c]);
      ring[i] = ring.back();
      ring.pop_back();
      live.erase(c);
      pool.free(c);
    }
    peak = std::max(peak, live.size());
    ASSERT_EQ(pool.live(), live.size());
    ASSERT_LE(pool.slabs(), peak / per + 1);
    // Dropping whole rings now and then, as a contour goes.
    if (step % 40000 == 39999) {
      for (chainptr c : rings[step % rings.size()]) {
        live.erase(c);
        pool.free(c);
      }
      rings[step % rings.size()].clear();
    }
  }
  EXPECT_GT(peak, per) << "the rings should need more than one slab";
  for (auto& ring : rings) {
    for (chainptr c : ring) {
      EXPECT_EQ(c->data.chaincnt, tag[c]);
      pool.free(c);
    }
  }
  EXPECT_EQ(pool.live(), 0u);
  EXPECT_EQ(pool.slabs(), 0u);
}

#ifndef KES_PLAIN_ALLOC
// The ring routines free every node they make: once the loose ring and every contour are gone,
// the pool they use holds nothing.
class RingPoolTest : public ModelTest {};

TEST_F(RingPoolTest, RingsAndContoursLeaveNoNodeOrSlabBehind) {
  precision = 0.001;
  const std::size_t before = internal::node_pool().live();
  ASSERT_EQ(before, 0u) << "another test left nodes in the rings";
  for (int i = 0; i < 30000; ++i) {
    chaindata d;
    d.xbeg = i;
    d.xend = i + 0.5;
    add_element2(chainhead, d);
  }
  textdata t;
  add_text_ptr(texthead, t);
  for (int i = 0; i < 50; ++i) {
    chaindata d;
    chainptr c = chainhead;
    remove_element(chainhead, c, d);
    add_element2(texthead->data.chain, d);
  }
  EXPECT_EQ(internal::node_pool().live(), 30000u);
  EXPECT_GE(internal::node_pool().slabs(), 1u);
  dispose_chain(chainhead);
  EXPECT_EQ(internal::node_pool().live(), 50u);
  dispose_all();
  EXPECT_EQ(internal::node_pool().live(), 0u);
  EXPECT_EQ(internal::node_pool().slabs(), 0u);
}
#endif

// A region given back is kept and comes back for the next request of its size, or in part for a
// smaller one (the front of the smallest region that serves, the rest kept), so a drawing read
// again, or what is made after a large table was given back, does not fault in fresh pages; a
// request larger than anything kept gets fresh memory.
TEST(MapHugeTest, AGivenBackRegionServesTheNextRequestsWholeOrInPart) {
  constexpr std::size_t kSlab = NodePool::kSlabBytes;
  platform::KeptPages().Release();  // what earlier tests gave back might serve these requests
  auto map = [](std::size_t slabs) { return static_cast<char*>(internal::map_huge(slabs * kSlab)); };
  char* a = map(3);
  ASSERT_EQ(reinterpret_cast<std::uintptr_t>(a) % kSlab, 0u);
  a[0] = 1;
  a[3 * kSlab - 1] = 2;
  internal::unmap_huge(a, 3 * kSlab);
  EXPECT_EQ(platform::KeptPages().Bytes(), 3 * kSlab);
  char* again = map(3);
  EXPECT_EQ(again, a);
  EXPECT_EQ(platform::KeptPages().Bytes(), 0u);
  internal::unmap_huge(again, 3 * kSlab);

  char* front = map(1);
  EXPECT_EQ(front, a);
  EXPECT_EQ(platform::KeptPages().Bytes(), 2 * kSlab);
  char* larger = map(3);  // more than the rest kept: mapped afresh
  EXPECT_NE(larger, a + kSlab);
  EXPECT_EQ(platform::KeptPages().Bytes(), 2 * kSlab);
  char* rest = map(2);
  EXPECT_EQ(rest, a + kSlab);
  EXPECT_EQ(platform::KeptPages().Bytes(), 0u);
  rest[2 * kSlab - 1] = 3;  // the whole part is usable
  EXPECT_EQ(rest[2 * kSlab - 1], 3);

  // Of the regions kept (3 slabs, then 2), a one-slab request cuts the smaller; the parts given
  // back on their own are kept on their own.
  internal::unmap_huge(larger, 3 * kSlab);
  internal::unmap_huge(rest, 2 * kSlab);
  char* cut = map(1);
  EXPECT_EQ(cut, rest);
  EXPECT_EQ(platform::KeptPages().Bytes(), 4 * kSlab);
  internal::unmap_huge(cut, kSlab);
  internal::unmap_huge(front, kSlab);
  EXPECT_EQ(platform::KeptPages().Bytes(), 6 * kSlab);
  platform::KeptPages().Release();
  EXPECT_EQ(platform::KeptPages().Bytes(), 0u);
}

TEST(NodePoolTest, RunsAreConsecutiveFreshNodesAndStartANewSlabWhenTheRestIsShort) {
  NodePool pool;
  const std::size_t per = NodePool::per_slab();
  EXPECT_EQ(pool.make_run(0), nullptr);
  EXPECT_EQ(pool.make_run(per + 1), nullptr);
  EXPECT_EQ(pool.slabs(), 0u);

  std::vector<chainptr> first = make_n(pool, per - 3);
  first[10]->used = true;
  pool.free(first[10]);  // a freed node in the current slab
  chainptr fits = pool.make_run(3);  // exactly the rest of the slab
  ASSERT_NE(fits, nullptr);
  EXPECT_EQ(addr(fits), addr(first.back()) + sizeof(chaintype));
  chainptr run = pool.make_run(5);  // no rest left: a new slab
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(pool.slabs(), 2u);
  EXPECT_NE(slab_of(run), slab_of(fits));
  for (std::size_t i = 0; i < 5; ++i) {
    chainptr c = run + i;
    EXPECT_EQ(slab_of(c), slab_of(run));
    EXPECT_EQ(c->next, nullptr);
    EXPECT_FALSE(c->used);
    EXPECT_EQ(c->index_slot, chaintype{}.index_slot);
  }
  EXPECT_EQ(pool.live(), per - 4 + 3 + 5);
  // The node freed in the slab left behind is still handed out, once the new slab is full and
  // before any slab is added.
  std::vector<chainptr> more = make_n(pool, per - 5);
  EXPECT_EQ(pool.slabs(), 2u);
  chainptr again = pool.make();
  EXPECT_EQ(again, first[10]);
  EXPECT_FALSE(again->used);
  EXPECT_EQ(pool.slabs(), 2u);
  first[10] = again;

  // Run nodes are freed one by one like the others, and emptied slabs go back.
  for (std::size_t i = 0; i < 5; ++i) pool.free(run + i);
  for (chainptr c : more) pool.free(c);
  EXPECT_EQ(pool.slabs(), 1u);
  for (chainptr c : first) pool.free(c);
  for (std::size_t i = 0; i < 3; ++i) pool.free(fits + i);
  EXPECT_EQ(pool.live(), 0u);
  EXPECT_EQ(pool.slabs(), 0u);
}
