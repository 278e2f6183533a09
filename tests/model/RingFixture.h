// Shared by the ring and end-point index tests: a fixture with the process colours and layer
// names the filters of add_element read, and helpers that walk a ring.
#pragma once
#include <vector>

#include "ModelFixture.h"

// How many nodes the ring of head holds (0 for nil).
inline int ring_size(kestrane::chainptr head) { return static_cast<int>(ring_data(head).size()); }

// Process colours of the fixture: cut, mark 1 and 2, plate, and one on an ignored layer.
constexpr int kCut = 0x0000FF;
constexpr int kMark1 = 0x00FF00;
constexpr int kMark2 = 0xFF0000;
constexpr int kPlate = 0x808080;
constexpr int kIgnored = 0x123456;

// The tolerance 0.001 and the process colour and layer tables set as a drawing's reading sees them.
class RingTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    kestrane::precision = 0.001;
    for (int k = 1; k <= 13; ++k) kestrane::processcolor[k] = kestrane::mpbgcolor;
    kestrane::processcolor[1] = kCut;
    kestrane::processcolor[2] = kMark1;
    kestrane::processcolor[3] = kMark2;
    kestrane::processcolor[5] = kPlate;
    kestrane::processcolor[7] = kIgnored;
    kestrane::processlayer[7] = "Dims";
    for (int k = 0; k <= 100; ++k) kestrane::layername[k] = "";
    kestrane::layername[0] = "Merge";
    kestrane::layername[1] = "Dims";
    kestrane::layername[2] = "sheet";
    kestrane::layername[3] = "ZoV_CutLayer1";
    kestrane::layername[4] = "ZoV_PressLayer";
    kestrane::layername[5] = "Sheet";
    kestrane::layername[100] = "sheet";
  }
};

// The nodes of the ring of head (not nil), from it along the ring.
inline std::vector<kestrane::chainptr> nodes_of(kestrane::chainptr head) {
  std::vector<kestrane::chainptr> out;
  kestrane::chainptr c = head;
  do {
    out.push_back(c);
    c = c->next;
  } while (c != head);
  return out;
}
