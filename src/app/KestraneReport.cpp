// The job report: title, plate picture, material, time and weight tables and the part table,
// written by the report engine and shown in its modal preview.
#include "app/KestraneReport.h"

#include <memory>
#include <string>
#include <vector>

#include "app/KestraneDraw.h"
#include "app/KestraneForm.h"
#include "app/KestraneList.h"
#include "model/KestraneVar.h"
#include "platform/Env.h"
#include "report/KesGdiPages.h"
#include "textlib/KesCommons_Encoding.h"

namespace kestrane {

namespace {

// The program's texts are UTF-8; the engine takes UTF-16.
std::u16string U(const std::string& s) {
  kes::WideString w;
  kes::UTF8ToWideString(s.data(), static_cast<std::ptrdiff_t>(s.size()), w);
  return w;
}

std::vector<std::u16string> U(const std::vector<std::string>& list) {
  std::vector<std::u16string> out;
  for (const std::string& s : list) out.push_back(U(s));
  return out;
}

std::string SelectedItem(const platform::TComboBox& combo) {
  const int i = combo.ItemIndex;
  if (i < 0 || i >= combo.Items.Count()) return "";
  return combo.Items[i];
}

// One table of the report: its columns, header row and rows; the header row with a grey line
// under each row and a bold font, as every table of the report has. A table without rows shows
// its header alone.
void DrawTable(kes::TGDIPages& report, const std::vector<int>& widths, const std::vector<std::string>& headers,
               const std::vector<std::vector<std::string>>& rows) {
  report.AddColumns(widths, kes::caLeft);
  report.AddColumnHeaders(U(headers), true, true, 0, 0);
  if (rows.empty()) report.PrintColumnHeaders();
  for (const auto& row : rows) report.DrawTextAcrossCols(U(row), kes::clNone);
}

}  // namespace

void makereport() {
  zoomplate();
  auto bitmap = std::make_unique<platform::TBitmap>();
  auto report = std::make_unique<kes::TGDIPages>();
  bitmap->Assign(*form1->Image->Picture.Bitmap);
  report->BeginDoc();

  // Footer and title.
  report->SaveLayout();
  report->Font.Style = platform::fsItalic;
  report->SetTextAlign(kes::taRight);
  report->AddTextToFooterAt(u"Kestrane", report->RightMarginPos());
  report->DrawTitle(U(form1->CncNameEdit->Text() + ".CNC"), true, 0, {}, {});
  report->RestoreSavedLayout();
  report->AddTextToFooter(U(platform::DateTimeToStr(platform::Now())));

  // The plate as the drawing view shows it.
  report->NewHalfLine();
  report->DrawBMP(bitmap.get(), 1, report->RightMarginPos() - report->LeftMargin(), {});
  report->NewLine();
  report->NewLine();

  const std::vector<int> four = {20, 20, 20, 20};
  DrawTable(*report, four, {"Material", "Thickness", "Platesize", "Process"},
            {{SelectedItem(*form1->Material), form1->Thickness->Text() + " " + lengthsuffix,
              form1->PlateEditX->Text() + "*" + form1->PlateEditY->Text() + " " + lengthsuffix,
              SelectedItem(*form1->Process)}});
  report->NewHalfLine();
  DrawTable(*report, four, {"Nr of Cuts", "Cut Time", "Mark Time", "Total Time"},
            {{form1->NrOfCutLbl->Caption(), form1->CutTimeLbl->Caption(), form1->MarkTimeLbl->Caption(),
              form1->TotalTimeLbl->Caption()}});
  report->NewHalfLine();
  DrawTable(*report, four, {"Wight Brutto", "Wight Netto", "", ""},
            {{form1->WeightBruttoLbl->Caption(), form1->WeightNettoLbl->Caption(), "", ""}});
  report->NewLine();
  report->NewLine();

  // The part list, row 0 as the header.
  platform::TStringGrid& grid = *Form3->Partlist;
  std::vector<std::vector<std::string>> parts;
  for (int r = 1; r < grid.RowCount(); ++r)
    parts.push_back({grid.GetCell(0, r), grid.GetCell(1, r), grid.GetCell(2, r), "", ""});
  DrawTable(*report, {20, 5, 5, 10, 10}, {grid.GetCell(0, 0), grid.GetCell(1, 0), grid.GetCell(2, 0), "", ""}, parts);
  report->NewLine();

  report->EndDoc();
  // The PDF export proposes the job's name in the output folder.
  const std::string folder = form1->EditOutputPath->Text();
  report->ExportPDFFileName = folder + (folder.empty() || folder.back() == '/' ? "" : "/") +
                              form1->CncNameEdit->Text() + ".pdf";
  report->ShowPreviewForm(kes::kAllPreviewButtons);
}

}  // namespace kestrane
