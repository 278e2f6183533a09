// The end-point index of `chainhead`: what add_element's duplicate filter and the tracing step
// ask it must be what a scan of the ring finds, through every routine that changes the ring.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "RingFixture.h"
#include "model/KestraneTool_Index.h"
#include "model/KestraneTool_Pool.h"
#include "platform/Memory.h"

using namespace kestrane;

namespace {

class StartIndex : public RingTest {
 protected:
  // The lines of a unit grid of side x side squares (two per square) in `chainhead`.
  static void add_grid(int side) {
    for (int i = 0; i < side; ++i) {
      for (int j = 0; j < side; ++j) {
        add_element(chainhead, line(i, j, i + 1, j));
        add_element(chainhead, line(i, j, i, j + 1));
      }
    }
  }
};

}  // namespace

// The empty job sets `chainhead` to nil without freeing the ring it held (that ring may live on
// elsewhere): the index lets go of the ring at once instead of filing what is added to it.
TEST_F(StartIndex, RingReplacedWithoutFreeingLeavesNothingFiled) {
  set_filter_options(true, false);
  for (int i = 0; i < 4; ++i) add_element(chainhead, line(i, 0, i + 1, 0));
  ASSERT_EQ(internal::index_filed(), 4u);  // the duplicate filter built the index
  chainptr old = chainhead;
  chainhead = nullptr;
  EXPECT_EQ(internal::index_filed(), 0u);
  EXPECT_TRUE(internal::index_consistent());
  add_element2(old, line(9, 9, 10, 10));  // the old ring grows through its own variable
  EXPECT_EQ(internal::index_filed(), 0u);
  // A new ring in `chainhead` keeps what only the old ring held, and drops its own repeats.
  add_element(chainhead, line(0, 0, 1, 0));
  add_element(chainhead, line(9, 9, 10, 10));
  add_element(chainhead, line(1, 0, 0, 0));
  EXPECT_EQ(ring_size(chainhead), 2);
  EXPECT_TRUE(internal::index_consistent());
  // Freeing the old ring later touches nothing of the new one.
  dispose_chain(old);
  EXPECT_EQ(internal::index_filed(), 2u);
  add_element(chainhead, line(9, 9, 10, 10));
  EXPECT_EQ(ring_size(chainhead), 2);
  EXPECT_TRUE(internal::index_consistent());
}

// The index must find exactly what a scan of the ring finds, through every routine that changes
// the ring, and through a change of tolerance or of the ring behind `chainhead`.
TEST_F(StartIndex, AgreesWithTheRingScan) {
  set_filter_options(true, false);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> grid(0, 7);
  std::uniform_int_distribution<int> jitter(-3, 3);
  std::uniform_int_distribution<int> kind(0, 9);
  // Points on a coarse grid, moved by multiples of a third of the tolerance so that many fall
  // just inside and just outside each other's tolerance.
  auto point = [&](double& x, double& y) {
    x = grid(rng) * 0.5 + jitter(rng) * 0.0004;
    y = grid(rng) * 0.5 + jitter(rng) * 0.0004;
  };
  std::vector<chaindata> input;
  for (int i = 0; i < 3000; ++i) {
    double x1, y1, x2, y2;
    point(x1, y1);
    point(x2, y2);
    const int k = kind(rng);
    if (k < 6) {
      input.push_back(line(x1, y1, x2, y2));
    } else {
      chaindata a = arc(x1, y1, 0.5 * (1 + k % 2), 0, 90, k < 8 ? CCW : CW);
      a.xbeg = x2;  // centre and start from the grid
      a.ybeg = y2;
      input.push_back(a);
    }
  }

  std::vector<std::vector<chaindata>> results;
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "index" : "scan");
    internal::use_start_index = indexed;
    precision = 0.001;
    chaincnt = 0;
    std::mt19937 edits(11);
    std::vector<chaindata> log;
    chainptr side = nullptr;
    for (std::size_t i = 0; i < input.size(); ++i) {
      if (i == 1500) precision = 0.002;  // the index is rebuilt for the new tolerance
      add_element(chainhead, input[i]);
      switch (edits() % 40) {
        case 0: {  // reverse the tail
          swap_element(chainhead->prev);
          break;
        }
        case 1: {  // take out the head
          chaindata taken;
          chainptr c = chainhead;
          remove_element(chainhead, c, taken);
          break;
        }
        case 2: {  // free one from the middle through another variable
          chainptr alias = chainhead;
          chainptr c = chainhead->next->next;
          dispose_chain_element(alias, c);
          break;
        }
        case 3:  // the head moves on
          chainhead = chainhead->next;
          break;
        case 4: {  // the tail moves to another ring, as tracing moves it
          chainptr c = chainhead->prev;
          move_element(chainhead, c, side);
          break;
        }
        default:
          break;
      }
      if (i % 25 == 0) {
        ASSERT_TRUE(internal::index_consistent());
      }
    }
    results.push_back(ring_data(chainhead));
    EXPECT_GT(ring_size(side), 30);
    dispose_chain(side);
    // The ring replaced behind the index's back: it rebuilds from the new ring.
    chainptr old = chainhead;
    chainhead = nullptr;
    add_element(chainhead, line(0, 0, 1, 1));
    add_element(chainhead, line(0, 0, 1, 1));
    EXPECT_EQ(ring_size(chainhead), 1);
    dispose_chain(chainhead);
    chainhead = old;
    add_element(chainhead, results.back().front());
    EXPECT_EQ(ring_size(chainhead), static_cast<int>(results.back().size()));
    dispose_chain(chainhead);
  }
  ASSERT_EQ(results[0].size(), results[1].size());
  EXPECT_GT(results[0].size(), 300u);
  EXPECT_LT(results[0].size(), input.size() - 500);  // many duplicates were dropped
  for (std::size_t i = 0; i < results[0].size(); ++i) {
    EXPECT_EQ(results[0][i].chaincnt, results[1][i].chaincnt) << i;
    EXPECT_EQ(results[0][i].xbeg, results[1][i].xbeg) << i;
  }
}

