// The job report as a user gets it: a real drawing opened and finished, Ctrl+P, the preview
// window's buttons clicked: the page copied as text holds every table, the PDF export is judged
// by qpdf and poppler.
#include <gtest/gtest.h>

#include <QPixmap>
#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "../SharedDrawings.h"
#include "AppTestSupport.h"
#include "app/Kestrane.h"
#include "app/KestraneForm.h"
#include "app/KestraneList.h"
#include "cam/KestraneMain.h"
#include "model/KestraneTool.h"
#include "model/KestraneVar.h"
#include "platform/Dialogs.h"
#include "platform/Env.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/PrintJob.h"
#include "platform/TestDriver.h"

namespace kestrane {
namespace {

using namespace platform;
namespace fs = std::filesystem;

std::string RunTool(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

bool Have(const std::string& tool) {
  int status = 1;
  RunTool("command -v " + tool + " >/dev/null", &status);
  return status == 0;
}

// The preview window's buttons by caption.
TButton* ButtonOf(TForm* f, const std::string& caption) {
  for (int i = 0; i < f->ComponentCount(); ++i)
    if (auto* b = dynamic_cast<TButton*>(f->Components(i)); b && b->Caption() == caption) return b;
  ADD_FAILURE() << "no button " << caption;
  return nullptr;
}

class JobReport : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testprogramfolder("report");
    static std::string arg0 = "kestrane";
    static char* argv[] = {arg0.data(), nullptr};
    static int argc = 1;
    Application->Initialize(argc, argv);
    initialization();
    Application->CreateForm(form1);
    Application->CreateForm(Form3);
    lastusedpath = folder_.string() + "/";
  }

  void TearDown() override {
    dispose_all();
    dispose_chain(chainhead);
    delete form1;
    form1 = nullptr;
    delete Form3;
    Form3 = nullptr;
    Application->MainForm = nullptr;
    Application->ResetTermination();
    SetOpenDocumentHook(nullptr);
    ResetEnv();
    fs::remove_all(folder_);
  }

  void openAndFinish(const std::string& drawing) {
    DialogScript script;
    script.File(shared_drawing(drawing));
    TestDriver::Click(form1->OpenFileButton);
    ASSERT_NE(texthead, nullptr) << drawing << " gave no contours";
    TestDriver::Click(form1->MakeLeadButton);
    ASSERT_TRUE(partready);
  }

  fs::path folder_;
};

TEST_F(JobReport, CtrlPShowsTheReportWhoseTextAndPdfHoldTheJob) {
  openAndFinish("FLH-001.dxf");
  const std::string pdf = (folder_ / "report.pdf").string();
  std::string pageText;
  std::vector<std::string> opened;
  SetOpenDocumentHook([&](const std::string& p) { opened.push_back(p); });
  bool shown = false;
  ModalHandler handler([&](TForm* f) {
    shown = true;
    EXPECT_EQ(f->Caption(), "");
    TestDriver::Click(ButtonOf(f, "Copy Page as &Text"));
    pageText = ClipboardText();
    const fs::path shot = fs::path(KES_SOURCE_DIR) / "build";
    if (fs::is_directory(shot)) f->Widget()->grab().save(QString::fromStdString((shot / "preview.png").string()));
    DialogScript script;
    script.File(pdf);
    TestDriver::Click(ButtonOf(f, "PDF &Export"));
    TestDriver::Click(ButtonOf(f, "&Close"));
  });
  TestDriver::Key(form1->Image, 'P', ssCtrl);
  ASSERT_TRUE(shown);

  // Title, then the three small tables (header and values separated by TABs) and the part rows.
  auto has = [&](const std::string& s) { EXPECT_NE(pageText.find(s), std::string::npos) << s << "\n" << pageText; };
  has(form1->CncNameEdit->Text() + ".CNC\r\n");
  has("Material\tThickness\tPlatesize\tProcess\r\n");
  const std::string material = form1->Material->Items[form1->Material->ItemIndex()];
  const std::string process = form1->Process->Items[form1->Process->ItemIndex()];
  has(material + "\t" + form1->Thickness->Text() + "  mm\t" + form1->PlateEditX->Text() + "*" +
      form1->PlateEditY->Text() + "  mm\t" + process + "\r\n");
  has("Nr of Cuts\tCut Time\tMark Time\tTotal Time\r\n");
  has(form1->NrOfCutLbl->Caption() + "\t" + form1->CutTimeLbl->Caption() + "\t" + form1->MarkTimeLbl->Caption() +
      "\t" + form1->TotalTimeLbl->Caption() + "\r\n");
  has("Wight Brutto\tWight Netto\t\t\r\n");
  has(form1->WeightBruttoLbl->Caption() + "\t" + form1->WeightNettoLbl->Caption() + "\t\t\r\n");
  has("Part\tQty\tUsed\t\t\r\n");
  const TStringGrid& grid = *Form3->Partlist;
  ASSERT_GT(grid.RowCount(), 1);
  for (int r = 1; r < grid.RowCount(); ++r)
    has(grid.GetCell(0, r) + "\t" + grid.GetCell(1, r) + "\t" + grid.GetCell(2, r) + "\t\t\r\n");

  // The exported file, opened in the viewer, judged by outside readers.
  ASSERT_TRUE(FileExists(pdf));
  EXPECT_EQ(opened, std::vector<std::string>{pdf});
  if (!Have("qpdf") || !Have("pdfinfo")) GTEST_SKIP() << "qpdf or pdfinfo (poppler-utils) is not installed";
  int status = -1;
  const std::string check = RunTool("qpdf --check '" + pdf + "'", &status);
  EXPECT_EQ(status, 0) << check;
  const std::string info = RunTool("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  EXPECT_NE(info.find("x 842 pts (A4)"), std::string::npos) << info;
}

// An empty job: the title is the bare name with ".CNC", the suffix's own blank stays beside the
// added one, and an empty part list still gives the part table's header.
TEST_F(JobReport, EmptyJobKeepsTitleUnitsAndPartHeader) {
  form1->CncNameEdit->Text = "2";
  form1->Thickness->Text = "10";
  form1->PlateEditX->Text = "3000";
  form1->PlateEditY->Text = "1500";
  Form3->Partlist->RowCount = 1;
  std::string pageText;
  ModalHandler handler([&](TForm* f) {
    TestDriver::Click(ButtonOf(f, "Copy Page as &Text"));
    pageText = ClipboardText();
    TestDriver::Click(ButtonOf(f, "&Close"));
  });
  TestDriver::Key(form1->Image, 'P', ssCtrl);
  EXPECT_EQ(pageText.rfind("2.CNC\r\n", 0), 0u) << pageText;
  EXPECT_NE(pageText.find("\t10  mm\t3000*1500  mm\t"), std::string::npos) << pageText;
  const std::string header = "Part\tQty\tUsed\t\t\r\n";
  const auto at = pageText.find(header);
  ASSERT_NE(at, std::string::npos) << pageText;
  EXPECT_EQ(pageText.substr(at + header.size()), "\t\t\t\t\r\n") << "one empty row, no part";
}

}  // namespace
}  // namespace kestrane
