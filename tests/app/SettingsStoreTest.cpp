// The settings store: a first run's defaults, the round trip of every value through the settings
// file, damaged files, a failed save and the support-file checks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/Kestrane.h"
#include "app/KestraneForm.h"
#include "app/KestraneKeyCommands.h"
#include "cam/KestraneMain_Leads.h"
#include "cam/KestraneMain_Tec.h"
#include "model/KestraneTool.h"
#include "model/KestraneVar.h"
#include "platform/Dialogs.h"
#include "platform/Env.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/Settings.h"
#include "platform/TestDriver.h"

namespace kestrane {
namespace {

using namespace platform;
namespace fs = std::filesystem;

// A program folder with the support files and a settings home ($XDG_CONFIG_HOME) of each test's
// own; `start` creates the main window as a run of the program does.
class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("kestrane-settings-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "program");
    installsupport(folder_ / "program");
    OverrideProgramFolder((folder_ / "program").string());
    const char* before = std::getenv("XDG_CONFIG_HOME");
    hadxdg_ = before != nullptr;
    if (hadxdg_) xdg_ = before;
    setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    initialization();
  }

  void TearDown() override {
    stop();
    if (hadxdg_)
      setenv("XDG_CONFIG_HOME", xdg_.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    Application->ResetTermination();
    SetWriteHook(nullptr);
    ResetEnv();
    clearleaddata();
    fs::remove_all(folder_);
  }

  void start() {
    stop();
    Application->CreateForm(form1);
  }
  void stop() {
    dispose_all();  // the plate each window creation makes
    delete form1;
    form1 = nullptr;
    Application->MainForm = nullptr;
  }

  std::string program() const { return (folder_ / "program").string(); }
  fs::path inifile() const { return folder_ / "config" / "Kestrane" / "Kestrane.ini"; }
  std::string initext() const {
    std::ifstream in(inifile(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void store(const std::string& name, const std::string& value) {
    TRegIniFile("Software\\Kestrane").WriteString("Config", name, value);
  }

  fs::path folder_;
  bool hadxdg_ = false;
  std::string xdg_;
};

TEST_F(SettingsStore, FirstRunGivesTheDefaultsAndMakesTheOutputFolders) {
  start();
  EXPECT_FALSE(Application->Terminated());
  EXPECT_EQ(form1->EditInputPath->Text(), program());
  EXPECT_EQ(form1->EditOutputPath->Text(), program() + "/CNC");
  EXPECT_EQ(form1->EditRemanentPath->Text(), program() + "/PLATE");
  EXPECT_TRUE(fs::is_directory(folder_ / "program" / "CNC"));
  EXPECT_TRUE(fs::is_directory(folder_ / "program" / "PLATE"));
  EXPECT_EQ(plateorigin, 1);
  EXPECT_EQ(ileadpos, 90);
  EXPECT_EQ(oleadpos, 315);
  EXPECT_EQ(cutdirection, 0);
  EXPECT_EQ(form1->Thickness->Text(), "10.0");
  const int colors[] = {0, 16711680, 16776960, 11190271, 65280, 189, mpbgcolor, mpbgcolor, mpbgcolor, mpbgcolor,
                        16513, 3434496, 4548712};
  for (int i = 1; i <= processslots; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(processcolor[i], colors[i - 1]);
    EXPECT_EQ(processlayer[i], "STANDARD");
  }

  struct check {
    TCheckBox* box;
    bool on;
  };
  const Tform1& f = *form1;
  for (const check& c : {check{f.Ignorelayer, true}, check{f.Showlistcb, true}, check{f.ShowPartNameCB, true},
                         check{f.Load2DXFCB, true}, check{f.CopyXplusCB, true}, check{f.CopyYplusCB, true},
                         check{f.UseDynSpeed, false}, check{f.Showtraverse, false}, check{f.Showstat, false},
                         check{f.Returntoref, false}, check{f.UseReduceCB, false}, check{f.DomarkingfirstCb, false},
                         check{f.ShowPartNumberCB, false}, check{f.ShowBumpBorderCB, false},
                         check{f.AskCncNameCB, false}, check{f.KerfCleanupCB, false},
                         check{f.SavePlateSkeletonCB, false}, check{f.RemoveDuplicates, false},
                         check{f.LoadAsPlateCB, false}}) {
    SCOPED_TRACE(c.box->Name());
    EXPECT_EQ(c.box->Checked(), c.on);
  }
  struct edit {
    TEdit* box;
    const char* text;
  };
  for (const edit& e : {edit{f.Editprecision, "0.1"}, edit{f.Editstrip, "100"}, edit{f.EditPartDist, "10"},
                        edit{f.EditMaxspeed, "10000"}, edit{f.EditPlasmaUD, "5.0"}, edit{f.EditGasUD, "10.0"},
                        edit{f.EditMark1UD, "5.0"}, edit{f.EditMark2UD, "5.0"}, edit{f.EditPlasmaInitTime, "10.0"},
                        edit{f.EditGasInitTime, "10.0"}, edit{f.EditMark1InitTime, "10.0"},
                        edit{f.EditMark2InitTime, "10.0"}, edit{f.MaxLineAngEdit, "5"}, edit{f.MaxLineLenEdit, "1"},
                        edit{f.FitPrecisionEdit, "0.1"}, edit{f.MinArcDistEdit, "1"}, edit{f.MinBulgeEdit, "0.5"}}) {
    SCOPED_TRACE(e.box->Name());
    EXPECT_EQ(e.box->Text(), e.text);
  }
  EXPECT_EQ(lastusedpath, "");
  EXPECT_EQ(defaultpath, program() + "/");

  // The support files are loaded: hints, post, lead table, the lists filled and the first chosen.
  EXPECT_GT(form1->Hintfile->Lines.Count(), 0);
  EXPECT_EQ(leadfilename, "kestrane.led");
  EXPECT_NE(leads[1], nullptr);
  EXPECT_GT(form1->Material->Items.Count(), 0);
  EXPECT_EQ(form1->Material->ItemIndex(), 0);
  EXPECT_EQ(form1->Process->ItemIndex(), 0);
  // The bump distance is in force from the start (issue 32: only a change of its edit set it).
  EXPECT_EQ(partdist, 10.0);
  // Reading writes nothing.
  EXPECT_FALSE(fs::exists(inifile()));
}

TEST_F(SettingsStore, EveryValueRoundTripsThroughTheSettingsFile) {
  start();
  Tform1& f = *form1;
  f.EditInputPath->Text = "/in put";
  f.EditOutputPath->Text = (folder_ / "out").string();
  f.EditRemanentPath->Text = (folder_ / "rem").string();
  plateorigin = 9;
  ileadpos = 45;
  oleadpos = 180;
  f.Thickness->Text = "12,5";
  cutdirection = 8;
  for (int i = 1; i <= processslots; ++i) {
    processcolor[i] = 1000 + i;
    processlayer[i] = "Layer = " + std::to_string(i);
  }
  TCheckBox* const checks[] = {f.UseDynSpeed,      f.Showtraverse,        f.Showstat,         f.Returntoref,
                               f.Ignorelayer,      f.UseReduceCB,         f.DomarkingfirstCb, f.ShowPartNumberCB,
                               f.ShowBumpBorderCB, f.Showlistcb,          f.ShowPartNameCB,   f.AskCncNameCB,
                               f.KerfCleanupCB,    f.Load2DXFCB,          f.SavePlateSkeletonCB, f.RemoveDuplicates,
                               f.CopyXplusCB,      f.CopyYplusCB,         f.LoadAsPlateCB};
  for (TCheckBox* c : checks) c->Checked = !c->Checked();
  TEdit* const edits[] = {f.Editprecision,      f.Editstrip,         f.EditPartDist,      f.EditMaxspeed,
                          f.EditPlasmaUD,       f.EditGasUD,         f.EditMark1UD,       f.EditMark2UD,
                          f.EditPlasmaInitTime, f.EditGasInitTime,   f.EditMark1InitTime, f.EditMark2InitTime,
                          f.MaxLineAngEdit,     f.MaxLineLenEdit,    f.FitPrecisionEdit,  f.MinArcDistEdit,
                          f.MinBulgeEdit};
  int n = 0;
  for (TEdit* e : edits) e->Text = "  " + std::to_string(++n) + ".25 x ";  // stored as typed
  lastusedpath = "/last/used";
  const int materials = f.Material->Items.Count();
  ASSERT_GT(materials, 1) << "the installed lead table holds several materials";
  f.Material->ItemIndex = materials - 1;
  getallprocesstypes(f.Material->Items.Get(materials - 1));
  f.Process->ItemIndex = f.Process->Items.Count() - 1;
  const int process = f.Process->ItemIndex();

  savedata();
  EXPECT_TRUE(fs::exists(inifile()));

  // The next run, with every global disturbed first.
  std::vector<bool> checked;
  for (TCheckBox* c : checks) checked.push_back(c->Checked());
  plateorigin = ileadpos = oleadpos = cutdirection = 0;
  for (int i = 1; i <= processslots; ++i) processcolor[i] = 0, processlayer[i].clear();
  lastusedpath.clear();
  start();
  Tform1& g = *form1;
  EXPECT_EQ(g.EditInputPath->Text(), "/in put");
  EXPECT_EQ(g.EditOutputPath->Text(), (folder_ / "out").string());
  EXPECT_TRUE(fs::is_directory(folder_ / "out"));
  EXPECT_TRUE(fs::is_directory(folder_ / "rem"));
  EXPECT_EQ(plateorigin, 9);
  EXPECT_EQ(ileadpos, 45);
  EXPECT_EQ(oleadpos, 180);
  EXPECT_EQ(g.Thickness->Text(), "12,5");
  EXPECT_EQ(cutdirection, 8);
  for (int i = 1; i <= processslots; ++i) {
    EXPECT_EQ(processcolor[i], 1000 + i);
    EXPECT_EQ(processlayer[i], "Layer = " + std::to_string(i));
  }
  TCheckBox* const again[] = {g.UseDynSpeed,      g.Showtraverse,     g.Showstat,         g.Returntoref,
                              g.Ignorelayer,      g.UseReduceCB,      g.DomarkingfirstCb, g.ShowPartNumberCB,
                              g.ShowBumpBorderCB, g.Showlistcb,       g.ShowPartNameCB,   g.AskCncNameCB,
                              g.KerfCleanupCB,    g.Load2DXFCB,       g.SavePlateSkeletonCB, g.RemoveDuplicates,
                              g.CopyXplusCB,      g.CopyYplusCB,      g.LoadAsPlateCB};
  for (std::size_t i = 0; i < checked.size(); ++i) {
    SCOPED_TRACE(again[i]->Name());
    EXPECT_EQ(again[i]->Checked(), checked[i]);
  }
  TEdit* const edits2[] = {g.Editprecision,      g.Editstrip,       g.EditPartDist,      g.EditMaxspeed,
                           g.EditPlasmaUD,       g.EditGasUD,       g.EditMark1UD,       g.EditMark2UD,
                           g.EditPlasmaInitTime, g.EditGasInitTime, g.EditMark1InitTime, g.EditMark2InitTime,
                           g.MaxLineAngEdit,     g.MaxLineLenEdit,  g.FitPrecisionEdit,  g.MinArcDistEdit,
                           g.MinBulgeEdit};
  n = 0;
  for (TEdit* e : edits2) EXPECT_EQ(e->Text(), "  " + std::to_string(++n) + ".25 x ");
  EXPECT_EQ(lastusedpath, "/last/used");
  EXPECT_EQ(g.Material->ItemIndex(), materials - 1);
  EXPECT_EQ(g.Process->ItemIndex(), process);

  // Saving what was read changes nothing in the file.
  const std::string text = initext();
  savedata();
  EXPECT_EQ(initext(), text);
}

// A damaged file: what reads is taken, the rest is its default, and the start goes on
// (issue 32). A stored index outside a list selects its first entry.
TEST_F(SettingsStore, JunkMissingAndWrongTypedValuesTakeTheirDefaults) {
  store("Origin", "abc");
  store("Inside lead pos", "");
  store("Color2", "1.5");
  store("Color3", "255");
  store("Show list", "0");
  store("Show traverse", "2");
  store("Use Reduce", "yes");
  store("Layer4", std::string(150, 'L'));
  store("Material", "99");
  store("Process", "-5");
  store("Bump distance", "junk");
  start();
  EXPECT_FALSE(Application->Terminated());
  EXPECT_EQ(plateorigin, 1);
  EXPECT_EQ(ileadpos, 90);
  EXPECT_EQ(processcolor[2], 16711680);
  EXPECT_EQ(processcolor[3], 255);
  EXPECT_FALSE(form1->Showlistcb->Checked());
  EXPECT_TRUE(form1->Showtraverse->Checked());
  EXPECT_FALSE(form1->UseReduceCB->Checked());
  EXPECT_EQ(processlayer[4], std::string(100, 'L'));
  EXPECT_EQ(form1->Material->ItemIndex(), 0);
  EXPECT_EQ(form1->Process->ItemIndex(), 0);
  // The bump distance that is no number falls back to its default.
  EXPECT_EQ(form1->EditPartDist->Text(), "junk");
  EXPECT_EQ(partdist, 10.0);

  // A check box stored as 2 is written back as 1.
  savedata();
  EXPECT_EQ(TRegIniFile("Software\\Kestrane").ReadString("Config", "Show traverse", ""), "1");
}

TEST_F(SettingsStore, StoredBumpDistanceIsInForceFromTheStart) {
  store("Bump distance", " 7,5 ");
  start();
  EXPECT_EQ(partdist, 7.5);
}

// Output and remnant folders that cannot be made at start-up are told once, each with the
// system's reason; folders that can be made are made without a word.
TEST_F(SettingsStore, FoldersThatCannotBeMadeAreToldOnceAtStartUp) {
  std::ofstream(folder_ / "afile") << "x";
  const std::string cnc = (folder_ / "afile" / "CNC").string();
  const std::string plates = (folder_ / "ro" / "PLATE").string();
  fs::create_directories(folder_ / "ro");
  store("Output path", cnc);
  store("Remanent path", plates);
  // The remnant folder's place is read-only; the tests may run as root, whom no mode stops.
  SetWriteHook([&](WriteStage stage, const std::string& path) {
    if (stage == WriteStage::Folder && path == plates) throw std::runtime_error("Read-only file system");
  });
  DialogScript script;
  script.Ok();
  start();
  SetWriteHook(nullptr);
  EXPECT_FALSE(Application->Terminated()) << "the user can choose other folders";
  ASSERT_EQ(script.Shown().size(), 1u);
  EXPECT_EQ(script.Shown()[0].Text, "Cannot create folder \"" + cnc + "\". Not a directory.\n"
                                    "Cannot create folder \"" + plates + "\". Read-only file system.\n"
                                    "Choose other folders under SETUP, ADVANCED.");
  EXPECT_FALSE(fs::exists(plates));
}

// Where the program folder cannot be written (an installed program), the lead table the setup's
// OK writes goes to the user's data folder and is read from there at the next start (issue 56:
// every OK failed with "Read-only file system" and no lead edit could be kept).
TEST_F(SettingsStore, LeadTableGoesToTheDataFolderWhenTheProgramFolderRefusesIt) {
  const ScopedDataHome data(folder_ / "data");
  const std::string inprogram = program() + "/kestrane.led";
  const fs::path copy = folder_ / "data" / "Kestrane" / "kestrane.led";
  const std::string before = ReadAllBytes(inprogram);
  SetWriteHook([&](WriteStage stage, const std::string& path) {
    if (stage == WriteStage::Create && path == inprogram) throw std::runtime_error("Read-only file system");
  });
  start();
  getleadsminmax();  // the lead group of the job's thickness, as typing it chooses it
  currentlead = minlead;
  ASSERT_NE(currentlead, 0) << "the default job has a lead group";
  const int row = currentlead;
  TestDriver::Click(form1->SetupButton);
  ASSERT_TRUE(form1->LeadPanel->Visible());
  form1->LeadSpeed->Text = "1234";
  DialogScript script;
  TestDriver::Click(form1->SetupOkButton);
  SetWriteHook(nullptr);
  EXPECT_TRUE(script.Shown().empty()) << "no message";
  EXPECT_EQ(ReadAllBytes(inprogram), before);
  ASSERT_TRUE(fs::exists(copy));
  stop();
  clearleaddata();
  start();
  ASSERT_NE(leads[row], nullptr);
  EXPECT_DOUBLE_EQ(leads[row]->defaultspeed, 1234);
}

// The technology table the editor's OK writes follows the lead table's rule: the program folder
// where it can be written, else the user's data folder, and the user's copy once there is one;
// the next start reads the copy. Where neither place takes it, the message names both, and the
// value typed still reaches this run's CNC program.
TEST_F(SettingsStore, TechnologyTableGoesToTheDataFolderWhenTheProgramFolderRefusesIt) {
  const ScopedDataHome data(folder_ / "data");
  const std::string inprogram = program() + "/kestrane.csv";
  const std::string copy = (folder_ / "data" / "Kestrane" / "kestrane.csv").string();
  const std::string before = ReadAllBytes(inprogram);
  const auto refused = [](const std::string& path) { return "Cannot create file \"" + path + "\". Read-only file system."; };
  struct row {
    const char* caption;
    std::vector<std::string> refused;  // files the system will not create
    bool copybefore;                   // the user has a copy from an earlier run
    std::string written;               // the file that takes the edit; "" for none
    std::string told;                  // the message; "" for none
  };
  const row rows[] = {
      {"program folder takes it", {}, false, inprogram, ""},
      {"program folder refuses", {inprogram}, false, copy, ""},
      {"the user's copy wins", {}, true, copy, ""},
      {"both refuse", {inprogram, copy}, false, "", refused(inprogram) + "\n" + refused(copy)},
  };
  // The technology editor opened on the default job's row; answers the grid row of a parameter
  // past the three that name the row.
  const auto openeditor = [] {
    TestDriver::Click(form1->SetupButton);
    TestDriver::Click(form1->EditTecfileBtn);
    const TStringGrid& g = *form1->TecEditGrid;
    int at = 1;
    while (at < g.RowCount() && std::atoi(g.GetCell(0, at).c_str()) < 3) ++at;
    return at;
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.caption);
    stop();
    fs::remove_all(folder_ / "data");
    WriteAllBytes(inprogram, before);
    if (r.copybefore) {
      fs::create_directories(folder_ / "data" / "Kestrane");
      WriteAllBytes(copy, before);
    }
    start();
    tecdata.clear();
    const int at = openeditor();
    ASSERT_LT(at, form1->TecEditGrid->RowCount()) << "the default job has a technology row";
    const std::size_t n = static_cast<std::size_t>(std::atoi(form1->TecEditGrid->GetCell(0, at).c_str()));
    const std::string old = form1->TecEditGrid->GetCell(2, at);
    ASSERT_NE(old, "7.25");
    form1->TecEditGrid->SetCell(2, at, "7.25");
    SetWriteHook([&](WriteStage stage, const std::string& path) {
      if (stage == WriteStage::Create && std::find(r.refused.begin(), r.refused.end(), path) != r.refused.end())
        throw std::runtime_error("Read-only file system");
    });
    DialogScript script;
    if (!r.told.empty()) script.Ok();
    TestDriver::Click(form1->TeceditOKBtn);
    SetWriteHook(nullptr);
    ASSERT_EQ(script.Shown().size(), r.told.empty() ? 0u : 1u);
    if (!r.told.empty()) {
      EXPECT_EQ(script.Shown()[0].Text, r.told);
    }
    ASSERT_GT(tecdata.size(), n);
    EXPECT_EQ(tecdata[n], "7.25") << "the CNC program of this run";
    EXPECT_EQ(ReadAllBytes(inprogram) == before, r.written != inprogram);
    EXPECT_EQ(fs::exists(copy), r.written == copy || r.copybefore);
    if (r.written == copy) {
      EXPECT_NE(ReadAllBytes(copy), before);
    }

    // The next start reads what was written.
    stop();
    start();
    tecdata.clear();
    ASSERT_EQ(openeditor(), at);
    EXPECT_EQ(form1->TecEditGrid->GetCell(2, at), r.written.empty() ? old : "7.25");
  }
}

// A save that fails half-way (a full disk) leaves the old file whole, every old value in it.
TEST_F(SettingsStore, FailedSaveLeavesTheOldFileWhole) {
  store("Thickness", "3");
  start();
  const std::string before = initext();
  form1->Thickness->Text = "20";
  form1->Showtraverse->Checked = true;
  for (WriteStage stage : {WriteStage::Create, WriteStage::Data, WriteStage::Rename}) {
    SetWriteHook([stage](WriteStage s, const std::string&) {
      if (s == stage) throw EFCreateError("disk full");
    });
    EXPECT_THROW(savedata(), EFCreateError);
    EXPECT_EQ(initext(), before);
  }
  SetWriteHook(nullptr);
  savedata();
  EXPECT_EQ(TRegIniFile("Software\\Kestrane").ReadString("Config", "Thickness", ""), "20");
}

// Every missing support file shows its box naming the path looked for; the run then ends once
// start-up is done.
TEST_F(SettingsStore, MissingSupportFilesShowTheirBoxesInOrder) {
  struct row {
    const char* caption;
    std::vector<const char*> missing;
    std::vector<std::pair<const char*, const char*>> boxes;  // caption, file
  };
  const row cases[] = {
      {"hint file", {"kestrane.hnt"}, {{"Cant find HNT file", "kestrane.hnt"}}},
      {"technology table", {"kestrane.csv"}, {{"Cant find CSV file", "kestrane.csv"}}},
      {"lead and technology tables",
       {"kestrane.led", "kestrane.csv"},
       {{"Cant find LED file", "kestrane.led"}, {"Cant find CSV file", "kestrane.csv"}}},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.caption);
    installsupport(folder_ / "program");
    for (const char* m : c.missing) fs::remove(folder_ / "program" / m);
    Application->ResetTermination();
    DialogScript script;
    for (std::size_t i = 0; i < c.boxes.size(); ++i) script.Ok();
    start();
    EXPECT_TRUE(Application->Terminated());
    ASSERT_EQ(script.Shown().size(), c.boxes.size());
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
      EXPECT_EQ(script.Shown()[i].Caption, c.boxes[i].first);
      EXPECT_EQ(script.Shown()[i].Text, program() + "/" + c.boxes[i].second);
    }
    stop();
  }
}

// A lead table without one whole record is told at start-up, naming the file and why, and the
// run ends as without the file; bytes after the last whole record are passed over (issue 46:
// such a table gave empty material and process lists without a word).
TEST_F(SettingsStore, LeadTableWithoutARecordIsToldAtStartUp) {
  const fs::path led = folder_ / "program" / "kestrane.led";
  const std::string rows = ReadAllBytes(led.string());
  ASSERT_GE(rows.size(), leadrecordsize);
  struct row {
    const char* caption;
    std::string bytes;
    const char* why;  // nullptr: no box
  };
  const row cases[] = {
      {"empty", "", "The file is empty."},
      {"one byte short of a record", rows.substr(0, leadrecordsize - 1),
       "The file holds 439 bytes, less than one lead record of 440 bytes."},
      {"a record and a cut one", rows.substr(0, leadrecordsize + 100), nullptr},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.caption);
    WriteAllBytes(led.string(), c.bytes);
    Application->ResetTermination();
    DialogScript script;
    if (c.why != nullptr) script.Ok();
    start();
    if (c.why == nullptr) {
      EXPECT_FALSE(Application->Terminated());
      EXPECT_EQ(script.Shown().size(), 0u);
      EXPECT_EQ(form1->Material->Items.Count(), 1);
      continue;
    }
    EXPECT_TRUE(Application->Terminated());
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].Caption, "Cant read LED file");
    EXPECT_EQ(script.Shown()[0].Text, led.string() + "\n" + c.why);
  }
}

