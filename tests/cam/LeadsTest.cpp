// The lead table: its file record, load and save, the material and process lists, the group of
// a thickness and the lead row each contour receives.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cam/KestraneMain.h"
#include "model/KestraneTool.h"
#include "model/KestraneWindow.h"
#include "platform/Files.h"
#include "platform/Forms.h"

namespace kestrane {
namespace {

using platform::ReadAllBytes;

// A window of plain values and a folder of its own for the table file; every global the lead
// code writes is put back.
class LeadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::TempDir() + "kes-leads-" + std::to_string(getpid()) + "/";
    ASSERT_TRUE(platform::ForceDirectories(folder_));
    defaultpath = folder_;
    leadfilename = "test.led";
    minlead = maxlead = currentlead = 0;
  }
  void TearDown() override {
    clearleaddata();
    platform::DeleteFile(folder_ + "test.led");
    platform::Application->ResetTermination();
    defaultpath = saved_path_;
    leadfilename = saved_name_;
    minlead = saved_min_;
    maxlead = saved_max_;
    currentlead = saved_current_;
    thickness_process_valid = saved_valid_;
    imperial = saved_imperial_;
    precision = saved_precision_;
  }

  std::string path() const { return folder_ + "test.led"; }
  void writefile(const std::string& bytes) const { std::ofstream(path(), std::ios::binary) << bytes; }

