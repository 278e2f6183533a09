// Optional content: the catalog's properties, groups made as layers, and page content marked as
// theirs; qpdf and mutool list the groups, poppler and mupdf leave a hidden group's content out.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <regex>
#include <string>

#include "PdfTestSupport.h"
#include "report/KesPdf.h"

namespace kes {
namespace {

using testing::HaveTool;
using testing::RunTool;

std::string Saved(TPdfDocument& doc) {
  THeapMemoryStream out;
  doc.SaveToStream(&out);
  return testing::Bytes(out);
}

// A page of three squares across: red in the hidden group "Marking" (a child of "Cut paths"),
// blue in "Cut paths", green outside any group.
std::string LayeredFile() {
  TPdfDocument doc(false, 0, false, nullptr, true);
  TPdfDictionary* cut = doc.CreateOptionalContentGroup(nullptr, "Cut paths");
  TPdfDictionary* marking = doc.CreateOptionalContentGroup(cut, "Marking", false);
  TPdfDictionary* notes = doc.CreateOptionalContentGroup(nullptr, "Notes");
  doc.CreateOptionalContentRadioGroup({marking, notes});
  doc.SetDefaultPageWidth(300);
  doc.SetDefaultPageHeight(100);
  doc.AddPage();
  TPdfCanvas& c = *doc.Canvas();
  auto square = [&](int x, platform::TColor color) {
    c.SetRGBFillColor(static_cast<int32_t>(color));
    c.Rectangle(x, 20, 60, 60);
    c.Fill();
  };
  c.BeginMarkedContent(marking);
  square(20, platform::clRed);
  c.EndMarkedContent();
  c.BeginMarkedContent(cut);
  square(120, platform::clBlue);
  c.EndMarkedContent();
  c.EndMarkedContent();  // one too many: writes nothing
  square(220, platform::clGreen);
  return Saved(doc);
}

QColor PixelAt(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

TEST(OptionalContent, GroupsAreListedAndTheHiddenOneIsNotDrawn) {
  const std::string pdf = LayeredFile();
  EXPECT_EQ(pdf.rfind("%PDF-1.5\n", 0), 0u);
  testing::CheckWithOutsideReaders(pdf, "layers.pdf");
  const std::string path = testing::WriteTempFile(pdf, "layers.pdf");

  // qpdf: the three groups, their names, and the default configuration.
  const testing::ToolResult json = RunTool("qpdf --json=2 --json-key=qpdf '" + path + "'");
  ASSERT_EQ(json.status, 0) << json.output;
  const std::regex ocg("\"/Name\": \"u:([^\"]*)\",\\s*\"/Type\": \"/OCG\"");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(json.output.begin(), json.output.end(), ocg); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Cut paths", "Marking", "Notes"})) << json.output;
  EXPECT_NE(json.output.find("\"/BaseState\": \"/ON\""), std::string::npos) << json.output;
  EXPECT_NE(json.output.find("\"/ListMode\": \"/AllPages\""), std::string::npos) << json.output;

  // mutool: the layers in the order of the list, the child under its parent, the hidden one off.
  if (!HaveTool("mutool")) GTEST_SKIP() << "mutool is not installed (Debian package mupdf-tools)";
  const testing::ToolResult layers = RunTool("mutool draw -Y -o /dev/null '" + path + "'");
  ASSERT_EQ(layers.status, 0) << layers.output;
  const std::size_t cut = layers.output.find("(on): Cut paths"), marking = layers.output.find("(off): Marking"),
                    notes = layers.output.find("(on): Notes");
  ASSERT_NE(cut, std::string::npos) << layers.output;
  ASSERT_NE(marking, std::string::npos) << layers.output;
  ASSERT_NE(notes, std::string::npos) << layers.output;
  EXPECT_LT(cut, marking) << layers.output;
  EXPECT_LT(marking, notes) << layers.output;

  // poppler draws the visible groups and the unmarked content, and leaves the hidden group out.
  if (!HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed (Debian package poppler-utils)";
  const testing::ToolResult r = RunTool("pdftoppm -r 72 -png -singlefile '" + path + "' '" + path + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  const QImage img(QString::fromStdString(path + ".png"));
  ASSERT_EQ(img.width(), 300);
  EXPECT_EQ(PixelAt(img, 50, 50), QColor(Qt::white)) << "the hidden group is drawn";
  EXPECT_EQ(PixelAt(img, 150, 50), QColor(Qt::blue));
  EXPECT_EQ(PixelAt(img, 250, 50), QColor(0, 128, 0));
}

TEST(OptionalContent, TheCatalogHoldsTheEmptyPropertiesFromTheStart) {
  TPdfDocument doc(true, 0, false, nullptr, true);
  EXPECT_TRUE(doc.UseOptionalContent());
  EXPECT_EQ(doc.FileFormat(), pdf15);
  doc.SetGeneratePDF15File(false);
  EXPECT_EQ(doc.FileFormat(), pdf15) << "optional content needs PDF 1.5";
  doc.AddPage();
  const std::string pdf = Saved(doc);
  testing::CheckWithOutsideReaders(pdf, "layers_empty.pdf");
  const std::string path = testing::WriteTempFile(pdf, "layers_empty.pdf");
  const testing::ToolResult r = RunTool("qpdf --show-object=1 '" + path + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  // qpdf lists the keys sorted.
  EXPECT_NE(r.output.find("/OCProperties << /D << /BaseState /ON /ListMode /AllPages /OFF [ ] /Order [ ] "
                          "/RBGroups [ ] >> /OCGs [ ] >>"),
            std::string::npos)
      << r.output;
}

TEST(OptionalContent, WithoutItNoGroupCanBeMade) {
  TPdfDocument doc(true);
  EXPECT_FALSE(doc.UseOptionalContent());
  try {
    doc.CreateOptionalContentGroup(nullptr, "Layer");
    ADD_FAILURE() << "no error";
  } catch (const EPdfInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "CreateOptionalContentGroup");
  }
  EXPECT_EQ(doc.FileFormat(), pdf13);
  // A group of another document is refused as a parent, and as marked content.
  TPdfDocument layered(false, 0, false, nullptr, true);
  TPdfDocument other(false, 0, false, nullptr, true);
  TPdfDictionary* foreign = other.CreateOptionalContentGroup(nullptr, "Elsewhere");
  EXPECT_THROW(layered.CreateOptionalContentGroup(foreign, "Child"), EPdfInvalidValue);
  doc.AddPage();
  EXPECT_THROW(doc.Canvas()->BeginMarkedContent(foreign), EPdfInvalidOperation);
  doc.Canvas()->BeginMarkedContent(nullptr);  // nothing to mark
  doc.Canvas()->EndMarkedContent();
  EXPECT_EQ(testing::Written(doc.Canvas()->Contents()->Writer()), "");
  EXPECT_EQ(Saved(doc).find("OCProperties"), std::string::npos);
}

}  // namespace
}  // namespace kes
