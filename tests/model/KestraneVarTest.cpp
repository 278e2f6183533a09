// The job model's colour table, array bounds and start-up values.
#include <gtest/gtest.h>

#include "model/KestraneVar.h"

using namespace kestrane;

TEST(RGBValues, RowsFromTheHueAndShadeRule) {
  struct Case {
    int row;
    trgb rgb;
  };
  const Case cases[] = {
      {0, {0, 0, 0}},        {7, {0, 0, 0}},         {255, {0, 0, 0}},      {1, {255, 0, 0}},
      {6, {255, 0, 255}},    {8, {65, 65, 65}},      {9, {128, 128, 128}},  {10, {255, 0, 0}},
      {11, {255, 170, 170}}, {22, {189, 46, 0}},     {130, {0, 255, 255}},  {171, {170, 170, 255}},
      {240, {255, 0, 63}},   {249, {79, 53, 59}},    {250, {51, 51, 51}},   {254, {190, 190, 190}},
      {59, {79, 79, 53}},    {100, {0, 255, 63}},    {233, {189, 126, 157}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(RGBValues[c.row], c.rgb);
  }
}

TEST(RGBValues, IndexBecomesWindowsRgb) {
  EXPECT_EQ(rgbvalue_color(0), 0);
  EXPECT_EQ(rgbvalue_color(7), 0);
  EXPECT_EQ(rgbvalue_color(255), 0);
  EXPECT_EQ(rgbvalue_color(1), 0x0000FF);   // red in the low byte
  EXPECT_EQ(rgbvalue_color(5), 0xFF0000);   // blue in the high byte
  EXPECT_EQ(rgbvalue_color(22), 0 * 65536 + 46 * 256 + 189);
  EXPECT_THROW(rgbvalue_color(256), platform::ERangeError);
}

TEST(KestraneVar, ArraysKeepTheirDeclaredBounds) {
  EXPECT_NO_THROW(leads[1]);
  EXPECT_NO_THROW(leads[3000]);
  EXPECT_THROW(leads[0], platform::ERangeError);
  EXPECT_THROW(layername[101], platform::ERangeError);
  EXPECT_NO_THROW(layername[0]);
  EXPECT_THROW(processcolor[0], platform::ERangeError);
  EXPECT_THROW(processlayer[14], platform::ERangeError);
  EXPECT_EQ(leads[1], nullptr);
}

TEST(KestraneVar, StartUpStepSetsUnitsDialectAndZoom) {
  imperial = 25.4;
  deci = 3;
  weightsuffix = lengthsuffix = areasuffix = "";
  machinetype = wadrabs;
  zoomstate = zplate;
  entiticnt = 7;
  KestraneVar_initialization();
  EXPECT_EQ(imperial, 1.0);
  EXPECT_EQ(deci, 1);
  EXPECT_EQ(weightsuffix, " kg");
  EXPECT_EQ(lengthsuffix, " mm");
  EXPECT_EQ(areasuffix, " cm2");
  EXPECT_EQ(machinetype, burnywadrinc);
  EXPECT_EQ(zoomstate, zall);
  EXPECT_EQ(entiticnt, 0);
  EXPECT_EQ(precision, 0.001);
}

TEST(KestraneVar, EnumerationOrdinalsAsDeclared) {
  EXPECT_EQ(int(burnywadrinc), 3);
  EXPECT_EQ(int(wadrabs), 11);
  EXPECT_EQ(int(opencut), 7);
  EXPECT_EQ(int(CCW), 2);
  EXPECT_EQ(int(downleft), 7);
  EXPECT_EQ(mpbgcolor, 0xF8F4F1);
}

// A contour's name reads and compares as its text; names of equal texts share one stored text,
// however long (a job name over the 15 characters a string holds in place is not copied per
// contour), and a copied contour carries the same name.
TEST(PartName, ReadsAsItsTextAndSharesEqualTexts) {
  const std::string longname = "drawing-50000000-with-a-long-name";
  const partname a = longname;
  const partname b = std::string(longname);
  EXPECT_EQ(a, b);
  EXPECT_EQ(&a.str(), &b.str());
  EXPECT_EQ(a, longname);
  EXPECT_EQ(longname, a);
  EXPECT_NE(a, partname("drawing"));
  EXPECT_EQ(a.size(), longname.size());
  EXPECT_EQ("PartID: " + a, "PartID: " + longname);
  const std::string& text = a;
  EXPECT_EQ(text, longname);

  const partname none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none, partname(""));
  EXPECT_EQ(none, std::string());
  EXPECT_EQ(none.str(), "");

  texttype t;
  t.id = a;
  texttype copy = t;
  EXPECT_EQ(&copy.id.str(), &a.str());
  copy.id = "other";
  EXPECT_EQ(t.id, longname);
}

// A contour's lead settings behave as a row of its own: a contour that never got one reads the
// default row without holding one, copies read equal rows, and a write to one contour's row (a
// field or the whole row) is never seen through another, however the row is shared.
TEST(ContourLead, CopiesShareTheRowUntilOneIsEdited) {
  texttype fresh, other;
  EXPECT_EQ(*fresh.lead, leadtype{});
  EXPECT_EQ(&*fresh.lead, &*other.lead);  // the one default row

  fresh.lead.edit().kerf = 2.5;
  EXPECT_EQ(fresh.lead->kerf, 2.5);
  EXPECT_EQ(other.lead->kerf, 0.0);
  EXPECT_NE(&*fresh.lead, &*other.lead);

  texttype copy = fresh;
  EXPECT_EQ(&*copy.lead, &*fresh.lead);  // shared, not copied
  copy.lead.edit().kerf = 3.0;
  EXPECT_EQ(fresh.lead->kerf, 2.5);
  EXPECT_EQ(copy.lead->kerf, 3.0);

  // The original edited after a copy: the copy keeps what it had.
  texttype second;
  second = fresh;
  fresh.lead.edit().material = "Steel";
  EXPECT_EQ(second.lead->material, "");
  EXPECT_EQ(second.lead->kerf, 2.5);

  // Whole rows: a copy of the row is taken, the source stays free to change.
  leadtype row;
  row.id = 7;
  row.process = "Plasma";
  second.lead = row;
  row.id = 8;
  EXPECT_EQ(second.lead->id, 7);
  texttype third = second;
  second.lead = row;  // the shared row is left to the copy
  EXPECT_EQ(third.lead->id, 7);
  EXPECT_EQ(second.lead->id, 8);
  second.lead = *second.lead;  // its own row assigned to itself
  EXPECT_EQ(second.lead->process, "Plasma");
}

TEST(ContourLead, RowsCompareByContents) {
  texttype a, b;
  EXPECT_TRUE(a.lead == b.lead);
  a.lead.edit().overcut = 1.0;
  EXPECT_FALSE(a.lead == b.lead);
  b.lead.edit().overcut = 1.0;
  EXPECT_TRUE(a.lead == b.lead);  // two rows, equal contents
  EXPECT_NE(&*a.lead, &*b.lead);
  leadtype row;
  row.overcut = 1.0;
  EXPECT_TRUE(a.lead == row);
  EXPECT_TRUE(*a.lead == row);
  a.lead.edit() = leadtype{};
  EXPECT_TRUE(a.lead == texttype{}.lead);
}