  // Puts rows into the table as a load would.
  void table(const std::vector<leadtype>& rows) {
    std::string bytes;
    for (const leadtype& l : rows) {
      const leadrecord r = encodelead(l);
      bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    writefile(bytes);
    ASSERT_EQ(loadleaddata(), static_cast<int>(rows.size()));
  }

  // Chooses material, process and thickness in the window and finds the group.
  void choose(const std::string& material, const std::string& process, const std::string& thickness) {
    getallmaterialtypes();
    w_.set_item_index(WinCombo::Material, w_.items(WinCombo::Material).IndexOf(material));
    getallprocesstypes(material);
    w_.set_item_index(WinCombo::Process, w_.items(WinCombo::Process).IndexOf(process));
    w_.set_text(WinEdit::Thickness, thickness);
    getleadsminmax();
  }

  std::string folder_;
  LooseWindow w_;

 private:
  ScopedWindow on_{w_};
  std::string saved_path_ = defaultpath, saved_name_ = leadfilename;
  int saved_min_ = minlead, saved_max_ = maxlead, saved_current_ = currentlead;
  bool saved_valid_ = thickness_process_valid;
  double saved_imperial_ = imperial, saved_precision_ = precision;
};

leadtype row(const std::string& material, const std::string& process, double thickness, int path, double rad,
             int id) {
  leadtype l;
  l.id = id;
  l.material = material;
  l.process = process;
  l.thickness = thickness;
  l.path = path;
  l.rad = rad;
  l.defaultspeed = 1000 + id;
  l.speedpct = path == 4 ? 100 : 70;
  return l;
}

// A group: its outline row and hole classes with the given limits; ids count on from `id`.
std::vector<leadtype> group(const std::string& material, const std::string& process, double thickness,
                            std::vector<double> limits, int& id) {
  std::vector<leadtype> rows{row(material, process, thickness, 4, 0, id++)};
  for (double r : limits) rows.push_back(row(material, process, thickness, 3, r, id++));
  return rows;
}

std::vector<leadtype> join(std::vector<std::vector<leadtype>> groups) {
  std::vector<leadtype> all;
  for (auto& g : groups) all.insert(all.end(), g.begin(), g.end());
  return all;
}

// A record built byte by byte from the file layout, padding included.
struct rawrecord {
  std::string bytes = std::string(leadrecordsize, '\0');
  template <class T>
  void put(std::size_t offset, T v) {
    std::memcpy(&bytes[offset], &v, sizeof v);
  }
  void name(std::size_t offset, const std::string& s) {
    bytes[offset] = static_cast<char>(s.size());
    std::memcpy(&bytes[offset + 1], s.data(), s.size());
  }
  void fill(std::size_t offset, std::size_t count, char c) { bytes.replace(offset, count, count, c); }
};

// Every field at its own offset with a value of its own.
rawrecord layoutrecord() {
  rawrecord r;
  r.put<std::int32_t>(0, 17);
  r.put<std::int32_t>(4, 3);
  r.name(8, "Stainless");
  r.name(109, "Plasma 130A");
  r.put(216, 12.5);
  r.put(224, 20.0);
  r.put(232, 1800.0);
  r.put(240, 2.6);
  r.put<std::uint8_t>(248, 2);
  r.put<std::uint8_t>(249, 1);
  const double doubles[] = {8.1, 0.5, 90.25, 4.75, 2.5, 45.5, 30.125, 1.625, 75.0};
  for (int i = 0; i < 9; ++i) r.put(256 + 8 * i, doubles[i]);
  for (int i = 0; i < 5; ++i) r.put<std::uint8_t>(328 + i, i % 2 == 0 ? 1 : 0);
  const double more[] = {30.0, 12.0, 5.0, 0.7, 1.5, -2.0, 3.0, 4e10, -5.5};
  for (int i = 0; i < 9; ++i) r.put(336 + 8 * i, more[i]);
  for (int i = 0; i < 5; ++i) r.put<std::int32_t>(408 + 4 * i, -100 * (i + 1));
  for (int i = 0; i < 5; ++i) r.put<std::uint8_t>(428 + i, i % 2 == 1 ? 1 : 0);
  return r;
}

leadtype layoutlead() {
  leadtype l;
  l.id = 17;
  l.path = 3;
  l.material = "Stainless";
  l.process = "Plasma 130A";
  l.thickness = 12.5;
  l.rad = 20.0;
  l.defaultspeed = 1800.0;
  l.kerf = 2.6;
  l.litype = leadarcline;
  l.lotype = leadarc;
  l.lilinelen = 8.1;
  l.lilineang = 0.5;
  l.liarcang = 90.25;
  l.liarcradius = 4.75;
  l.lolinelen = 2.5;
  l.lolineang = 45.5;
  l.loarcang = 30.125;
  l.loarcradius = 1.625;
  l.speedpct = 75.0;
  l.thclock = true;
  l.noretract = false;
  l.snapept = true;
  l.snapmid = false;
  l.snapcenter = true;
  l.speed85radius = 30.0;
  l.speed65radius = 12.0;
  l.speed50radius = 5.0;
  l.piercetime = 0.7;
  l.overcut = 1.5;
  l.td2 = -2.0;
  l.td3 = 3.0;
  l.td4 = 4e10;
  l.td5 = -5.5;
  l.ti1 = -100;
  l.ti2 = -200;
  l.ti3 = -300;
  l.ti4 = -400;
  l.ti5 = -500;
  l.ignore = false;
  l.prepierce = true;
  l.centrummark = false;
  l.addprepierce = true;
  l.tb5 = false;
  return l;
}

TEST_F(LeadsTest, RecordLayoutMatchesTheFileFormat) {
  const leadrecord fresh = encodelead(layoutlead());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&fresh), sizeof fresh), layoutrecord().bytes);

  writefile(layoutrecord().bytes);
  ASSERT_EQ(loadleaddata(), 1);
  EXPECT_EQ(*leads[1], layoutlead());
  EXPECT_EQ(leads[2], nullptr);
}

// Padding, spare fields and the bytes past a name's length are carried from load to save.
TEST_F(LeadsTest, SaveAfterLoadIsByteIdentical) {
  rawrecord first = layoutrecord();
  for (auto [offset, count] : {std::pair{210, 6}, {250, 6}, {333, 3}, {433, 7}}) first.fill(offset, count, '\xAA');
  first.fill(8 + 1 + 9, 100 - 9, 'z');  // old text past the material's length
  first.put<std::uint8_t>(330, 7);      // a flag byte that is neither 0 nor 1
  rawrecord second = layoutrecord();
  second.put<std::uint8_t>(248, 9);  // a lead kind the program does not know
  const std::string original = first.bytes + second.bytes;
  writefile(original);
  ASSERT_EQ(loadleaddata(), 2);
  EXPECT_TRUE(leads[1]->snapept);
  EXPECT_EQ(leads[2]->litype, leadnone);

  ASSERT_TRUE(saveleaddata());
  EXPECT_EQ(ReadAllBytes(path()), original);

  // An edit changes its own bytes and nothing else.
  leads[1]->kerf = 3.25;
  leads[1]->process = "Oxy";
  ASSERT_TRUE(saveleaddata());
  rawrecord edited = first;
  edited.put(240, 3.25);
  edited.fill(109, 101, '\0');
  edited.name(109, "Oxy");
  EXPECT_EQ(ReadAllBytes(path()), edited.bytes + second.bytes);
}

