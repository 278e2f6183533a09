// Element rings and the contour list: linking, freeing, boxes, the filters of add_element and
// the start-point index behind its duplicate test.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "ModelFixture.h"
#include "model/KestraneTool_Index.h"
#include "model/KestraneTool_Pool.h"

using namespace kestrane;

namespace {


int ring_size(chainptr head) { return static_cast<int>(ring_data(head).size()); }

constexpr int kCut = 0x0000FF;
constexpr int kMark1 = 0x00FF00;
constexpr int kMark2 = 0xFF0000;
constexpr int kPlate = 0x808080;
constexpr int kIgnored = 0x123456;

class RingTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    precision = 0.001;
    for (int k = 1; k <= 13; ++k) processcolor[k] = mpbgcolor;
    processcolor[1] = kCut;
    processcolor[2] = kMark1;
    processcolor[3] = kMark2;
    processcolor[5] = kPlate;
    processcolor[7] = kIgnored;
    processlayer[7] = "Dims";
    for (int k = 0; k <= 100; ++k) layername[k] = "";
    layername[0] = "Merge";
    layername[1] = "Dims";
    layername[2] = "sheet";
    layername[3] = "ZoV_CutLayer1";
    layername[4] = "ZoV_PressLayer";
    layername[5] = "Sheet";
    layername[100] = "sheet";
  }
};

chaindata colored(chaindata d, int color, int layer = 0) {
  d.color = color;
  d.layernr = layer;
  return d;
}

}  // namespace

TEST_F(RingTest, AddElementGoesInBeforeTheHeadWithNumbersAndBoxes) {
  chaincnt = 10;
  entiticnt = 0;
  chainptr ring = nullptr;
  add_element(ring, line(0, 0, 5, 0));
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->next, ring);
  EXPECT_EQ(ring->prev, ring);
  add_element(ring, line(5, 0, 5, -3));
  chaindata unnumbered = line(5, -3, 0, 0);
  unnumbered.chaincnt = -1;
  add_element(ring, unnumbered);
  const std::vector<chaindata> got = ring_data(ring);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].chaincnt, 11);
  EXPECT_EQ(got[1].chaincnt, 12);
  EXPECT_EQ(got[2].chaincnt, -1);
  EXPECT_EQ(chaincnt, 12);
  EXPECT_EQ(entiticnt, 3);
  EXPECT_EQ(ring->prev->data.xbeg, 5);  // the tail is the last one added
  EXPECT_EQ(got[1].ymin, -3);
  EXPECT_EQ(got[1].ymax, 0);
  EXPECT_FALSE(ring->used);
  EXPECT_FALSE(ring->selected);
  // add_element2 numbers whatever the element holds.
  add_element2(ring, unnumbered);
  EXPECT_EQ(ring->prev->data.chaincnt, 13);
  dispose_chain(ring);
  EXPECT_EQ(ring, nullptr);
}