// The lines of a text as the settings store splits them: at CR LF, LF or a lone CR.
std::vector<std::string> inilines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
    lines.push_back(text.substr(pos, end - pos));
    pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

// Saving the settings (the setup panel's OK) keeps every line of the file it does not write,
// byte for byte: an empty line after the values stays, also in a file whose first line ends in a
// lone CR (issue 46: the last line added ended in a lone CR, which joined the empty LF line after
// it into one CR LF line).
TEST_F(SettingsStore, SaveKeepsEveryOtherLineOfTheFile) {
  fs::create_directories(inifile().parent_path());
  std::ofstream(inifile(), std::ios::binary) << "[Config]\rOrigin=1\n\n[Other]\nX=1\n";
  start();
  TestDriver::Click(form1->SetupButton);
  TestDriver::Click(form1->SetupOkButton);
  const std::string text = initext();
  EXPECT_EQ(text.substr(0, 18), "[Config]\rOrigin=1\n");
  const std::vector<std::string> lines = inilines(text);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), (std::vector<std::string>{"", "[Other]", "X=1"}));
  EXPECT_EQ(text.substr(text.size() - 14), "\n\n[Other]\nX=1\n");
  EXPECT_EQ(TRegIniFile("Software\\Kestrane").ReadString("Config", "Load 2dxf", ""), "1");
}

TEST_F(SettingsStore, MissingPostDefinitionShowsItsBoxAndLeavesTheTablesUnnamed) {
  fs::remove(folder_ / "program" / "kestrane.pst");
  leadfilename.clear();
  tecfilename.clear();
  DialogScript script;
  script.AcknowledgeOkBoxes();
  start();
  EXPECT_TRUE(Application->Terminated());
  ASSERT_GE(script.Shown().size(), 1u);
  EXPECT_EQ(script.Shown()[0].Caption, "Cant find PST file");
  EXPECT_EQ(script.Shown()[0].Text, program() + "/kestrane.pst");
  EXPECT_EQ(form1->Material->Items.Count(), 0);
}

}  // namespace
}  // namespace kestrane