TEST_F(LeadsTest, NamesAreCutTo100Characters) {
  leadtype l = layoutlead();
  l.material = std::string(130, 'm');
  const leadrecord r = encodelead(l);
  EXPECT_EQ(r.material[0], 100);
  EXPECT_EQ(decodelead(r).material, std::string(100, 'm'));

  rawrecord bad = layoutrecord();
  bad.put<std::uint8_t>(8, 250);  // a length byte beyond the field
  leadrecord read{};
  std::memcpy(&read, bad.bytes.data(), leadrecordsize);
  EXPECT_EQ(decodelead(read).material.size(), 100u);
}

// An empty or truncated table must not crash: the whole records are loaded and counted, so the
// start-up check can report a table without rows (issue 7).
TEST_F(LeadsTest, LoadCountsTheWholeRecords) {
  struct Case {
    const char* caption;
    std::size_t bytes;
    int records;
  };
  const Case cases[] = {
      {"empty file", 0, 0},
      {"less than one record", 439, 0},
      {"one record", 440, 1},
      {"two records and a piece", 2 * 440 + 100, 2},
  };
  const std::string whole = layoutrecord().bytes + layoutrecord().bytes + layoutrecord().bytes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    writefile(whole.substr(0, c.bytes));
    EXPECT_EQ(loadleaddata(), c.records);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(leads[i] != nullptr, i <= c.records);
    EXPECT_FALSE(platform::Application->Terminated());
  }
}

TEST_F(LeadsTest, MissingFileAsksToTerminateAndEmptiesTheTable) {
  table({layoutlead()});
  leadfilename = "missing.led";
  EXPECT_EQ(loadleaddata(), 0);
  EXPECT_EQ(leads[1], nullptr);
  EXPECT_TRUE(platform::Application->Terminated());
}

TEST_F(LeadsTest, MoreThan3000RecordsIsAnError) {
  std::string bytes;
  for (int i = 0; i < maxleads + 1; ++i) bytes += layoutrecord().bytes;
  writefile(bytes);
  try {
    loadleaddata();
    FAIL() << "no error";
  } catch (const ELeadTableError& e) {
    EXPECT_EQ(e.Message(), "The lead table " + path() + " holds more than 3000 rows");
  }
  EXPECT_EQ(leads[1], nullptr);

  writefile(bytes.substr(0, maxleads * leadrecordsize));
  EXPECT_EQ(loadleaddata(), maxleads);
}

// A table that failed to load must not be written over the file.
TEST_F(LeadsTest, EmptyTableIsNotSaved) {
  writefile("kept");
  clearleaddata();
  EXPECT_FALSE(saveleaddata());
  EXPECT_EQ(ReadAllBytes(path()), "kept");
}

TEST_F(LeadsTest, RowsAddedInMemoryAreSavedFromZeroPadding) {
  // A longer table loaded before leaves nothing of its records behind.
  rawrecord padded = layoutrecord();
  padded.fill(210, 6, '\xAA');
  writefile(padded.bytes + padded.bytes + padded.bytes);
  ASSERT_EQ(loadleaddata(), 3);
  table({layoutlead()});
  leads[2] = new leadtype(layoutlead());
  ASSERT_TRUE(saveleaddata());
  EXPECT_EQ(ReadAllBytes(path()), layoutrecord().bytes + layoutrecord().bytes);
}

