// The written programs judged by tools nobody here wrote: every shared drawing with contours goes
// the window's road (open, finish, CNC) with a plasma and an oxy-fuel lead row, each once as
// finished and once with every cut contour pre-pierced, in a sample of the dialects that puts
// every dialect on several drawings and every drawing in a G-code and an ESSI dialect.
// program_judge.py replays each program (LinuxCNC's rs274 for G-code, the ISO 6582 word table for
// ESSI) and measures the torch's path against the drawing with Shapely.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../SharedDrawings.h"
#include "AppTestSupport.h"
#include "ProgramWindowsFixture.h"
#include "app/Kestrane.h"
#include "app/KestraneForm.h"
#include "app/KestraneKeyCommands.h"
#include "cam/KestraneMain.h"
#include "cam/KestraneMain_LeadPlace.h"
#include "cam/KestraneMain_Post.h"
#include "model/KestraneVar.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/TestDriver.h"

namespace kestrane {
namespace {

using namespace platform;
namespace fs = std::filesystem;

constexpr const char* kPython = "/usr/bin/python3";

// A lead row of the shipped table: what the window is set to before the finish.
struct leadrow {
  const char* name;
  const char* material;
  const char* process;
  const char* thickness;
  double kerf;  // the row's kerf, for the judge
};
constexpr leadrow kRows[] = {
    {"plasma", "Steel", "Plasma 130A", "3", 1.8},
    {"oxyfuel", "Steel", "Oxyfuel", "10", 1.6},
};

// A shipped post and its dialect.
struct dialect {
  const char* post;  // below resources/
  const char* machinetype;
  nctype type;
};
constexpr dialect kGcode[] = {
    {"kestrane.pst", "burnywadrinc", burnywadrinc},
    {"posts/koikeinc.pst", "koikeinc", koikeinc},
    {"posts/Komatsu.pst", "Komatsu", Komatsu},
    {"posts/mvc.pst", "mvc", mvc},
    {"posts/steeltailor.pst", "steeltailor", steeltailor},
    {"posts/steeltailorII.pst", "steeltailorII", steeltailorII},
    {"posts/techserv.pst", "techserv", techserv},
    {"posts/wadrabs.pst", "wadrabs", wadrabs},
    {"posts/wadrmark.pst", "wadrmark", wadrmark},
    {"posts/zinser920.pst", "zinser920", zinser920},
};
constexpr dialect kEssi[] = {
    {"posts/burnyessiinc.pst", "burnyessiinc", burnyessiinc},
    {"posts/nc500inc.pst", "nc500inc", nc500inc},
};

// A drawing of the judged table, opened as it is or with "Remove duplicates" checked.
struct drawing {
  const char* file;
  // Why no single right cut of it exists (contours that cross, touch or lie on each other), or
  // nullptr when one does: the checks against the drawing are left out of those alone.
  const char* nosinglecut = nullptr;
  // Lines drawn twice: opened with "Remove duplicates" checked, as a user told of them at the open
  // would (unchecked, the finish would ask first).
  bool dedupe = false;
};

// The shared drawings that hold contours, in the order the dialects are dealt out. Left out:
// drawings with no closed contour the program reads (Leica_Disto_S910.dxf: points and texts;
// Lueftergitter_R14.dxf, ferrari.dxf: splines only; Polylinie.dxf: one open polyline;
// circle_radius_le_0.dxf: circles of no size). Left out as well, drawn in another unit: read in
// millimetres the one closed outline of SchlittenBack.dxf measures 1.6 x 2 mm, that of
// AC1003_LINE_Example.dxf 3.6 x 1.6 mm and the closed contours of POLI-ALL210_12.DXF about 1 mm,
// smaller than the leads (and the last smaller than the kerf) of either row, so no cut of them can
// be right.
const drawing kDrawings[] = {
    {"faults/hole_r2_corners.dxf"},
    {"faults/hole_circle_r6_5.dxf"},
    {"faults/hole_slot_16x50.dxf"},
    {"faults/hole_circle_r0_7.dxf"},
    {"faults/orphan_hole_far_line.dxf"},
    {"faults/prepierce_left_edge.dxf"},
    {"faults/dup_outline_lines_twice.dxf", nullptr, true},
    {"1.dxf"},
    {"132_R14.dxf"},
    {"132_2000.dxf"},
    {"DXF_132_-.dxf"},
    {"Stir_1.dxf"},
    {"FLH-001.dxf"},
    {"forms.dxf"},
    {"fc_mounting_R12.dxf"},
    {"1997_simplified.dxf"},
    // Checked, "Remove duplicates" also takes the lines of its curves shorter than the precision
    // for repeats of their neighbours (as it does in 1997_simplified.dxf), leaving gaps in two holes.
    {"1997_simplified_doppelte_linien.dxf", "every line drawn twice, and lines shorter than the precision", true},
    {"R12_with_trash_beyond_EOF.dxf"},
    {"pumpenteile.dxf", "gaskets drawn over flanges", true},
    {"1_polylines.dxf", "loops that share edges"},
    {"DEMO.DXF", "concentric rings whose ends meet three and more at ten places"},
    {"qcad_test_Elements_zero.dxf", "zero-length elements meeting three at a point", true},
};

// The drawings whose every entity has the default plate colour, and a colour none of them uses.
const std::string kAllPlateColour[] = {"132_R14.dxf", "132_2000.dxf", "DXF_132_-.dxf", "Stir_1.dxf"};
constexpr int kUnusedColour = 0x010203;

struct job {
  const drawing* drawn;
  const leadrow* row;
  const dialect* post;
  bool prepierced = false;  // every part and hole asks for a pre-pierce shape
  std::string label() const {
    return std::string(drawn->file) + " " + row->name + " " + post->machinetype + (prepierced ? " prepierced" : "");
  }
};

// Every drawing with both rows; per row a job as finished and one with every cut contour
// pre-pierced, one in a G-code and the other in an ESSI dialect, the two rows taking the families
// the other way round, and the dialects dealt out in turn so that each meets several drawings.
std::vector<job> jobsof(std::size_t d) {
  std::vector<job> jobs;
  const std::size_t rows = std::size(kRows);
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t turn = d * rows + r;
    const dialect* gcode = &kGcode[turn % std::size(kGcode)];
    const dialect* essi = &kEssi[turn % std::size(kEssi)];
    const bool gcodeplain = turn % 2 == 0;
    jobs.push_back({&kDrawings[d], &kRows[r], gcodeplain ? gcode : essi, false});
    jobs.push_back({&kDrawings[d], &kRows[r], gcodeplain ? essi : gcode, true});
  }
  return jobs;
}

// The checks every job is judged by; those against the drawing, which need one right cut of it;
// and the one of a pre-pierced job (two programs).
const char* const kEveryJob[] = {"reads", "feed", "rapid", "torchend", "nomove"};
const char* const kAgainstTheDrawing[] = {"cover", "onerun", "once", "material", "order"};

std::string run(const std::string& cmd, int& status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  status = pclose(p);
  return out;
}

class JudgedRoad : public ProgramWindowsTest {
 protected:
  JudgedRoad() : ProgramWindowsTest("judge") {}