// Cells are kept to a range per axis, and points beyond it share the edge cells. Near and past
// those edges, at both ends, the index must find what the ring scan finds, also while the cells
// of the elements just added still wait to go into the cell table.
TEST_F(StartIndex, AgreesWithTheScanAtTheEdgesOfTheCellRange) {
  set_filter_options(true, false);
  // With cells of 4 x 0.001, the range ends near 4.29e6: inside it, just past it, far past it.
  const double edges[] = {4.2e6, -4.2e6, 4.3e6, -4.3e6, 1e12, -1e12, 0.5};
  std::vector<chaindata> input;
  for (double ex : edges) {
    for (double ey : edges) {
      for (int k = 0; k < 3; ++k) {
        // Steps under the tolerance, so that some repeat the one before and some do not.
        const double x = ex + k * 0.0007, y = ey - k * 0.0004;
        input.push_back(line(x, y, x + 1, y));
        input.push_back(line(x + 1, y, x, y));  // reversed
        input.push_back(arc(x, y, 2, 0, 90, CCW));
      }
    }
  }
  std::shuffle(input.begin(), input.end(), std::mt19937(5));
  std::vector<std::vector<chaindata>> results;
  for (bool indexed : {false, true}) {
    internal::use_start_index = indexed;
    chaincnt = 0;
    for (const chaindata& d : input) add_element(chainhead, d);
    results.push_back(ring_data(chainhead));
    dispose_chain(chainhead);
  }
  ASSERT_EQ(results[0].size(), results[1].size());
  EXPECT_LT(results[0].size(), input.size() / 2);  // reversed lines and near repeats dropped
  EXPECT_GT(results[0].size(), input.size() / 4);
  for (std::size_t i = 0; i < results[0].size(); ++i) EXPECT_EQ(results[0][i].chaincnt, results[1][i].chaincnt) << i;
}

// The index's cell table tells keys apart first by a 32-bit check word, the low half of the
// cell's hash (row + column x 0x9E3779B1). Two cells one column and 2^32 - 0x9E3779B1 rows apart
// share it, and so their home place: each must still find only its own elements.
TEST_F(StartIndex, TellsApartCellsOfOneCheckWord) {
  set_filter_options(true, false);
  const double cell = 4 * precision;  // the index's cell width
  auto centre = [cell](std::int64_t c) { return (static_cast<double>(c) + 0.5) * cell; };
  const double ax = centre(1000), ay = centre(-600000000);
  const double bx = centre(1001), by = centre(-600000000 + 1640531535);
  // New cells are written into the table a few elements later: these push them in.
  auto others = [](double y) {
    for (int i = 0; i < 12; ++i) add_element(chainhead, line(10.0 * i, y, 10.0 * i + 5, y));
  };
  add_element(chainhead, line(ax, ay, ax + 1, ay));
  others(0);
  add_element(chainhead, line(bx, by, bx + 1, by));  // starts in the other cell: kept
  others(50);
  EXPECT_EQ(ring_size(chainhead), 26);
  add_element(chainhead, line(bx, by, bx + 1, by));  // repeats
  add_element(chainhead, line(ax + 1, ay, ax, ay));
  add_element(chainhead, line(ax, ay + cell / 8, ax + 1, ay));
  EXPECT_EQ(ring_size(chainhead), 26);
  add_element(chainhead, line(bx, by, bx + 2, by));  // the same start, another end: kept
  EXPECT_EQ(ring_size(chainhead), 27);
  EXPECT_TRUE(internal::index_consistent());
}

