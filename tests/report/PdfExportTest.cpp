// The PDF export command as a user meets it: the file it proposes, the document's title, the
// picture under every page, and what a failed export tells and leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "GdiPagesTestSupport.h"
#include "PdfTestSupport.h"
#include "report/KesPdf.h"
#include "platform/Dialogs.h"
#include "platform/Env.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/PrintJob.h"
#include "textlib/KesCommons_Encoding.h"

namespace kes {
namespace {

namespace fs = std::filesystem;
using kes::testing::HaveTool;
using kes::testing::RunTool;
using kes::testing::ScopedPrinter;
using kes::testing::U;

// A report of `pages` pages whose first page starts with the title (UTF-8).
std::unique_ptr<TGDIPages> TitledReport(const std::string& title, int pages = 1) {
  // Builds a finished report, ready for ExportPDF. When the report has no Caption, the title drawn
  // here is what the export uses as the document's title.
  auto r = std::make_unique<TGDIPages>();
  r->BeginDoc();
  r->DrawTitle(UTF8ToKesUnicode(title), true);
  for (int p = 1; p <= pages; ++p) {
    r->DrawTextW(u"Line of page " + U(std::to_string(p)));
    // A new page is started between pages only, so the report ends with its last line and not with
    // an empty page.
    if (p < pages) r->NewPage();
  }
  r->EndDoc();
  return r;
}

// Gives each test a folder of its own, a printer, and a hook that notes which documents would be
// opened in place of opening them.
class PdfExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process number and test name together keep tests that run side by side out of each other's
    // files. The folder is emptied first, in case an earlier run with the same process number left
    // it behind.
    dir_ = fs::path(::testing::TempDir()) / ("kes_export_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    platform::SetOpenDocumentHook([this](const std::string& p) {
      opened_.push_back(p);
      return true;
    });
  }
  void TearDown() override {
    // The hook captures this fixture, which is destroyed after the test, so it must not stay
    // registered.
    platform::SetOpenDocumentHook(nullptr);
    platform::ResetEnv();
    fs::remove_all(dir_);
  }
  // The files in the test's folder, by name.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // The directory iterator promises no order, so the names are sorted to make them comparable
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
  // The PDF with its streams uncompressed, as text to search.
  static std::string Uncompressed(const std::string& pdf) {
    const std::string out = pdf + ".qdf";
    // Object streams are taken apart as well, so every dictionary can be searched, while the
    // drawing operators stay as the export wrote them, because content normalising is off.
    RunTool("qpdf --qdf --normalize-content=n --object-streams=disable --stream-data=uncompress '" + pdf + "' '" + out + "'");
    // If qpdf wrote nothing the result is empty and the counts come out as 0. The helper file is
    // removed again, since it lies beside the PDF, in the folder that Files() lists.
    std::string text = platform::FileExists(out) ? platform::ReadAllBytes(out) : "";
    std::remove(out.c_str());
    return text;
  }
  static std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Moves on by one character after a match, so overlapping matches count too: "aa" is found
    // twice in "aaa".
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  // A member, so the printer is in place before SetUp runs and stays until after TearDown.
  ScopedPrinter printer_{kes::testing::Printer600()};
  fs::path dir_;
  std::vector<std::string> opened_;
};

// An empty file name makes ExportPDF ask for one. The script stands in for the user, records what
// the dialog offered and answers with a path in the test's folder.
TEST_F(PdfExport, ProposesTheFileAndTitlesTheDocument) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  struct Case {
    const char* caption;
    std::string proposedFile;  // ExportPDFFileName
    const char* offeredName;
    std::string offeredFolder;
    const char* title;
  };
  // The closing slash belongs to the expectation: the dialog's folder is compared with it
  // included.
  const std::string folder = dir_.string() + "/";
  const Case cases[] = {
      // The job report: no caption, the job's file in the output folder, its title as the title.
      {"", folder + "2.pdf", "2.pdf", folder, "2.CNC"},
      // A caption names the document and, cleaned, the file.
      {"Job: 12/3.", "", "Job 123", "", "Job: 12/3."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offeredName);
    auto r = TitledReport("2.CNC");
    r->Caption = c.caption;
    r->ExportPDFFileName = c.proposedFile;
    const std::string out = (dir_ / "out.pdf").string();
    platform::DialogScript script;
    script.File(out);
    ASSERT_TRUE(r->ExportPDF(""));
    // Must be an assertion, as the next lines read the first entry.
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].Text, c.offeredName);
    EXPECT_EQ(script.Shown()[0].InitialDir, c.offeredFolder);
    const auto info = RunTool("pdfinfo '" + out + "'");
    // The line feed at the end keeps a longer title that merely starts the same from matching.
    EXPECT_NE(info.output.find("Title:           " + std::string(c.title) + "\n"), std::string::npos)
        << info.output;
    // Removed so that the next case cannot pass on the file of this one.
    fs::remove(out);
  }
}

