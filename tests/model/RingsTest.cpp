// Element rings and the contour list: linking, freeing, boxes and the filters of add_element
// (the end-point index behind its duplicate test: IndexTest.cpp).
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "RingFixture.h"
#include "model/KestraneTool_Index.h"
#include "model/KestraneTool_Pool.h"

using namespace kestrane;

namespace {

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

namespace {

// The box of d, bit for bit.
std::array<std::uint64_t, 4> box_bits(const chaindata& d) {
  return {std::bit_cast<std::uint64_t>(d.xmin), std::bit_cast<std::uint64_t>(d.xmax),
          std::bit_cast<std::uint64_t>(d.ymin), std::bit_cast<std::uint64_t>(d.ymax)};
}

}  // namespace

// A loose arc keeps the box its sweep made when the tracing step moves it, as long as nothing the
// filters read has changed; whatever did change must reach the moved element as if it were added
// anew: turning round (which leaves the box), a tolerance under which its ends now meet or part,
// a layer renamed, the check boxes switched.
TEST_F(RingTest, MoveElementGivesWhatAddingTheElementAnewGives) {
  struct Case {
    const char* caption;
    chaindata loose;
    double read_precision;
    std::function<void(chainptr)> change;  // between the reading and the move
    bool box_changes;                       // the box read is not the box wanted
  };
  const auto nothing = [](chainptr) {};
  const auto turn = [](chainptr c) { swap_element(c); };
  const Case cases[] = {
      {"nothing changed", arc(3, 4, 2, 350, 10, CCW), 0.001, nothing, false},
      {"turned round", arc(3, 4, 2, 350, 10, CCW), 0.001, turn, false},
      {"clockwise, turned round", arc(3, 4, 2, 10, 350, CW), 0.001, turn, false},
      {"a half circle turned round", arc(-7, 1, 0.5, 90, 270, CW), 0.001, turn, false},
      {"ends that meet under a coarser tolerance", arc(0, 0, 1, 1, 359, CCW), 0.001,
       [](chainptr) { precision = 0.1; }, true},
      {"ends that part under a finer tolerance", arc(0, 0, 1, 1, 359, CCW), 0.1, [](chainptr) { precision = 0.001; },
       true},
      {"its layer renamed to the plate's", colored(arc(0, 0, 1, 20, 70, CCW), 0, 6), 0.001,
       [](chainptr) { layername[6] = "sheet"; }, false},
      {"an ignored colour once layers are ignored", colored(arc(0, 0, 1, 20, 70, CCW), kIgnored, 0), 0.001,
       [](chainptr) { set_filter_options(false, true); }, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.caption);
    precision = k.read_precision;
    add_element(chainhead, k.loose);
    ASSERT_EQ(ring_size(chainhead), 1);
    const chaindata read = chainhead->data;
    k.change(chainhead);

    const int numbered = chaincnt;
    chainptr anew = nullptr;
    add_element(anew, chainhead->data);
    chaincnt = numbered;
    chainptr target = nullptr;
    chainptr c = chainhead;
    move_element(chainhead, c, target);

    ASSERT_EQ(target == nullptr, anew == nullptr);
    if (anew != nullptr) {
      EXPECT_EQ(box_bits(target->data), box_bits(anew->data));
      EXPECT_EQ(box_bits(target->data) != box_bits(read), k.box_changes);
      EXPECT_EQ(target->data.color, anew->data.color);
      EXPECT_EQ(target->data.chaincnt, anew->data.chaincnt);
    }
    dispose_chain(anew);
    dispose_chain(target);
    dispose_chain(chainhead);
    layername[6] = "";
    set_filter_options(false, false);
  }
}

// Arcs of every sweep and sense, some with ends on or next to the axes, half of them turned round
// while loose: each moved arc has the box that making it again gives, bit for bit.
TEST_F(RingTest, MovedArcsKeepTheBoxTheirSweepMakes) {
  std::mt19937 random(42);
  std::uniform_real_distribution<double> place(-1000, 1000), size(0.01, 500), turn(0, 360);
  const double near_axes[] = {0, 90, 180, 270, 1e-12, 90 - 1e-12, 180 + 1e-9, 360 - 1e-13};
  std::vector<chaindata> arcs;
  for (int i = 0; i < 400; ++i) {
    const double a1 = i % 4 == 0 ? near_axes[i / 4 % 8] : turn(random);
    const double a2 = i % 3 == 0 ? near_axes[i / 3 % 8] : turn(random);
    arcs.push_back(arc(place(random), place(random), size(random), a1, a2, i % 2 == 0 ? CCW : CW));
  }
  for (const chaindata& d : arcs) add_element(chainhead, d);
  int i = 0;
  for (chainptr c : nodes_of(chainhead)) {
    if (i++ % 3 != 0) swap_element(c);
  }
  chainptr target = nullptr;
  while (chainhead != nullptr) {
    chainptr c = chainhead->next;
    const chaindata loose = c->data;
    move_element(chainhead, c, target);
    ASSERT_NE(c, nullptr);
    chaindata made = loose;
    element_box(made);
    ASSERT_EQ(box_bits(c->data), box_bits(made)) << "arc " << loose.xc << ", " << loose.yc << " r " << loose.radius;
  }
  dispose_chain(target);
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