// The index keeps its slots in chunks; a ring of more nodes than one chunk holds must stay
// whole across the chunk seam, and a reversed copy of every line must still be found.
TEST_F(StartIndex, HoldsARingLargerThanOneChunk) {
  set_filter_options(true, false);
  constexpr int kSide = 370;  // 2 x 370 x 370 lines: more than one chunk's 2^18 slots
  add_grid(kSide);
  const std::size_t kept = 2u * kSide * kSide;
  ASSERT_EQ(internal::index_filed(), kept);
  EXPECT_TRUE(internal::index_consistent());
  for (int i = 0; i < kSide; i += 7) {
    add_element(chainhead, line(i + 1, i, i, i));  // reversed repeats: dropped
    add_element(chainhead, line(i, i + 1, i, i));
  }
  EXPECT_EQ(static_cast<std::size_t>(ring_size(chainhead)), kept);
  dispose_chain(chainhead);
  EXPECT_EQ(internal::index_filed(), 0u);
}

#ifndef KES_PLAIN_ALLOC
// Given back, the tables go to the kept huge pages (a measure of a fresh start then releases
// those), and the index, built afresh, answers as before.
TEST_F(StartIndex, GivesItsTablesBackAndIsBuiltAfresh) {
  set_filter_options(true, false);
  constexpr int kSide = 370;  // tables of several huge pages each
  add_grid(kSide);
  const std::size_t filed = 2u * kSide * kSide;
  ASSERT_EQ(internal::index_filed(), filed);
  platform::KeptPages().Release();
  internal::index_release_tables();
  EXPECT_GE(platform::KeptPages().Bytes(), std::size_t{8} << 20);
  platform::KeptPages().Release();
  add_element(chainhead, line(5, 7, 4, 7));  // a reversed repeat: dropped
  add_element(chainhead, line(kSide, 0, kSide + 1, 0));
  EXPECT_EQ(static_cast<std::size_t>(ring_size(chainhead)), filed + 1);
  EXPECT_EQ(internal::index_filed(), filed + 1);
  EXPECT_TRUE(internal::index_consistent());
  dispose_chain(chainhead);
}
#endif

// Issue 29: a dropped node stays on its cell lists, marked empty; a ring edited back and forth
// far longer than it is must still answer exactly, and the index must be built afresh on the way.
TEST_F(StartIndex, StaysExactWhileARingIsEditedBackAndForth) {
  set_filter_options(true, false);
  for (int i = 0; i < 50; ++i) add_element(chainhead, line(i, 0, i + 1, 0));
  ASSERT_EQ(internal::index_filed(), 50u);
  for (int round = 0; round < 20000; ++round) {
    const double x = round % 50;
    add_element(chainhead, line(x, 1, x + 1, 1));  // a new node, then dropped again
    chaindata taken;
    chainptr c = chainhead->prev;
    remove_element(chainhead, c, taken);
    if (round % 997 == 0) {
      ASSERT_TRUE(internal::index_consistent()) << round;
    }
  }
  EXPECT_EQ(internal::index_filed(), 50u);
  EXPECT_TRUE(internal::index_consistent());
  add_element(chainhead, line(7, 0, 8, 0));  // still a repeat
  add_element(chainhead, line(8, 0, 7, 0));  // and reversed
  EXPECT_EQ(ring_size(chainhead), 50);
  std::vector<chainptr> near;
  internal::chainhead_near(7, 0, near);
  ASSERT_EQ(near.size(), 2u);  // the lines ending and starting at x = 7, in ring order
  EXPECT_EQ(near[0]->data.xend, 7.0);
  EXPECT_EQ(near[1]->data.xbeg, 7.0);
  dispose_chain(chainhead);
}