// Regression (issue 57): the document's texts went through code page 1252, so that a report
// titled "Деталь.CNC" read "??????.CNC" in viewers and in the outline. A text that
// PDFDocEncoding cannot hold is UTF-16 with its byte order mark, enciphered like any string in
// an encrypted file; any other stays a plain string.
TEST_F(PdfExport, DocumentTextsKeepEveryCharacterPlainAndEncrypted) {
  if (!HaveTool("pdfinfo") || !HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils and qpdf are needed";
  struct Case {
    const char* caption;
    TPdfEncryptionLevel level;
  };
  // The same four texts go through no encryption, 40-bit and 128-bit RC4, because enciphering
  // changes the bytes of every string, including the UTF-16 ones.
  const Case cases[] = {{"plain", elNone}, {"RC4 40", elRC4_40}, {"RC4 128", elRC4_128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    auto r = TitledReport("Деталь.CNC");
    r->ExportPDFAuthor = "Иван Петров";
    r->ExportPDFSubject = "Plate Ø 80 × 2";
    r->ExportPDFKeywords = "сталь, Größe";
    r->ExportPDFEncryptionLevel = c.level;
    r->ExportPDFEncryptionUserPassword = c.level == elNone ? "" : "user";
    const std::string out = (dir_ / "texts.pdf").string();
    ASSERT_TRUE(r->ExportPDF(out, false, false));
    // The encrypted files have a user password, so the readers need it before they can show any
    // text.
    const std::string password = c.level == elNone ? "" : " -upw user";
    const auto info = RunTool("pdfinfo" + password + " '" + out + "'");
    for (const char* line : {"Title:           Деталь.CNC\n", "Author:          Иван Петров\n",
                             "Subject:         Plate Ø 80 × 2\n", "Keywords:        сталь, Größe\n"})
      EXPECT_NE(info.output.find(line), std::string::npos) << line << info.output;
    // The title is also an entry of the outline, which is a separate string in the file and is
    // therefore checked separately.
    const auto outline = RunTool("qpdf" + std::string(c.level == elNone ? "" : " --password=user") +
                                 " --json --json-key=outlines '" + out + "'");
    EXPECT_NE(outline.output.find("\"title\": \"Деталь.CNC\""), std::string::npos) << outline.output;
    // The raw bytes can be compared only here; in the encrypted files the same strings are
    // enciphered.
    if (c.level == elNone) {
      const std::string pdf = platform::ReadAllBytes(out);
      kes::testing::CheckWithOutsideReaders(pdf, "texts.pdf");
      // FEFF is the byte order mark, then come four digits for each of the ten characters: 0414
      // for the first letter, 002E for the dot.
      EXPECT_NE(pdf.find("/Title<FEFF0414043504420430043B044C002E0043004E0043>"), std::string::npos);
      // Both signs fit in one byte, D8 and D7, so this text must not become UTF-16.
      EXPECT_NE(pdf.find("/Subject(Plate \xD8 80 \xD7 2)"), std::string::npos) << "a plain string, as before";
    }
    fs::remove(out);
  }
}

TEST_F(PdfExport, InformationKeepsEmptySettingsAsEmptyStrings) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  struct Case {
    const char* caption;
    const char* application, *author, *subject, *keywords;
    std::vector<std::string> info;  // entries of the information dictionary
  };
  // The program's title is shared by the whole test process, so it is kept here and put back at
  // the end.
  const std::string before = platform::Application->Title;
  platform::Application->Title = "Export test program";
  // Empty author, subject and keywords are written as empty strings. An empty application is
  // different: the program's own title takes its place as the creator.
  const Case cases[] = {
      {"the job report's defaults", "", "", "", "",
       {"/Title (2.CNC)", "/Creator (Export test program)", "/Author ()", "/Subject ()", "/Keywords ()"}},
      {"every setting given", "Kestrane CAM", "Ann", "Plate 4", "steel, 8 mm",
       {"/Title (2.CNC)", "/Creator (Kestrane CAM)", "/Author (Ann)", "/Subject (Plate 4)", "/Keywords (steel, 8 mm)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    auto r = TitledReport("2.CNC");
    r->ExportPDFApplication = c.application;
    r->ExportPDFAuthor = c.author;
    r->ExportPDFSubject = c.subject;
    r->ExportPDFKeywords = c.keywords;
    const std::string out = (dir_ / "info.pdf").string();
    ASSERT_TRUE(r->ExportPDF(out, false, false));
    const auto shown = RunTool("qpdf --show-object=trailer '" + out + "'");
    // Asserted first, because the next command asks for object 3 by number and would otherwise
    // show some other dictionary.
    ASSERT_NE(shown.output.find("/Info 3 0 R"), std::string::npos) << shown.output;
    const auto info = RunTool("qpdf --show-object=3 '" + out + "'");
    for (const std::string& entry : c.info) EXPECT_NE(info.output.find(entry), std::string::npos) << entry << info.output;
    testing::CheckWithOutsideReaders(platform::ReadAllBytes(out), "info.pdf");
    fs::remove(out);
  }
  platform::Application->Title = before;
}

TEST_F(PdfExport, FallBackFaceNamedDrawsWhatTheReportFaceLacks) {
  if (!HaveTool("pdffonts") || !HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
  {
    // A document made just to ask for the font; a negative index means that it is not installed.
    // The block ends its life before any report is made.
    TPdfDocument probe;
    if (probe.GetTrueTypeFontIndex("WenQuanYi Micro Hei") < 0)
      GTEST_SKIP() << "the face WenQuanYi Micro Hei is needed (Debian package fonts-wqy-microhei)";
  }
  struct Case {
    const char* name;  // ExportPDFFontFallBackName
    bool chinese;      // the Chinese characters come from that face
  };
  // The report's face stands in for Tahoma and has no Chinese; neither has the default fall-back.
  const Case cases[] = {{"", false}, {"WenQuanYi Micro Hei", true}, {"No Such Face", false}};
  // The last face does not exist. The export must still succeed and keep its Latin text, just as
  // it does with no face named.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = std::make_unique<TGDIPages>();
    r->ExportPDFFontFallBackName = c.name;
    r->BeginDoc();
    r->DrawTextW(u"Plate \u677F\u6750");
    r->EndDoc();
    const std::string out = (dir_ / "fallback.pdf").string();
    ASSERT_TRUE(r->ExportPDF(out, false, false));
    testing::CheckWithOutsideReaders(platform::ReadAllBytes(out), "fallback.pdf");
    const std::string fonts = RunTool("pdffonts '" + out + "'").output;
    // Compares two truth values, so the face must be present where it is needed and absent where
    // it was not named or cannot be found.
    EXPECT_EQ(fonts.find("WenQuanYi") != std::string::npos, c.chinese) << fonts;
    const std::string text = RunTool("pdftotext '" + out + "' -").output;
    EXPECT_NE(text.find("Plate"), std::string::npos) << text;
    if (c.chinese) {
      EXPECT_NE(text.find("\u677F\u6750"), std::string::npos) << text;
    }
    fs::remove(out);
  }
}

// Fails the export at each stage in turn, over a file that already exists. Each time there must be
// one message with the reason and the path, the old file unchanged, nothing else in the folder,
// and nothing opened.
TEST_F(PdfExport, FailedExportTellsWhyAndLeavesTheOldFileAlone) {
  struct Case {
    const char* name;
    platform::WriteStage stage;  // where the write fails; Create with `badPage` unused
    bool badPage;                // the page cannot be rendered instead
    const char* reason;
  };
  const Case cases[] = {
      {"unreadable page", platform::WriteStage::Create, true, "Metafile"},
      {"file cannot be created", platform::WriteStage::Create, false, "no room for a new file"},
      {"disk full while writing", platform::WriteStage::Data, false, "disk full"},
      {"rename refused", platform::WriteStage::Rename, false, "rename refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = TitledReport("2.CNC", 2);
    if (c.badPage) {
      // The second record of the page claims a size that is no multiple of 4.
      platform::TMetafile mf = r->GetMetaFileForPage(1);
      // A metafile record starts with four bytes of type and four of size, low byte first. The
      // header is the first record, so its size is where the second one starts: with a header of
      // 108 bytes, the second size is at 112 to 115.
      const std::uint32_t headerSize = mf.Bytes[4] | mf.Bytes[5] << 8 | mf.Bytes[6] << 16 | mf.Bytes[7] << 24;
      mf.Bytes[headerSize + 4] = 6;
      mf.Bytes[headerSize + 5] = mf.Bytes[headerSize + 6] = mf.Bytes[headerSize + 7] = 0;
      r->SetMetaFileForPage(1, mf);
    }
    const std::string target = (dir_ / "job.pdf").string();
    // Written before the hook is set, as the hook is there to make file writes fail.
    platform::WriteAllBytes(target, "the old export");
    if (!c.badPage) {
      const std::string reason = c.reason;
      // Stage and reason are copied into the hook. It lets the other stages pass, so a failure at
      // the rename comes only after the new file has been created and filled.
      platform::SetWriteHook([stage = c.stage, reason](platform::WriteStage s, const std::string&) {
        if (s == stage) throw std::runtime_error(reason);
      });
    }
    platform::DialogScript script;
    script.Ok();
    EXPECT_FALSE(r->ExportPDF(target));
    // Taken away at once, so the next case can write its old file undisturbed.
    platform::SetWriteHook(nullptr);
    ASSERT_EQ(script.Shown().size(), 1u) << "one message box";
    EXPECT_NE(script.Shown()[0].Text.find(c.reason), std::string::npos) << script.Shown()[0].Text;
    EXPECT_NE(script.Shown()[0].Text.find(target), std::string::npos) << script.Shown()[0].Text;
    // Holds even when the rename is refused, so the new contents must have gone to another file
    // first. The next check shows that this other file is removed as well.
    EXPECT_EQ(platform::ReadAllBytes(target), "the old export");
    EXPECT_EQ(Files(), std::vector<std::string>{"job.pdf"}) << "no part of a file is left";
    EXPECT_TRUE(opened_.empty());
  }
  // Without a message asked for, nothing is shown.
  auto r = TitledReport("2.CNC");
  platform::SetWriteHook([](platform::WriteStage s, const std::string&) {
    if (s == platform::WriteStage::Data) throw std::runtime_error("disk full");
  });
  // With both flags false the return value is the only sign of the failure. No dialog script is
  // set up here.
  EXPECT_FALSE(r->ExportPDF((dir_ / "quiet.pdf").string(), false, false));
  EXPECT_FALSE(platform::FileExists((dir_ / "quiet.pdf").string()));
}

TEST_F(PdfExport, ReplacesAnOlderFileWhole) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  auto r = TitledReport("2.CNC", 3);
  const std::string target = (dir_ / "job.pdf").string();
  // One megabyte of filler. Were the new file shorter and written over it in place, the leftover
  // filler after its end would spoil the file for qpdf.
  platform::WriteAllBytes(target, std::string(1 << 20, 'x'));
  ASSERT_TRUE(r->ExportPDF(target, true, true));
  // The exact list shows that the file was opened once, under its final name.
  EXPECT_EQ(opened_, std::vector<std::string>{target});
  EXPECT_EQ(Files(), std::vector<std::string>{"job.pdf"});
  const auto check = RunTool("qpdf --check '" + target + "'");
  EXPECT_EQ(check.status, 0) << check.output;
}

// Checks that the picture is stored once and drawn on both pages, below their text, and that
// taking it away from the same report takes it out of the next export.
TEST_F(PdfExport, BackgroundPictureLiesUnderEveryPage) {
  if (!HaveTool("qpdf") || !HaveTool("pdfimages")) GTEST_SKIP() << "qpdf or pdfimages is not installed";
  auto r = TitledReport("2.CNC", 2);
  auto picture = std::make_shared<platform::TBitmap>(8, 4);
  picture->Canvas->Brush.Color = platform::RGB(200, 220, 255);
  picture->Canvas->FillRect({0, 0, 8, 4});
  r->ExportPDFBackground = picture;
  const std::string out = (dir_ / "background.pdf").string();
  ASSERT_TRUE(r->ExportPDF(out, false, false));
  kes::testing::CheckWithOutsideReaders(platform::ReadAllBytes(out), "background.pdf");
  const std::string text = Uncompressed(out);
  // One picture object, named, drawn over the whole A4 page before the page's own content.
  EXPECT_EQ(Count(text, "/Name /BackgroundImage"), 1u);
  EXPECT_EQ(Count(text, "/BackgroundImage Do"), 2u);
  // The list has a row for each page on which an image is drawn, so a single 8 x 4 picture used on
  // two pages appears twice.
  const auto images = RunTool("pdfimages -list '" + out + "'");
  EXPECT_EQ(Count(images.output, "    8     4 "), 2u) << images.output;
  // An image is drawn into a square of 1 by 1, so this matrix sets its size: 595 by 842 points,
  // with no shift, is the full A4 page.
  const auto draw = text.find("595.000000 0.000000 0.000000 842.000000 0.000000 0.000000 cm");
  ASSERT_NE(draw, std::string::npos) << "stretched over the page";
  const auto title = text.find("BT", draw);
  // A missing picture makes the search return the largest possible position, which fails the
  // comparison too.
  EXPECT_LT(text.find("/BackgroundImage Do", draw), title) << "under the page's text";
  // Unassigned, the export carries no picture.
  r->ExportPDFBackground = nullptr;
  ASSERT_TRUE(r->ExportPDF(out, false, false));
  EXPECT_EQ(Count(Uncompressed(out), "BackgroundImage"), 0u);
}

// A metafile placed in a report must reach the PDF as drawing operators and text, not as a bitmap.
TEST_F(PdfExport, MetafilePictureKeepsItsLinesAndText) {
  if (!HaveTool("qpdf") || !HaveTool("pdfimages") || !HaveTool("pdftotext"))
    GTEST_SKIP() << "qpdf or poppler-utils is not installed";
  platform::TMetafileCanvas c(400, 200);
  c.SelectObject(c.CreatePen(platform::PS_SOLID, 2, platform::clBlack));
  // Ten lines that cross: the first runs from (0, 0) to (399, 199), the last from (0, 180) to
  // (399, 19).
  for (int i = 0; i < 10; ++i) {
    c.MoveTo(0, i * 20);
    c.LineTo(399, 199 - i * 20);
  }
  c.SelectObject(c.CreateFont(platform::TLogFont{-16, 0, 0, 0, 400, false, false, false, 0, "Arial"}));
  c.ExtTextOut(20, 20, 0, nullptr, u"drawing text");
  const platform::TMetafile picture = c.Finish();
  TGDIPages r;
  r.BeginDoc();
  r.DrawTitle(u"Picture", true);
  r.DrawGraphic(&picture, 10, 150);
  r.DrawTextW(u"after the picture");
  r.EndDoc();
  const std::string out = (dir_ / "picture.pdf").string();
  ASSERT_TRUE(r.ExportPDF(out, false, false));
  kes::testing::CheckWithOutsideReaders(platform::ReadAllBytes(out), "picture.pdf");
  const std::string text = Uncompressed(out);
  // At least ten and not exactly ten, as the rest of the page may draw lines of its own.
  EXPECT_GE(Count(text, " l\n"), 10u) << "the picture's lines are lines";
  EXPECT_EQ(Count(text, "/Subtype /Image"), 0u) << "no picture of the picture";
  const auto images = RunTool("pdfimages -list '" + out + "'");
  // pdfimages prints two heading lines even when it finds nothing, so two line ends mean that
  // there are no images.
  EXPECT_EQ(std::count(images.output.begin(), images.output.end(), '\n'), 2) << images.output;
  const std::string words = RunTool("pdftotext '" + out + "' -").output;
  for (const char* w : {"drawing text", "after the picture"})
    EXPECT_NE(words.find(w), std::string::npos) << w << "\n" << words;
}

}  // namespace
}  // namespace kes