TEST_F(RingTest, ArcBoxesTakeTheAxisExtremesOnTheirSweep) {
  struct Case {
    const char* caption;
    chaindata d;
    double xmin, xmax, ymin, ymax;
  };
  const double s10 = 10 * sinus(10), c10 = 10 * cosinus(10);
  const Case cases[] = {
      {"CCW 350 to 10 passes 0 degrees", arc(0, 0, 10, 350, 10, CCW), c10, 10, -s10, s10},
      {"CW 10 to 350, the same points the other way", arc(0, 0, 10, 10, 350, CW), c10, 10, -s10, s10},
      {"CW 350 to 10 goes round the far side", arc(0, 0, 10, 350, 10, CW), -10, c10, -10, 10},
      {"CCW 45 to 135 passes 90", arc(0, 0, 10, 45, 135, CCW), -10 * cosinus(45), 10 * cosinus(45), 10 * sinus(45), 10},
      {"CCW 100 to 80 passes everything but 90", arc(1, 2, 10, 100, 80, CCW), -9, 11, -8, 2 + 10 * sinus(80)},
      {"full circle", arc(1, 2, 3, 30, 30, CW), -2, 4, -1, 5},
      {"line", line(4, 1, -2, 3), -2, 4, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    chainptr ring = nullptr;
    add_element2(ring, c.d);
    EXPECT_NEAR(ring->data.xmin, c.xmin, 1e-9);
    EXPECT_NEAR(ring->data.xmax, c.xmax, 1e-9);
    EXPECT_NEAR(ring->data.ymin, c.ymin, 1e-9);
    EXPECT_NEAR(ring->data.ymax, c.ymax, 1e-9);
    dispose_chain(ring);
  }
}

TEST_F(RingTest, AddElementFilterChain) {
  struct Case {
    const char* caption;
    bool removeDuplicates, ignoreLayer;
    std::vector<chaindata> added;
    int kept;
    int lastColor;
  };
  const Case cases[] = {
      {"the same line twice", true, false, {line(0, 0, 10, 0), line(0, 0, 10, 0)}, 1, 0},
      {"the same line within precision", true, false, {line(0, 0, 10, 0), line(0.0009, -0.0009, 10, 0)}, 1, 0},
      {"off by exactly precision", true, false, {line(0, 0, 10, 0), line(0.001, 0, 10, 0)}, 2, 0},
      {"a line reversed", true, false, {line(0, 0, 10, 0), line(10, 0, 0, 0)}, 1, 0},
      {"duplicates kept with the box clear", false, false, {line(0, 0, 10, 0), line(0, 0, 10, 0), line(10, 0, 0, 0)}, 3, 0},
      {"CW and CCW twins", true, false, {arc(0, 0, 5, 0, 90, CCW), arc(0, 0, 5, 0, 90, CW)}, 1, 0},
      {"an arc reversed is no duplicate", true, false, {arc(0, 0, 5, 0, 90, CCW), arc(0, 0, 5, 90, 0, CW)}, 2, 0},
      {"the same arc twice", true, false, {arc(0, 0, 5, 0, 180, CCW), arc(0, 0, 5, 0, 180, CCW)}, 1, 0},
      {"ignored colour, layer ignored", false, true, {colored(line(0, 0, 1, 1), kIgnored, 0)}, 0, 0},
      {"ignored colour on its layer", false, false, {colored(line(0, 0, 1, 1), kIgnored, 1)}, 0, 0},
      {"ignored colour on another layer", false, false, {colored(line(0, 0, 1, 1), kIgnored, 0)}, 1, kIgnored},
      {"empty slots ignore nothing", false, true, {colored(line(0, 0, 1, 1), mpbgcolor - 1, 0)}, 1, mpbgcolor - 1},
      {"zero-length line in the cut colour", false, false, {colored(line(3, 3, 3, 3), kCut)}, 0, 0},
      {"point in the mark 1 colour", false, false, {colored(line(3, 3, 3.0000001, 3), kMark1)}, 1, kMark1},
      {"point in the mark 2 colour", false, false, {colored(line(3, 3, 3, 3), kMark2)}, 1, kMark2},
      {"layer sheet sets the plate colour", false, false, {colored(line(0, 0, 1, 1), kCut, 2)}, 1, kPlate},
      {"layer ZoV_CutLayer1 sets the cut colour", false, false, {colored(line(0, 0, 1, 1), 7, 3)}, 1, kCut},
      {"layer ZoV_PressLayer sets mark 1", false, false, {colored(line(0, 0, 1, 1), 7, 4)}, 1, kMark1},
      {"point on ZoV_PressLayer is kept as a marking", false, false, {colored(line(1, 1, 1, 1), kCut, 4)}, 1, kMark1},
      {"layer names match case", false, false, {colored(line(0, 0, 1, 1), 7, 5)}, 1, 7},
      {"slot 100 keeps its colour", false, false, {colored(line(0, 0, 1, 1), 7, 100)}, 1, 7},
      {"slot 0 keeps its colour", false, false, {colored(line(0, 0, 1, 1), 7, 0)}, 1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    set_filter_options(c.removeDuplicates, c.ignoreLayer);
    for (const chaindata& d : c.added) add_element(chainhead, d);
    EXPECT_EQ(ring_size(chainhead), c.kept);
    if (c.kept > 0) {
      EXPECT_EQ(chainhead->prev->data.color, c.lastColor);
    }
    dispose_chain(chainhead);
  }
}

// A scope that holds the check boxes answers what they said when it was made, also to an inner
// one, and once it ends the window is asked again.
TEST_F(RingTest, ScopedFilterBoxesHoldTheCheckBoxesForTheirLife) {
  set_filter_options(true, false);
  {
    const ScopedFilterBoxes outer;
    set_filter_options(false, true);
    EXPECT_TRUE(remove_duplicates_checked());
    EXPECT_FALSE(ignore_layer_checked());
    {
      const ScopedFilterBoxes inner;  // made while outer lives: the same answers
      EXPECT_TRUE(remove_duplicates_checked());
      EXPECT_FALSE(ignore_layer_checked());
    }
    EXPECT_TRUE(remove_duplicates_checked());  // the inner scope's end leaves them held
    add_element(chainhead, line(0, 0, 10, 0));
    add_element(chainhead, line(10, 0, 0, 0));  // dropped: the held box removes duplicates
    EXPECT_EQ(ring_size(chainhead), 1);
  }
  EXPECT_FALSE(remove_duplicates_checked());
  EXPECT_TRUE(ignore_layer_checked());
  dispose_chain(chainhead);
}

TEST_F(RingTest, DuplicatesAreLookedForInChainheadWhateverTheRing) {
  set_filter_options(true, false);
  add_element(chainhead, line(0, 0, 10, 0));
  chainptr other = nullptr;
  add_element(other, line(10, 0, 0, 0));  // a reversed copy of a loose element
  EXPECT_EQ(other, nullptr);
  add_element(other, line(0, 0, 0, 10));
  add_element(other, line(0, 0, 0, 10));  // not compared with its own ring
  EXPECT_EQ(ring_size(other), 2);
  EXPECT_EQ(ring_size(chainhead), 1);
  dispose_chain(other);
  EXPECT_TRUE(internal::index_consistent());
}

// The empty job sets `chainhead` to nil without freeing the ring it held (that ring may live on
// elsewhere): the index lets go of the ring at once instead of filing what is added to it.
TEST_F(RingTest, RingReplacedWithoutFreeingLeavesNothingFiled) {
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
TEST_F(RingTest, StartIndexAgreesWithTheRingScan) {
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
TEST_F(RingTest, StartIndexAgreesWithTheScanAtTheEdgesOfTheCellRange) {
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
TEST_F(RingTest, StartIndexTellsApartCellsOfOneCheckWord) {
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
TEST_F(RingTest, StartIndexHoldsARingLargerThanOneChunk) {
  set_filter_options(true, false);
  constexpr int kSide = 370;  // 2 x 370 x 370 lines: more than one chunk's 2^18 slots
  for (int i = 0; i < kSide; ++i) {
    for (int j = 0; j < kSide; ++j) {
      add_element(chainhead, line(i, j, i + 1, j));
      add_element(chainhead, line(i, j, i, j + 1));
    }
  }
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

// Issue 29: a dropped node stays on its cell lists, marked empty; a ring edited back and forth
// far longer than it is must still answer exactly, and the index must be built afresh on the way.
TEST_F(RingTest, StartIndexStaysExactWhileARingIsEditedBackAndForth) {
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

TEST_F(RingTest, DisposeChainElementMovesHeadAndCursor) {
  chainptr ring = nullptr;
  add_element2(ring, line(0, 0, 1, 0));
  chainptr c = ring;
  dispose_chain_element(ring, c);
  EXPECT_EQ(ring, nullptr);
  EXPECT_EQ(c, nullptr);
  dispose_chain_element(ring, c);  // nothing to do

  for (int i = 0; i < 3; ++i) add_element2(ring, line(i, 0, i + 1, 0));
  chainptr second = ring->next;
  c = ring;
  dispose_chain_element(ring, c);
  EXPECT_EQ(ring, second);
  EXPECT_EQ(c, second);
  c = ring->next;  // the tail
  dispose_chain_element(ring, c);
  EXPECT_EQ(ring, second);
  EXPECT_EQ(c, second);  // its successor wraps to the head
  EXPECT_EQ(ring_size(ring), 1);
  EXPECT_EQ(ring->next, ring);
  dispose_chain(ring);
}

TEST_F(RingTest, RemoveElementCopiesAndCountsOff) {
  entiticnt = 0;
  chainptr ring = nullptr;
  add_element2(ring, line(0, 0, 1, 0));
  add_element2(ring, line(1, 0, 2, 0));
  chaindata out;
  chainptr c = ring->next;
  remove_element(ring, c, out);
  EXPECT_EQ(out.xbeg, 1);
  EXPECT_EQ(entiticnt, 1);
  EXPECT_EQ(c, ring);
  chainptr none = nullptr;
  remove_element(none, c, out);  // empty ring: nothing happens
  EXPECT_EQ(entiticnt, 1);
  dispose_chain(ring);
}

// Moving a node must leave both rings, the counters and the index as taking the element out and
// adding a copy does; only the node is the same.
TEST_F(RingTest, MoveElementActsAsRemoveThenAdd) {
  struct Case {
    const char* caption;
    chaindata moved;
    bool remove_duplicates;
    bool kept;
  };
  const Case cases[] = {
      {"a line is kept", line(0, 0, 5, 0), false, true},
      {"an arc is kept", arc(0, 0, 2, 10, 80, CW), false, true},
      {"an ignored colour is dropped", colored(line(0, 0, 5, 0), kIgnored, 1), false, false},
      {"a duplicate left in chainhead drops it", line(0, 0, 5, 0), true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.caption);
    set_filter_options(false, false);
    chaincnt = 0;
    add_element2(chainhead, line(9, 9, 8, 8));
    add_element2(chainhead, k.moved);
    add_element2(chainhead, line(5, 0, 0, 0));  // the first line reversed
    chainptr target = nullptr;
    add_element2(target, line(-1, -1, -2, -2));
    set_filter_options(k.remove_duplicates, false);
    entiticnt = 10;
    chainptr c = chainhead->next;
    const chainptr node = c;
    chainptr probe = nullptr;
    get_next_element(-5, -5, 0, 0, probe);  // builds the index: the move has to take the node out
    move_element(chainhead, c, target);
    EXPECT_EQ(ring_size(chainhead), 2);
    EXPECT_TRUE(internal::index_consistent());
    if (k.kept) {
      EXPECT_EQ(c, node);
      EXPECT_EQ(entiticnt, 10);
      ASSERT_EQ(ring_size(target), 2);
      EXPECT_EQ(target->prev, node);
      EXPECT_EQ(node->data.chaincnt, 5);  // a fresh number, as add_element gives
      EXPECT_EQ(node->data.xbeg, k.moved.xbeg);
      chaindata boxed = k.moved;
      element_box(boxed);
      EXPECT_EQ(node->data.xmax, boxed.xmax);
      EXPECT_EQ(node->data.ymin, boxed.ymin);
      // No longer loose: the tracing step does not find it.
      chainptr found = nullptr;
      get_next_element(k.moved.xbeg, k.moved.ybeg, k.moved.layernr, k.moved.color, found);
      EXPECT_NE(found, node);
    } else {
      EXPECT_EQ(c, nullptr);
      EXPECT_EQ(entiticnt, 9);
      EXPECT_EQ(ring_size(target), 1);
    }
    chainptr none = nullptr;
    chainptr other = chainhead;
    move_element(none, other, target);  // an empty ring: nothing happens
    EXPECT_EQ(other, chainhead);
    dispose_chain(target);
    dispose_chain(chainhead);
  }
}

TEST_F(RingTest, SwapElementReversesLinesAndArcs) {
  chainptr ring = nullptr;
  add_element2(ring, line(0, 0, 0, 5));
  add_element2(ring, arc(0, 0, 1, 0, 90, CCW));
  swap_element(ring);
  EXPECT_EQ(ring->data.ybeg, 5);
  EXPECT_EQ(ring->data.yend, 0);
  EXPECT_EQ(ring->data.bang, 270);
  EXPECT_EQ(ring->data.eang, 270);
  chainptr a = ring->next;
  const chaindata before = a->data;
  swap_element(a);
  EXPECT_EQ(a->data.dir, CW);
  EXPECT_EQ(a->data.xbeg, before.xend);
  EXPECT_DOUBLE_EQ(a->data.bang, add_ang(before.eang, 180));  // was 180 at the end: now 0
  EXPECT_DOUBLE_EQ(a->data.eang, add_ang(before.bang, 180));
  EXPECT_EQ(a->data.xmax, before.xmax);
  EXPECT_EQ(a->data.chaincnt, before.chaincnt);
  swap_element(a);
  EXPECT_EQ(a->data.dir, CCW);
  EXPECT_DOUBLE_EQ(a->data.bang, before.bang);
  dispose_chain(ring);
}

TEST_F(RingTest, ContoursStartEmptyAndGrowWithTheirElements) {
  textdata td;
  td.xli = 7;
  add_text_ptr(texthead, td);
  textptr t = texthead;
  EXPECT_TRUE(t->active);
  EXPECT_EQ(t->data.xli, 7);
  EXPECT_EQ(t->minx, 2147483647.0);
  EXPECT_EQ(t->maxy, -2147483647.0);
  chaindata d = line(1, 2, 4, 6);
  d.eang = 53;
  add_element2(t->data.chain, d);
  update_detail_data(t, t->data.chain->data);
  // The first element sets all four limits.
  EXPECT_EQ(t->minx, 1);
  EXPECT_EQ(t->miny, 2);
  EXPECT_EQ(t->maxx, 4);
  EXPECT_EQ(t->maxy, 6);
  EXPECT_DOUBLE_EQ(t->bounceradius, 2.5 + 5);
  EXPECT_EQ(t->cirx, 2.5);
  EXPECT_EQ(t->ciry, 4);
  EXPECT_EQ(t->data.chxbeg, 1);
  EXPECT_EQ(t->data.chxend, 4);
  EXPECT_EQ(t->data.eang, 53);
  add_element2(t->data.chain, line(4, 6, -1, 6));
  update_detail_data(t, t->data.chain->prev->data);
  EXPECT_EQ(t->minx, -1);
  EXPECT_EQ(t->data.chxbeg, 1);
  EXPECT_EQ(t->data.chxend, -1);

  add_text_ptr(texthead, textdata{});
  EXPECT_EQ(texthead->next, t);  // new contours go in at the front
}

TEST_F(RingTest, EraseTextPtrUnlinksAndFrees) {
  add_text_ptr(texthead, textdata{});
  textptr c = texthead;
  add_text_ptr(texthead, textdata{});
  textptr b = texthead;
  add_text_ptr(texthead, textdata{});
  textptr a = texthead;
  // Every contour owns its rings, border and chain cut; the sanitizer build checks none leaks.
  for (textptr t : {a, b, c}) {
    add_element2(t->data.chain, line(0, 0, 1, 1));
    add_element2(t->data.orgchain, line(0, 0, 1, 1));
    t->border = {{0, 0}, {1, 0}, {1, 1}};
    t->leadoutchain.push_back(linetype{0, 0, 1, 1});
  }
  textptr target = b;
  erase_text_ptr(texthead, target);
  EXPECT_EQ(target, nullptr);
  EXPECT_EQ(texthead, a);
  EXPECT_EQ(a->next, c);
  target = a;
  erase_text_ptr(texthead, target);
  EXPECT_EQ(texthead, c);
  textptr none = nullptr;
  erase_text_ptr(texthead, none);
  EXPECT_EQ(texthead, c);
}

// A contour that is not in the list used to be looked for past the list's end.
TEST_F(RingTest, EraseTextPtrLeavesAContourOutsideTheListAlone) {
  add_text_ptr(texthead, textdata{});
  textptr outside = nullptr;
  add_text_ptr(outside, textdata{});
  textptr target = outside;
  erase_text_ptr(texthead, target);
  EXPECT_EQ(target, outside);
  EXPECT_NE(texthead, nullptr);
  EXPECT_EQ(texthead->next, nullptr);
  textptr empty = nullptr;
  erase_text_ptr(empty, target);
  EXPECT_EQ(target, outside);
  erase_text_ptr(outside, target);
  EXPECT_EQ(outside, nullptr);
}

// Both rings of a contour are its own (the leak checker of the sanitizer build sees any left).
TEST_F(RingTest, DisposeAllFreesBothRings) {
  add_text_ptr(texthead, textdata{});
  add_element2(texthead->data.chain, line(0, 0, 1, 1));
  add_element2(texthead->data.chain, line(1, 1, 2, 1));
  add_element2(texthead->data.orgchain, line(0, 0, 2, 1));
  add_text_ptr(texthead, textdata{});
  add_element2(texthead->data.orgchain, line(0, 0, 1, 1));
  dispose_all();
  EXPECT_EQ(texthead, nullptr);
}

TEST_F(RingTest, GetMinMaxContour) {
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  getminmaxcontour(xmin, ymin, xmax, ymax);
  EXPECT_EQ(xmin, 1.7e308);
  EXPECT_EQ(ymin, 1.7e308);
  EXPECT_EQ(xmax, -1.7e308);
  EXPECT_EQ(ymax, -1.7e308);
  add_text_ptr(texthead, textdata{});
  update_detail_data(texthead, [] {
    chaindata d = line(-1, 2, 3, 4);
    getminmaxxy(d);
    return d;
  }());
  add_text_ptr(texthead, textdata{});
  update_detail_data(texthead, [] {
    chaindata d = line(0, -5, 1, 1);
    getminmaxxy(d);
    return d;
  }());
  getminmaxcontour(xmin, ymin, xmax, ymax);
  EXPECT_EQ(xmin, -1);
  EXPECT_EQ(ymin, -5);
  EXPECT_EQ(xmax, 3);
  EXPECT_EQ(ymax, 4);
}

namespace {

// Ring `from` copied into a ring of `old_size` elements (another test's nodes lie between them),
// either way: by copy_ring, or by dispose_chain and add_element for each element.
struct Copied {
  std::vector<chaindata> elements;
  int entities = 0;
  int last_number = 0;
};

Copied copy_either_way(const std::vector<chaindata>& from_elements, int old_size, bool by_copy_ring,
                       chainptr* into = nullptr) {
  chainptr from = nullptr;
  for (const chaindata& d : from_elements) add_element2(from, d);
  chainptr head = nullptr;
  chainptr between = nullptr;
  for (int i = 0; i < old_size; ++i) {
    add_element2(head, line(i, 0, i + 1, 0));
    add_element2(between, line(i, 5, i + 1, 5));
  }
  chainptr& target = into != nullptr ? *into : head;
  if (into != nullptr) target = head, head = nullptr;
  chaincnt = 100;
  entiticnt = 7;
  if (by_copy_ring) {
    copy_ring(target, from);
  } else {
    dispose_chain(target);
    if (from != nullptr) {
      chainptr c = from;
      do {
        add_element(target, c->data);
        c = c->next;
      } while (c != from);
    }
  }
  Copied out{ring_data(target), entiticnt, chaincnt};
  if (target != nullptr) {
    chainptr c = target;
    do {
      EXPECT_FALSE(c->used);
      EXPECT_FALSE(c->selected);
      c = c->next;
    } while (c != target);
  }
  dispose_chain(target);
  dispose_chain(from);
  dispose_chain(between);
  return out;
}

}  // namespace

TEST_F(RingTest, CopyRingActsAsDisposeThenAddElement) {
  const std::vector<chaindata> drawn = {line(0, 0, 10, 0), arc(10, 5, 5, 270, 90, CCW),
                                        colored(line(10, 10, 10, 10), kCut),  // a point: dropped
                                        colored(line(10, 10, 0, 10), 7, 3),   // takes the cut colour
                                        colored(line(0, 10, 0, 0), kIgnored, 1)};  // ignored: dropped
  struct Case {
    const char* caption;
    std::vector<chaindata> from;
    int old_size;
    bool into_chainhead;
  };
  const Case cases[] = {
      {"into an empty ring", drawn, 0, false},
      {"into a shorter ring", drawn, 2, false},
      {"into a ring of the kept size", drawn, 3, false},
      {"into a longer ring", drawn, 9, false},
      {"from an empty ring", {}, 4, false},
      {"into the loose ring, filed in the index", drawn, 4, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.caption);
    const Copied expected = copy_either_way(k.from, k.old_size, false, k.into_chainhead ? &chainhead : nullptr);
    if (k.into_chainhead) {
      // The index must follow the loose ring node by node.
      chainptr probe = nullptr;
      get_next_element(-5, -5, 0, 0, probe);
    }
    const Copied got = copy_either_way(k.from, k.old_size, true, k.into_chainhead ? &chainhead : nullptr);
    if (k.into_chainhead) {
      EXPECT_TRUE(internal::index_consistent());
    }
    EXPECT_EQ(got.entities, expected.entities);
    EXPECT_EQ(got.last_number, expected.last_number);
    ASSERT_EQ(got.elements.size(), expected.elements.size());
    for (std::size_t i = 0; i < got.elements.size(); ++i) {
      SCOPED_TRACE(i);
      const chaindata& g = got.elements[i];
      const chaindata& e = expected.elements[i];
      EXPECT_EQ(g.chaincnt, e.chaincnt);
      EXPECT_EQ(g.color, e.color);
      EXPECT_EQ(g.dir, e.dir);
      EXPECT_EQ(g.xbeg, e.xbeg);
      EXPECT_EQ(g.yend, e.yend);
      EXPECT_EQ(g.radius, e.radius);
      EXPECT_EQ(g.xmin, e.xmin);
      EXPECT_EQ(g.ymax, e.ymax);
    }
  }
}

namespace {

// The nodes of the ring of head (not nil), from it along the ring.
std::vector<chainptr> nodes_of(chainptr head) {
  std::vector<chainptr> out;
  chainptr c = head;
  do {
    out.push_back(c);
    c = c->next;
  } while (c != head);
  return out;
}

}  // namespace

#ifndef KES_PLAIN_ALLOC
namespace {

// The ring's nodes lie one after another in memory in ring order.
bool laid_in_order(chainptr head) {
  for (chainptr c = head; c->next != head; c = c->next) {
    if (reinterpret_cast<std::uintptr_t>(c->next) != reinterpret_cast<std::uintptr_t>(c) + sizeof(chaintype)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Compensating a large job walks every ring; rings scattered over memory made that several
// times slower than the work itself (issue 16).
TEST_F(RingTest, CopyRingLaysTheRingOutInOrderAndReusesItsOwnNodes) {
  chainptr from = nullptr;
  for (int i = 0; i < 6; ++i) add_element2(from, line(i, 1, i + 1, 1));
  // A working ring scattered among another ring's nodes.
  chainptr head = nullptr;
  chainptr other = nullptr;
  for (int i = 0; i < 6; ++i) {
    add_element2(other, line(i, 2, i + 1, 2));
    add_element2(head, line(i, 3, i + 1, 3));
  }
  ASSERT_FALSE(laid_in_order(head));
  copy_ring(head, from);
  ASSERT_EQ(ring_size(head), 6);
  EXPECT_TRUE(laid_in_order(head));
  const std::size_t live = internal::node_pool().live();

  // Changed as compensation changes it: flags set, a node put in between, the head moved on.
  // The copy lands in six of the seven nodes again, in order, and the last one is freed.
  head->used = true;
  head->next->selected = true;
  chainptr after = head->next->next;
  add_element2(after, line(50, 50, 60, 60));
  head = head->next->next->next;
  std::vector<chainptr> before = nodes_of(head);
  copy_ring(head, from);
  EXPECT_TRUE(laid_in_order(head));
  for (chainptr c : nodes_of(head)) EXPECT_NE(std::find(before.begin(), before.end(), c), before.end());
  EXPECT_EQ(internal::node_pool().live(), live);
  // Copied again unchanged, it stays where it is.
  before = nodes_of(head);
  copy_ring(head, from);
  EXPECT_EQ(nodes_of(head), before);
  const std::vector<chaindata> copied = ring_data(head);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(copied[static_cast<std::size_t>(i)].xbeg, i) << i;

  // A longer prime path no longer fits: a new run, in order, and the old nodes freed.
  add_element2(from, line(6, 1, 7, 1));
  copy_ring(head, from);
  EXPECT_EQ(ring_size(head), 7);
  EXPECT_TRUE(laid_in_order(head));
  EXPECT_EQ(internal::node_pool().live(), live + 2);  // one more in each ring
  dispose_chain(head);
  dispose_chain(from);
  dispose_chain(other);
}
#endif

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
TEST_F(RingTest, StartIndexAnswersForTheNodeTakenBeforeItWasBuilt) {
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
TEST_F(RingTest, StartIndexNeighbourListsAgreeWithTheRingScan) {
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
    for (int i = 0; i < 1600; ++i) {
      const int gx = grid(rng), gy = grid(rng);
      double x1, y1, x2, y2;
      at(gx, gy, x1, y1);
      at(gx + static_cast<int>(rng() % 2), gy + static_cast<int>(rng() % 2), x2, y2);
      add_element(chainhead, rng() % 2 ? line(x1, y1, x2, y2) : line(x2, y2, x1, y1));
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