namespace {

// The nodes of `chainhead`, from it along the ring, that start or end within the tolerance of
// (x, y): what a scan of the ring finds, and what every index look-up must give in this order
// once its extra candidates are left out.
std::vector<chainptr> touching(const std::vector<chainptr>& nodes, double x, double y) {
  std::vector<chainptr> out;
  for (chainptr c : nodes) {
    if ((equal(c->data.xbeg, x) && equal(c->data.ybeg, y)) || (equal(c->data.xend, x) && equal(c->data.yend, y))) {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

// Tracing takes its first element before anything has asked the index, and then asks about that
// element's ends (and, turned round, about them again): the index built by that first look-up
// gives the element lists of its own, which answer what the ring scan does.
TEST_F(StartIndex, AnswersForTheNodeTakenBeforeItWasBuilt) {
  set_filter_options(false, false);
  std::mt19937 rng(31);
  std::uniform_int_distribution<int> grid(0, 5);
  std::uniform_int_distribution<int> jitter(-3, 3);
  // Ends on a small grid, moved by up to three quarters of the tolerance, so that they lie on
  // both sides of cell borders and meet several others.
  auto at = [&](int gx, int gy, double& x, double& y) {
    x = gx * 0.01 + jitter(rng) * 0.00025;
    y = gy * 0.01 + jitter(rng) * 0.00025;
  };
  int answered = 0;
  for (int round = 0; round < 200; ++round) {
    for (int i = 0; i < 24; ++i) {
      double x1, y1, x2, y2;
      at(grid(rng), grid(rng), x1, y1);
      at(grid(rng), grid(rng), x2, y2);
      add_element(chainhead, line(x1, y1, x2, y2));
    }
    chainptr taken = nullptr;
    chainptr first = chainhead;
    move_element(chainhead, first, taken);
    std::vector<chainptr> near;
    for (int turn = 0; turn < 2; ++turn) {
      for (bool start : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "round " << round << ", turned " << turn << ", start " << start);
        const double x = start ? first->data.xbeg : first->data.xend;
        const double y = start ? first->data.ybeg : first->data.yend;
        internal::index_near_end_in_ring_order(first, x, y, near);
        const std::vector<chainptr> expected = touching(nodes_of(chainhead), x, y);
        answered += !expected.empty();
        ASSERT_EQ(touching(near, x, y), expected);
      }
      swap_element(first);
    }
    dispose_chain(taken);
    dispose_chain(chainhead);
  }
  EXPECT_GT(answered, 400);
}

// Tracing asks about the ends of the nodes it has taken, and the index answers from neighbour
// lists built for that. Whatever happens between the look-ups (nodes taken, turned round, the
// head taken or set by hand, nodes added, a taken node moved, an end asked about that is not
// listed, the cell table made for another caller), the answer holds what the ring scan finds,
// in ring order. Points on a grid, moved by fractions of the tolerance, joined to their
// neighbours: mostly two or three ends meet, some points gather more than a list holds.
TEST_F(StartIndex, NeighbourListsAgreeWithTheRingScan) {
  set_filter_options(false, false);
  struct Case {
    const char* caption;
    bool built_by_other_caller;  // the index exists before tracing asks (the lists come later)
    bool check_every_step;       // the consistency check makes the cell table at once
  };
  const Case cases[] = {
      {"built for tracing", false, false},
      {"built for tracing, cell table made early", false, true},
      {"built before tracing", true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.caption);
    std::mt19937 rng(23);
    std::uniform_int_distribution<int> grid(0, 39);
    std::uniform_int_distribution<int> jitter(-3, 3);
    auto at = [&](int gx, int gy, double& x, double& y) {
      x = gx * 1.0 + jitter(rng) * 0.0004;
      y = gy * 1.0 + jitter(rng) * 0.0004;
    };
    double last_x = 0.0, last_y = 0.0;  // where the element added last ends
    for (int i = 0; i < 1600; ++i) {
      const int gx = grid(rng), gy = grid(rng);
      double x1, y1, x2, y2;
      at(gx, gy, x1, y1);
      at(gx + static_cast<int>(rng() % 2), gy + static_cast<int>(rng() % 2), x2, y2);
      // Every third goes on from where the one before ends, as a drawn path does (the index
      // files such a shared point once for both).
      if (i > 0 && rng() % 3 == 0) {
        add_element(chainhead, line(last_x, last_y, x2, y2));
      } else {
        add_element(chainhead, rng() % 2 ? line(x1, y1, x2, y2) : line(x2, y2, x1, y1));
      }
      last_x = chainhead->prev->data.xend;
      last_y = chainhead->prev->data.yend;
    }
    chainptr taken = nullptr;   // where tracing puts what it takes
    chainptr outside = nullptr;  // nodes never in `chainhead`
    add_element(outside, line(5, 5, 6, 5));
    std::vector<chainptr> near;
    if (k.built_by_other_caller) internal::index_near_in_ring_order(0, 0, near);

    int listed = 0;
    for (int step = 0; step < 3000 && chainhead != nullptr; ++step) {
      std::vector<chainptr> live = nodes_of(chainhead);
      switch (rng() % 16) {
        case 0:  // turn one round
          swap_element(live[rng() % live.size()]);
          break;
        case 1: {  // the head is taken: the next node is the head
          chainptr c = chainhead;
          move_element(chainhead, c, taken);
          break;
        }
        case 4:  // the head set by hand: the index notices and is built again
          if (step % 25 == 0) chainhead = chainhead->next;
          break;
        case 2:  // one added at an end of the node taken last
          if (taken != nullptr && step % 3 == 0) {
            const chaindata& d = taken->prev->data;
            add_element(chainhead, line(d.xend, d.yend, d.xend + 0.3, d.yend + 0.7));
          }
          break;
        case 3:
          if (taken != nullptr) taken->prev->data.xbeg += 0.5;  // a taken node moved
          break;
        default: {  // take one, as tracing does
          chainptr c = live[rng() % live.size()];
          move_element(chainhead, c, taken);
          break;
        }
      }
      if (chainhead == nullptr) break;
      live = nodes_of(chainhead);
      // Ask about an end of the node taken last (mostly, as tracing does), of one taken before,
      // of a live one or of one never filed.
      const std::vector<chainptr> asked = taken != nullptr ? nodes_of(taken) : std::vector<chainptr>{};
      const unsigned pick = rng() % 8;
      chainptr from = outside;
      if (pick == 1 || asked.empty()) {
        from = live[rng() % live.size()];
      } else if (pick == 2) {
        from = asked[rng() % asked.size()];
      } else if (pick > 2) {
        from = asked.back();
      }
      const bool start = rng() % 2;
      const double x = start ? from->data.xbeg : from->data.xend;
      const double y = start ? from->data.ybeg : from->data.yend;
      internal::index_near_end_in_ring_order(from, x, y, near);
      const std::vector<chainptr> expected = touching(live, x, y);
      listed += !expected.empty();
      ASSERT_EQ(touching(near, x, y), expected) << "step " << step;
      if (k.check_every_step || step % 500 == 0) {
        ASSERT_TRUE(internal::index_consistent()) << "step " << step;
      }
    }
    EXPECT_GT(listed, 500);
    dispose_chain(taken);
    dispose_chain(outside);
    dispose_chain(chainhead);
  }
}

// An end just past the edge of the cell range gets no neighbour list of its own (its tolerance
// square reaches where cells are clamped), but it shares a cell with ends just inside the edge:
// it must be on their lists, or tracing from them misses the element that goes on.
TEST_F(StartIndex, NeighbourListsHoldEndsPastTheEdgeOfTheCellRange) {
  set_filter_options(false, false);
  // With cells of 4 x 0.001 the range ends at 1073741823 cells, 4294967.292; the lists are made
  // for ends whose tolerance square stays below 4294967.284 (two cells short of it).
  struct Case {
    const char* caption;
    double inside;  // the end of the element taken, its square below the limit
    double past;    // the start of the element that goes on, within the tolerance of it
  };
  const Case cases[] = {
      {"upper edge", 4294967.2825, 4294967.2832},
      {"lower edge", -4294967.2825, -4294967.2832},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.caption);
    for (int i = 0; i < 40; ++i) add_element(chainhead, line(i, 0, i + 1, 0));  // elsewhere
    add_element(chainhead, line(k.inside - 1, 7, k.inside, 7));
    add_element(chainhead, line(k.past, 7, k.past + 1, 7));
    add_element(chainhead, line(k.past, 3, k.past + 1, 3));  // near in x only
    chainptr taken = nullptr;
    chainptr c = chainhead->prev->prev->prev;
    move_element(chainhead, c, taken);
    std::vector<chainptr> near;
    internal::index_near_end_in_ring_order(taken, taken->data.xend, taken->data.yend, near);
    const std::vector<chainptr> expected = touching(nodes_of(chainhead), taken->data.xend, taken->data.yend);
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(touching(near, taken->data.xend, taken->data.yend), expected);
    dispose_chain(taken);
    dispose_chain(chainhead);
  }
}