  // Every job as a run of its own, as a user starts the program for each: the CNC command leaves
  // settings behind (it sets the part distance to 0, and saves the settings).
  void freshrun() {
    TearDown();
    SetUp();
  }

  // The job's road through the window into its own folder: the post of the dialect as the
  // program's post, open, the lead row, finish, for a pre-pierced job a pre-pierce shape asked for
  // by every cut contour, CNC.
  void write(const job& j, const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(fs::path(KES_SOURCE_DIR) / "resources" / j.post->post, folder_ / "kestrane.pst",
                  fs::copy_options::overwrite_existing);
    if (j.prepierced)
      fs::copy_file(fs::path(KES_SOURCE_DIR) / "resources" / "prepierce.dxf", folder_ / "prepierce.dxf",
                    fs::copy_options::overwrite_existing);
    loadpost();
    ASSERT_EQ(machinetype, j.post->type);
    // Drawn wholly in the default plate colour (DXF colour 3), these drawings would become the plate
    // and nothing would be cut; a user who sees that sets the plate colour to one the drawing does
    // not use.
    if (std::find(std::begin(kAllPlateColour), std::end(kAllPlateColour), j.drawn->file) != std::end(kAllPlateColour))
      processcolor[5] = kUnusedColour;
    form1->RemoveDuplicates->Checked = j.drawn->dedupe;
    {
      DialogScript script;
      script.File(shared_drawing(j.drawn->file));
      script.AcknowledgeOkBoxes();
      TestDriver::Click(form1->OpenFileButton);
      ASSERT_NE(texthead, nullptr) << j.drawn->file << " gave no contours";
    }
    choose(form1->Material, j.row->material);
    form1->MaterialChange(nullptr);
    choose(form1->Process, j.row->process);
    form1->ProcessChange(nullptr);
    form1->Thickness->Text = j.row->thickness;
    form1->EditOutputPath->Text = folder.string();
    {
      DialogScript script;
      script.AcknowledgeOkBoxes();
      // Segments shorter than the tolerance lie on their neighbours (1997_simplified.dxf): the
      // finish asks, and the drawing is judged as it stands.
      if (drawntwice > 0) script.Button(IDYES);
      TestDriver::Click(form1->MakeLeadButton);
      ASSERT_TRUE(partready) << "the finish did not prepare the job";
    }
    if (j.prepierced) {
      for (textptr t = texthead; t != nullptr; t = t->next)
        if (t->process == cut && !t->lead->prepierce) t->lead.edit().addprepierce = true;
      uppdateallprepierces();
    }
    form1->Showstat->Checked = false;
    form1->AskCncNameCB->Checked = false;
    form1->CncNameEdit->Text = "job";
    DialogScript script;
    script.AcknowledgeOkBoxes();
    HaltTrap trap;
    TestDriver::Click(form1->CNCbutton);
    ASSERT_TRUE(trap.Called());
    Application->ResetTermination();
    if (j.prepierced) {
      ASSERT_TRUE(fs::exists(folder / "job-1.cnc"));
      ASSERT_TRUE(fs::exists(folder / "job-2.cnc"));
    }
  }