TEST_F(LeadsTest, MaterialAndProcessListsKeepFirstAppearance) {
  int id = 1;
  table(join({group("Steel", "Plasma", 10, {}, id), group("Alu", "Plasma", 10, {}, id),
              group("steel", "Oxy", 10, {}, id), group("Steel", "Oxy", 10, {}, id),
              group("Steel", "Plasma", 12, {}, id), group("Steel", "Laser", 12, {}, id)}));
  getallmaterialtypes();
  EXPECT_EQ(w_.items(WinCombo::Material).Items(), (std::vector<std::string>{"Steel", "Alu", "steel"}));
  EXPECT_EQ(w_.item_index(WinCombo::Material), 0);
  getallprocesstypes("Steel");
  EXPECT_EQ(w_.items(WinCombo::Process).Items(), (std::vector<std::string>{"Plasma", "Oxy", "Laser"}));
  EXPECT_EQ(w_.item_index(WinCombo::Process), 0);
  getallprocesstypes("Copper");
  EXPECT_EQ(w_.items(WinCombo::Process).Count(), 0);
}

TEST_F(LeadsTest, ThicknessPicksTheNearestGroup) {
  int id = 1;
  table(join({group("Steel", "Plasma", 4, {10, 20}, id), group("Steel", "Plasma", 6, {10, 20}, id),
              group("Steel", "Plasma", 10, {10, 20, 50}, id), group("Steel", "Oxy", 20, {}, id)}));
  struct Case {
    const char* caption;
    std::string thickness;
    bool valid;
    int minlead, maxlead;
  };
  const Case cases[] = {
      {"10.4 lies within 0.5 of 10", "10.4", true, 7, 10},
      {"10.6 lies beyond", "10.6", false, 7, 10},
      {"3.5 picks 4", "3.5", true, 1, 3},
      {"a tie at 5 picks the thinner", "5.0", true, 1, 3},
      {"comma decimal", "6,2", true, 4, 6},
      {"3.4 lies below", "3.4", false, 4, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    choose("Steel", "Plasma", c.thickness);
    EXPECT_EQ(thickness_process_valid, c.valid);
    EXPECT_EQ(minlead, c.minlead);
    EXPECT_EQ(maxlead, c.maxlead);
    EXPECT_EQ(currentlead, c.minlead);
    const LooseWindow::Combo& look = w_.combos[static_cast<std::size_t>(WinCombo::Process)];
    EXPECT_EQ(look.color, c.valid ? platform::clBlack : platform::clRed);
    EXPECT_EQ(look.style, c.valid ? platform::TFontStyles::None : platform::fsBold);
  }
  choose("Steel", "Oxy", "20");
  EXPECT_EQ(minlead, 11);
  EXPECT_EQ(maxlead, 11);
}

TEST_F(LeadsTest, NoGroupForTheChoiceKeepsTheBounds) {
  int id = 1;
  table(group("Steel", "Plasma", 10, {10}, id));
  choose("Steel", "Plasma", "10");
  w_.set_item_index(WinCombo::Process, -1);
  getleadsminmax();
  EXPECT_FALSE(thickness_process_valid);
  EXPECT_EQ(minlead, 1);
  EXPECT_EQ(maxlead, 2);
}

// A group directly followed by another material's group of the same process and thickness
// must end at its own last row (issue 7); rows of another material between the chosen
// material's rows are never picked.
TEST_F(LeadsTest, GroupStaysWithinTheMaterial) {
  int id = 1;
  table(join({group("Steel", "Plasma", 10, {10, 20}, id), group("Stainless", "Plasma", 10, {10, 20}, id),
              group("Steel", "Plasma", 12, {10}, id)}));
  choose("Steel", "Plasma", "10");
  EXPECT_EQ(minlead, 1);
  EXPECT_EQ(maxlead, 3);
  choose("Stainless", "Plasma", "10");
  EXPECT_EQ(minlead, 4);
  EXPECT_EQ(maxlead, 6);
  choose("Steel", "Plasma", "11.5");
  EXPECT_EQ(minlead, 7);
  EXPECT_EQ(maxlead, 8);
}

// A one-element ring: the contour's first (and only) element.
struct contour {
  chaintype node;
  texttype t;
  explicit contour(int ctype, double radius = 0.0, double minwidth = 0.0) {
    node.next = node.prev = &node;
    node.data.radius = radius;
    node.data.dir = radius != 0.0 ? CW : NODIR;
    t.data.chain = &node;
    t.ctype = ctype;
    t.minwidth = minwidth;
  }
};

// A thickness inside the table's range but farther than the search distance from every row
// left the group at 0 (or at a stale group of another choice) and indexed the table with it
// (issue 13): no row near means no group, a status text and nothing indexed.
TEST_F(LeadsTest, NoRowNearTheThicknessGivesNoGroup) {
  int id = 1;
  table(join({group("Steel", "Plasma", 0, {10}, id), group("Steel", "Plasma", 3e7, {10}, id),
              group("Steel", "Oxy", 10, {10}, id)}));
  choose("Steel", "Oxy", "10");
  ASSERT_EQ(minlead, 5);
  choose("Steel", "Plasma", "10000000");
  EXPECT_FALSE(thickness_process_valid);
  EXPECT_EQ(minlead, 0);
  EXPECT_EQ(maxlead, 0);
  EXPECT_EQ(currentlead, 0);
  EXPECT_EQ(window().caption(WinLabel::Status), "No lead data for Steel, Plasma near thickness 10000000");
  EXPECT_EQ(w_.combos[static_cast<std::size_t>(WinCombo::Process)].color, platform::clRed);
  contour hole(ptinside, 4);
  hole.t.lead.edit().id = -1;
  setleadsdata(&hole.t);
  EXPECT_EQ(hole.t.lead->id, -1);
  // A thickness with a row near clears the status again.
  choose("Steel", "Plasma", "0.2");
  EXPECT_TRUE(thickness_process_valid);
  EXPECT_EQ(minlead, 1);
  EXPECT_EQ(window().caption(WinLabel::Status), "");
}

TEST_F(LeadsTest, HolesTakeTheClassOfTheirDiameter) {
  int id = 1;
  table(group("Steel", "Plasma", 10, {10, 20, 50}, id));
  choose("Steel", "Plasma", "10");
  ASSERT_EQ(minlead, 1);
  ASSERT_EQ(maxlead, 4);
  struct Case {
    const char* caption;
    contour c;
    int id;
  };
  Case cases[] = {
      {"round, diameter 5", contour(ptinside, 2.5), 2},
      {"round, diameter 10", contour(ptinside, 5), 3},
      {"round, diameter 19.9", contour(ptinside, 9.95), 3},
      {"round, diameter 20", contour(ptinside, 10), 4},
      {"round, diameter 80", contour(ptinside, 40), 4},
      {"a line first: its width 12", contour(ptinside, 0, 12), 3},
      {"no size takes the last class", contour(ptinside, 0, 0), 4},
      {"outline", contour(ptoutside, 40), 1},
      {"closed, not classified", contour(ptclosed, 0, 3), 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.caption);
    setleadsdata(&c.c.t);
    EXPECT_EQ(c.c.t.lead->id, c.id);
  }
}

// A two-element ring: the given first element, then a second one.
struct ring2 {
  chaintype first, second;
  texttype t;
  ring2(const chaindata& a, const chaindata& b, double minwidth) {
    first.data = a;
    second.data = b;
    first.next = first.prev = &second;
    second.next = second.prev = &first;
    t.data.chain = &first;
    t.ctype = ptinside;
    t.minwidth = minwidth;
  }
};

chaindata linedata(double x1, double y1, double x2, double y2) {
  chaindata d;
  d.xbeg = x1;
  d.ybeg = y1;
  d.xend = x2;
  d.yend = y2;
  return d;
}

chaindata arcdata(double xc, double yc, double radius) {
  chaindata d;
  d.dir = CCW;
  d.xc = xc;
  d.yc = yc;
  d.radius = radius;
  return d;
}

// A hole is classed by its whole ring, never by the element that happens to come first: a
// rectangular hole whose ring starts at a corner arc of radius 2 was classed as a hole of
// diameter 4 (its leads cut to nothing), and classed again by its width once the lead-in point
// made a side its first element, with another overcut.
TEST_F(LeadsTest, HolesAreClassedByTheirWholeRing) {
  int id = 1;
  table(group("Steel", "Plasma", 10, {5, 12, 30}, id));
  choose("Steel", "Plasma", "10");
  leads[4]->liarcradius = 3.6;
  leads[4]->lilinelen = 5.5;
  struct Case {
    const char* caption;
    chaindata a, b;
    double minwidth;
    int id;
  };
  const Case cases[] = {
      {"corner arc first, width 34", arcdata(0, 0, 2), linedata(0, 2, 0, 30), 34, 4},
      {"side first, width 34", linedata(0, 2, 0, 30), arcdata(0, 0, 2), 34, 4},
      {"two halves of one circle of radius 6.5", arcdata(0, 0, 6.5), arcdata(0, 0, 6.5), 12.9, 4},
      {"two halves of one circle of radius 5.6", arcdata(0, 0, 5.6), arcdata(0, 0, 5.6), 11.1, 3},
      {"arcs of two circles: a slot 8 wide", arcdata(0, 0, 4), arcdata(0, 20, 4), 8, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    ring2 hole(c.a, c.b, c.minwidth);
    setleadsdata(&hole.t);
    EXPECT_EQ(hole.t.lead->id, c.id);
    if (c.id == 4) {
      // The lead fits the hole as a whole: nothing is taken off it.
      EXPECT_DOUBLE_EQ(hole.t.lead->lilinelen, 5.5);
      EXPECT_DOUBLE_EQ(hole.t.lead->liarcradius, 3.6);
    }
  }
}

TEST_F(LeadsTest, GroupWithoutHoleClassesGivesHolesItsOutlineRow) {
  int id = 1;
  table(join({group("Steel", "Plasma", 10, {}, id), group("Steel", "Plasma", 12, {10}, id)}));
  choose("Steel", "Plasma", "10");
  contour hole(ptinside, 2.5);
  setleadsdata(&hole.t);
  EXPECT_EQ(hole.t.lead->id, 1);
}

TEST_F(LeadsTest, OpenPathsTakeTheLastClass) {
  int id = 1;
  table(group("Steel", "Plasma", 10, {10, 20, 50}, id));
  leads[4]->kerf = 2;
  leads[4]->speedpct = 60;
  choose("Steel", "Plasma", "10");
  texttype part;
  contour inside(ptopen);
  inside.t.parent = &part;
  setleadsdata(&inside.t);
  EXPECT_EQ(inside.t.lead->id, 4);
  EXPECT_EQ(inside.t.lead->path, 3);
  EXPECT_EQ(inside.t.lead->speedpct, 100);
  EXPECT_EQ(inside.t.lead->kerf, 0);

  contour outside(ptopen);
  setleadsdata(&outside.t);
  EXPECT_EQ(outside.t.lead->id, 4);
  EXPECT_EQ(outside.t.lead->path, 4);
  EXPECT_EQ(outside.t.lead->defaultspeed, leads[1]->defaultspeed);
  EXPECT_EQ(outside.t.lead->kerf, 0);
}

TEST_F(LeadsTest, NothingHappensBeforeAGroupWasFound) {
  int id = 1;
  table(group("Steel", "Plasma", 10, {10}, id));
  contour hole(ptinside, 2.5);
  hole.t.lead.edit().id = 99;
  setleadsdata(&hole.t);
  EXPECT_EQ(hole.t.lead->id, 99);
  setleadsdata(nullptr);
}

TEST_F(LeadsTest, SetallleadsdataLeavesThePlateAndEmptyContours) {
  int id = 1;
  table(group("Steel", "Plasma", 10, {10}, id));
  choose("Steel", "Plasma", "10");
  contour part(ptoutside, 40), sheet(ptoutside, 0, 1000), empty(ptoutside);
  sheet.t.process = plate;
  empty.t.data.chain = nullptr;
  part.t.next = &sheet.t;
  sheet.t.next = &empty.t;
  texthead = &part.t;
  setallleadsdata();
  texthead = nullptr;
  EXPECT_EQ(part.t.lead->id, 1);
  EXPECT_EQ(sheet.t.lead->id, 0);
  EXPECT_EQ(empty.t.lead->id, 0);
}

TEST_F(LeadsTest, VerifyleadinFitsTheLeadIntoTheHole) {
  minlead = 1;
  struct Case {
    const char* caption;
    double radius, minwidth, liarcradius, expected;
  };
  const Case cases[] = {
      {"radius 3: arc 5 becomes 1", 3, 0, 5, 1},
      {"radius 1.5: -0.5, then 0.5", 1.5, 0, 5, 0.5},
      {"radius 0.8: then 0.3", 0.8, 0, 5, 0.3},
      {"radius 0.3: then the radius", 0.3, 0, 5, 0.3},
      {"a small arc stays", 10, 0, 4, 4},
      {"a line first: half the width", 0, 12, 5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    contour hole(ptinside, c.radius, c.minwidth);
    hole.t.lead.edit().liarcradius = c.liarcradius;
    hole.t.lead.edit().loarcradius = c.liarcradius;
    verifyleadin(&hole.t);
    EXPECT_NEAR(hole.t.lead->liarcradius, c.expected, 1e-12);
    EXPECT_NEAR(hole.t.lead->loarcradius, c.expected, 1e-12);
  }

  contour hole(ptinside, 3);
  hole.t.lead.edit().lilinelen = 5;
  hole.t.lead.edit().lolinelen = -1;
  verifyleadin(&hole.t);
  EXPECT_EQ(hole.t.lead->lilinelen, 3);
  EXPECT_EQ(hole.t.lead->lolinelen, 0);

  contour outline(ptoutside, 3);
  outline.t.lead.edit().liarcradius = 5;
  verifyleadin(&outline.t);
  EXPECT_EQ(outline.t.lead->liarcradius, 5);
}

TEST_F(LeadsTest, RoundHoleEnteredFromItsCentre) {
  minlead = 1;
  contour hole(ptinside, 8);
  hole.node.data.xc = 50;
  hole.node.data.yc = 50;
  hole.t.data.centroidx = 50;
  hole.t.data.centroidy = 50;
  hole.t.data.xli = 58;
  hole.t.data.yli = 50;
  hole.t.lead.edit().litype = leadarc;
  hole.t.lead.edit().snapcenter = true;
  hole.t.lead.edit().liarcradius = 3;
  hole.t.lead.edit().liarcang = 90;
  verifyleadin(&hole.t);
  EXPECT_DOUBLE_EQ(hole.t.lead->liarcradius, 4);
  EXPECT_DOUBLE_EQ(hole.t.lead->liarcang, 180);

  // A lead-in point nearer the centre than the radius halves that distance.
  hole.t.data.xli = 56;
  verifyleadin(&hole.t);
  EXPECT_DOUBLE_EQ(hole.t.lead->liarcradius, 3);
}

// The table shipped beside the program, built from its readable source at build time.
TEST_F(LeadsTest, ShippedTableHasFullGroups) {
  defaultpath = platform::ProgramFolder();
  leadfilename = "kestrane.led";
  ASSERT_TRUE(platform::FileExists(defaultpath + leadfilename)) << "the support files are installed by the build";
  const int count = loadleaddata();
  ASSERT_GT(count, 0);
  // The build tool and the program write the same bytes.
  const std::string built = ReadAllBytes(defaultpath + leadfilename);
  defaultpath = folder_;
  leadfilename = "test.led";
  ASSERT_TRUE(saveleaddata());
  EXPECT_EQ(ReadAllBytes(path()), built);

  getallmaterialtypes();
  EXPECT_EQ(w_.items(WinCombo::Material).Items(), (std::vector<std::string>{"Steel", "Stainless", "Aluminium"}));

  platform::TStringList tec;
  tec.LoadFromFile(platform::ProgramFolder() + "kestrane.csv");
  std::set<std::string> tecrows;
  for (int i = 2; i < tec.Count(); ++i) {
    const std::string& line = tec.Get(i);
    const auto a = line.find(';'), b = line.find(';', a + 1), c = line.find(';', b + 1);
    tecrows.insert(line.substr(0, b) + ";" + std::to_string(strtodouble(line.substr(b + 1, c - b - 1))));
  }

  int groups = 0;
  for (int i = 1; i <= count;) {
    const leadtype& first = *leads[i];
    SCOPED_TRACE(first.material + " " + first.process + " " + std::to_string(first.thickness));
    getallmaterialtypes();
    choose(first.material, first.process, std::to_string(first.thickness));
    ASSERT_TRUE(thickness_process_valid);
    ASSERT_EQ(minlead, i);
    EXPECT_EQ(maxlead, i + 3);  // the outline row and three hole classes
    EXPECT_EQ(first.path, 4);
    EXPECT_GT(first.defaultspeed, 0);
    EXPECT_EQ(first.speedpct, 100);
    EXPECT_GT(first.kerf, 0);
    for (int j = i + 1; j <= maxlead; ++j) {
      EXPECT_EQ(leads[j]->path, 3);
      EXPECT_GT(leads[j]->speedpct, 0);
      if (j > i + 1) {
        EXPECT_LT(leads[j - 1]->rad, leads[j]->rad);
      }
    }
    EXPECT_EQ(first.speed50radius, leads[i + 1]->rad);
    EXPECT_EQ(first.speed65radius, leads[i + 2]->rad);
    EXPECT_EQ(first.speed85radius, leads[i + 3]->rad);
    EXPECT_TRUE(tecrows.count(first.material + ";" + first.process + ";" + std::to_string(first.thickness)))
        << "no technology row";
    if (i > 1 && leads[i - 1]->material == first.material && leads[i - 1]->process == first.process) {
      EXPECT_LT(leads[i - 1]->thickness, first.thickness);
    }
    ++groups;
    i = maxlead + 1;
  }
  EXPECT_EQ(groups * 4, count);
  for (const auto& [material, process] : {std::pair{"Steel", "Plasma 130A"}, {"Steel", "Oxyfuel"},
                                          {"Stainless", "Plasma 130A"}, {"Aluminium", "Plasma 130A"}}) {
    SCOPED_TRACE(std::string(material) + " " + process);
    choose(material, process, "10");
    EXPECT_TRUE(thickness_process_valid);
    EXPECT_EQ(leads[minlead]->thickness, 10);
  }
}

// The build tool turns the readable table into the binary one and stops on a source whose rows
// the group search could not use: a group holds one outline row, and the groups of a material
// and process follow each other with rising thickness (their first and last rows give the
// range of valid thicknesses).
TEST_F(LeadsTest, TableToolRefusesRowsTheGroupSearchCannotUse) {
  const std::string tool = platform::ProgramFolder() + "make_lead_table";
  ASSERT_TRUE(platform::FileExists(tool)) << "the tool is built with the support files";
  struct Case {
    const char* caption;
    std::vector<std::string> rows;  // material;process;thickness;path;rad
    bool accepted;
  };
  const Case cases[] = {
      {"groups in order", {"Steel;P;4;4;0", "Steel;P;4;3;10", "Steel;P;6;4;0", "Steel;O;6;4;0", "Alu;P;4;4;0"}, true},
      {"a second outline row in a group", {"Steel;P;4;4;0", "Steel;P;4;3;10", "Steel;P;4;4;0"}, false},
      {"two outline rows of one group", {"Steel;P;4;4;0", "Steel;P;4;4;0", "Steel;P;4;3;10"}, false},
      {"falling thickness", {"Steel;P;6;4;0", "Steel;P;6;3;10", "Steel;P;4;4;0"}, false},
      {"a process taken up again", {"Steel;P;4;4;0", "Steel;O;6;4;0", "Steel;P;6;4;0"}, false},
      {"a material taken up again", {"Steel;P;4;4;0", "Alu;P;4;4;0", "Steel;P;6;4;0"}, false},
  };
  const std::string source = folder_ + "table.led.csv";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    std::string text = "material;process;thickness;path;rad\n";
    for (const std::string& r : c.rows) text += r + "\n";
    std::ofstream(source, std::ios::binary) << text;
    platform::DeleteFile(path());
    const int status = std::system(("'" + tool + "' '" + source + "' '" + path() + "' 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) == 0, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(loadleaddata(), static_cast<int>(c.rows.size()));
    }
  }
  platform::DeleteFile(source);
}

}  // namespace
}  // namespace kestrane
