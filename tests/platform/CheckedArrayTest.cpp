// Arrays with declared bounds keep them and raise a range error outside them.
#include <gtest/gtest.h>

#include "platform/CheckedArray.h"

using platform::Array;
using platform::ERangeError;

TEST(CheckedArray, IndexesFromItsLowBound) {
  Array<int, 1, 3> a;
  a[1] = 10;
  a[3] = 30;
  EXPECT_EQ(a[1], 10);
  EXPECT_EQ(a[2], 0);  // value-initialised
  EXPECT_EQ(a[3], 30);
  EXPECT_EQ(*a.begin(), 10);
}

TEST(CheckedArray, RaisesRangeErrorOutsideBounds) {
  // Both bounds are inclusive, so 0 and 100 are accepted and the nearest indexes on either side,
  // -1 and 101, raise.
  Array<int, 0, 100> layers;
  EXPECT_NO_THROW(layers[0]);
  EXPECT_NO_THROW(layers[100]);
  EXPECT_THROW(layers[101], ERangeError);
  EXPECT_THROW(layers[-1], ERangeError);
  Array<int, 1, 3000> leads;
  EXPECT_THROW(leads[0], ERangeError);
  EXPECT_THROW(leads[3001], ERangeError);
  // The throw itself is proved by the leads[0] check above; this block adds the text that the
  // exception carries.
  try {
    leads[0] = 1;
  } catch (const ERangeError& e) {
    EXPECT_EQ(e.Message(), "Range check error");
  }
}
