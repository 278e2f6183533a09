// The PDF export: the stored pages replayed onto PDF pages, written directly to a stream, and
// the export command with its save dialog, its checks of the file and the viewer opened after.
#include <cstdio>

#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/PrintJob.h"
#include "report/KesGdiPages.h"
#include "report/KesGdiPages_Preview_internal.h"
#include "report/KesPdf.h"
#include "textlib/KesCommons_Encoding.h"
#include "textlib/KesCommons_Strings.h"
#include "textlib/KesLZ.h"

namespace kes {

using namespace kes::preview;

namespace {

// Pages above which the export shows the hourglass.
constexpr int kHourglassPages = 10;

// The program's UTF-8 texts as the PDF's 8-bit document information takes them.
AnsiString Ansi(const std::string& utf8) {
  return CurrentAnsiConvert ? CurrentAnsiConvert->UTF8ToAnsi(utf8) : utf8;
}

// Whether the file can be opened for writing: an existing file is opened without being cut,
// a new one is created and removed again, so a failed export leaves nothing behind.
bool CanWrite(const std::string& path) {
  const bool existed = platform::FileExists(path);
  std::FILE* f = std::fopen(path.c_str(), existed ? "r+b" : "w+b");
  if (f == nullptr) return false;
  std::fclose(f);
  if (!existed) std::remove(path.c_str());
  return true;
}

}  // namespace

bool TGDIPages::ExportPDFStream(TStream& aDest) {
  try {
    std::string owner = ExportPDFEncryptionOwnerPassword;
    if (owner.empty() && ExportPDFEncryptionLevel != elNone) owner = TPdfEncryption::RandomOwnerPassword();
    TPdfDocument doc(UseOutlines, 0, ExportPDFA1,
                     TPdfEncryption::New(ExportPDFEncryptionLevel, ExportPDFEncryptionUserPassword, owner,
                                         ExportPDFEncryptionPermissions));
    doc.SetGeneratePDF15File(ExportPDFGeneratePDF15File);
    if (doc.Info() == nullptr) doc.CreateInfo();
    TPdfInfo& info = *doc.Info();
    info.SetTitle(Ansi(Trim(Caption)));
    std::string creator = Trim(ExportPDFApplication);
    if (creator.empty()) creator = Trim(platform::Application->Title);
    info.SetCreator(Ansi(creator));
    if (!ExportPDFAuthor.empty()) info.SetAuthor(Ansi(ExportPDFAuthor));
    if (!ExportPDFSubject.empty()) info.SetSubject(Ansi(ExportPDFSubject));
    if (!ExportPDFKeywords.empty()) info.SetKeywords(Ansi(ExportPDFKeywords));
    doc.fEmbeddedTTF = ExportPDFEmbeddedTTF;
    doc.fUseUniscribe = ExportPDFUseUniscribe;
    doc.fUseFontFallBack = ExportPDFUseFontFallBack;
    doc.fForceJPEGCompression = ExportPDFForceJPEGCompression;
    if (!ExportPDFFontFallBackName.empty()) doc.SetFontFallBackName(ExportPDFFontFallBackName);
    // The pages were recorded at the report's resolution.
    doc.FPrinterPxPerInch = fPrinterPxPerInch;
    doc.SaveToStreamDirectBegin(&aDest);
    for (int i = 0; i < PageCount(); ++i) {
      const TGDIPageContent& page = fPages[static_cast<std::size_t>(i)];
      doc.SetDefaultPageWidth(static_cast<uint32_t>(PdfPagePoints(page.SizePx.X, fPrinterPxPerInch.X)));
      doc.SetDefaultPageHeight(static_cast<uint32_t>(PdfPagePoints(page.SizePx.Y, fPrinterPxPerInch.Y)));
      doc.AddPage();
      const platform::TMetafile& mf = GetMetaFileForPage(i);
      RenderPdfPage(doc, mf, static_cast<float>(kReportScreenPxPerInch) / static_cast<float>(fPrinterPxPerInch.X),
                    static_cast<float>(kReportScreenPxPerInch) / static_cast<float>(fPrinterPxPerInch.Y));
      doc.SaveToStreamDirectPageFlush();
    }
    doc.SaveToStreamDirectEnd();
    return true;
  } catch (...) {
    return false;
  }
}

bool TGDIPages::ExportPDF(const std::string& aPdfFileName, bool ShowErrorOnScreen, bool LaunchAfter) {
  using namespace platform;
  struct CursorGuard {
    bool on;
    ~CursorGuard() {
      if (on) Screen->Cursor = crDefault;
    }
  } cursor{PageCount() > kHourglassPages};
  if (cursor.on) Screen->Cursor = crHourGlass;
  auto error = [](const std::string& text) { MessageBox(text, Application->Title, MB_OK | MB_ICONERROR); };

  std::string name = aPdfFileName;
  if (name.empty()) {
    const std::string folder = GetCurrentDir();
    TSaveDialog dialog(nullptr);
    dialog.Filter = "Acrobat File (*.pdf)|*.pdf";
    dialog.Title = Caption;
    dialog.FileName = CleanPdfFileName(Caption);
    dialog.DefaultExt = "pdf";
    dialog.Options = TOpenOptions::OverwritePrompt | TOpenOptions::HideReadOnly | TOpenOptions::EnableSizing;
    for (;;) {
      const bool picked = dialog.Execute();
      SetCurrentDir(folder);
      if (!picked) return false;
      name = dialog.FileName;
      if (CanWrite(name)) break;
      error("Unable to write to " + name);
    }
  }
  try {
    TRawByteStringStream stream;
    if (!ExportPDFStream(stream)) return false;
    WriteAllBytes(name, stream.DataString());
    if (LaunchAfter) OpenDocument(name);
    return true;
  } catch (const EFCreateError&) {
    if (ShowErrorOnScreen) error("Unable to write to " + name);
  } catch (const std::exception& e) {
    if (ShowErrorOnScreen) error(e.what());
  }
  return false;
}

}  // namespace kes