  static void choose(TComboBox* box, const std::string& item) {
    for (int i = 0; i < box->Items.Count(); ++i) {
      if (box->Items[i] == item) {
        box->ItemIndex = i;
        return;
      }
    }
    FAIL() << "no item " << item;
  }
};

class ProgramJudge : public JudgedRoad, public ::testing::WithParamInterface<std::size_t> {};

// A check that fails today for a fault still open, by drawing, row and dialect, with the fault it
// waits for. A listed check that passes fails the test, so that the list never hides a case that
// has been put right. Every shared drawing is judged sound today.
struct waiting {
  const char* drawing;
  const char* row;
  const char* dialect;
  const char* check;
  const char* fault;
};
const std::vector<waiting> kWaiting = {};

const char* waitingfor(const job& j, const std::string& check) {
  for (const waiting& w : kWaiting)
    if (std::string(j.drawn->file) == w.drawing && std::string(j.row->name) == w.row &&
        std::string(j.post->machinetype) == w.dialect && check == w.check)
      return w.fault;
  return nullptr;
}

bool judgeavailable() {
  int status = 0;
  run(std::string(kPython) + " -c 'import shapely, ezdxf' 2>/dev/null", status);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_P(ProgramJudge, ProgramsCutTheDrawingAsDrawn) {
  if (!judgeavailable()) GTEST_SKIP() << "python3-shapely or python3-ezdxf is missing: run scripts/install-deps.sh";
  const std::vector<job> jobs = jobsof(GetParam());
  // The programs live outside the program folder, which each job's fresh run empties.
  const fs::path root = fs::temp_directory_path() / ("kestrane-judging-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path batchfile = root / "jobs.txt";
  std::ofstream batch(batchfile);
  for (const job& j : jobs) {
    SCOPED_TRACE(j.label());
    std::string name = j.label();
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '/' || c == ' '; }, '_');
    const fs::path folder = root / name;
    freshrun();
    write(j, folder);
    if (HasFatalFailure()) return;
    batch << "--dialect " << j.post->machinetype << " --kerf " << j.row->kerf << " --label '" << j.label() << "'";
    if (j.drawn->nosinglecut != nullptr)
      batch << " --no-drawing-checks 'no single right cut: " << j.drawn->nosinglecut << "'";
    else if (j.prepierced)
      batch << " --no-drawing-checks 'pre-pierced: the shapes are cut over the scrap of the drawing'";
    batch << " '" << folder.string() << "'\n";
  }
  batch.close();
  int status = 0;
  const std::string out = run(std::string(kPython) + " " + KES_SOURCE_DIR + "/tests/app/program_judge.py --batch '" +
                                  batchfile.string() + "' 2>&1",
                              status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << out;
  // The verdicts by job and check: (verdict, detail).
  std::map<std::string, std::map<std::string, std::pair<std::string, std::string>>> verdicts;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string s; std::getline(fields, s, '\t');) f.push_back(s);
    ASSERT_GE(f.size(), 3u) << line;
    verdicts[f[0]][f[1]] = {f[2], f.size() > 3 ? f[3] : ""};
  }
  std::size_t unread = 0;  // jobs whose reader is missing (LinuxCNC's rs274 for G-code)
  std::string why;
  for (const job& j : jobs) {
    SCOPED_TRACE(j.label());
    const auto& v = verdicts[j.label()];
    if (v.count("reads") != 0 && v.at("reads").first == "skip") {
      ++unread;
      why = v.at("reads").second;
      continue;
    }
    // Every check of the job is judged: those every program must pass, the pre-pierce one of a
    // pre-pierced job, and those against the drawing where a job as finished has one right cut;
    // those are skipped, with their reason, where none exists and in a pre-pierced job (whose
    // backup holds the shapes as contours of the drawing).
    std::vector<std::string> judgedchecks(std::begin(kEveryJob), std::end(kEveryJob));
    if (j.prepierced) judgedchecks.push_back("prepierce");
    for (const char* check : kAgainstTheDrawing) {
      if (j.drawn->nosinglecut == nullptr && !j.prepierced) {
        judgedchecks.push_back(check);
      } else {
        ASSERT_EQ(v.count(check), 1u) << check;
        EXPECT_EQ(v.at(check).first, "skip") << check;
      }
    }
    for (const std::string& check : judgedchecks) {
      ASSERT_EQ(v.count(check), 1u) << check << "\n" << out;
      const auto& [verdict, detail] = v.at(check);
      const char* fault = waitingfor(j, check);
      if (fault != nullptr) {
        EXPECT_EQ(verdict, "fail") << check << " passes now; take it off the waiting list (" << fault << ")";
      } else if (check == "cover") {
        EXPECT_NE(verdict, "fail") << check << ": " << detail;  // skipped where all of it is the plate
      } else {
        EXPECT_EQ(verdict, "pass") << check << ": " << detail;
      }
    }
  }
  if (unread > 0 && !HasFailure()) GTEST_SKIP() << unread << " jobs not judged: " << why;
  if (HasFailure() || std::getenv("KES_JUDGE_KEEP") != nullptr) {
    // The programs are kept for a look (always with KES_JUDGE_KEEP set), with the command that
    // judges them again.
    const fs::path kept = fs::temp_directory_path() / ("kestrane-judged-" + std::to_string(::getpid()));
    fs::create_directories(kept);
    fs::copy(root, kept, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove(kept / "jobs.txt");
    std::cout << "programs kept in " << kept.string() << "; judge one again with\n  " << KES_SOURCE_DIR
              << "/tests/app/program_judge.py --dialect <dialect> --kerf <kerf> <folder>\n"
              << out;
  }
  fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(SharedDrawings, ProgramJudge, ::testing::Range<std::size_t>(0, std::size(kDrawings)),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           std::string n = kDrawings[info.param].file;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
}  // namespace kestrane
