// The PDF export: the stored pages replayed onto PDF pages, written directly to a stream, and
// the export command with its save dialog, its checks of the file and the viewer opened after.
#include <memory>

#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/PrintJob.h"
#include "report/KesGdiPages.h"
#include "report/KesGdiPages_Preview_internal.h"
#include "report/KesPdf.h"
#include "textlib/KesCommons_Strings.h"
#include "textlib/KesLZ.h"

namespace kes {

using namespace kes::preview;

namespace {

// Pages above which the export shows the hourglass.
constexpr int kHourglassPages = 10;

// Whether the export can write the file as it will (a new file beside it, renamed over it):
// "" when it can, else the operating system's reason. Nothing is left behind either way.
std::string WriteRefusal(const std::string& path) {
  try {
    platform::TSafeFileWriter probe(path);
  } catch (const platform::EFCreateError& e) {
    return e.Reason();
  }
  return {};
}

// The name under which the background picture is registered.
const RawUTF8 kBackgroundImage = "BackgroundImage";

// A write-only stream into a safe file writer; the position is the count of bytes written.
class TSafeFileStream : public TStream {
 public:
  explicit TSafeFileStream(platform::TSafeFileWriter& file) : fFile(file) {}
  ptrdiff_t Read(void*, ptrdiff_t) override { throw EStreamError("The PDF file stream cannot be read"); }
  ptrdiff_t Write(const void* Buffer, ptrdiff_t Count) override {
    if (Count <= 0) return 0;
    fFile.Write(Buffer, static_cast<std::size_t>(Count));
    return Count;
  }
  int64_t Seek(int64_t Offset, int Origin) override {
    const auto size = static_cast<int64_t>(fFile.Size());
    if ((Origin == soCurrent && Offset == 0) || (Origin == soBeginning && Offset == size) ||
        (Origin == soEnd && Offset == 0))
      return size;
    throw EStreamError("The PDF file stream cannot seek");
  }
  void SetSize(int64_t) override { throw EStreamError("The PDF file stream cannot change its size"); }

 private:
  platform::TSafeFileWriter& fFile;
};

}  // namespace

std::string TGDIPages::ReportTitle() const {
  const std::string caption = Trim(Caption);
  return caption.empty() ? Trim(fFirstTitle) : caption;
}

bool TGDIPages::ExportPDFStream(TStream& aDest) {
  fExportPDFError.clear();
  try {
    std::string owner = ExportPDFEncryptionOwnerPassword;
    if (owner.empty() && ExportPDFEncryptionLevel != elNone) owner = TPdfEncryption::RandomOwnerPassword();
    TPdfDocument doc(UseOutlines, 0, ExportPDFA1,
                     TPdfEncryption::New(ExportPDFEncryptionLevel, ExportPDFEncryptionUserPassword, owner,
                                         ExportPDFEncryptionPermissions));
    doc.SetGeneratePDF15File(ExportPDFGeneratePDF15File);
    if (doc.Info() == nullptr) doc.CreateInfo();
    TPdfInfo& info = *doc.Info();
    info.SetTitle(ReportTitle());
    std::string creator = Trim(ExportPDFApplication);
    if (creator.empty()) creator = Trim(platform::Application->Title);
    info.SetCreator(creator);
    // Left empty, they are written as empty strings.
    info.SetAuthor(ExportPDFAuthor);
    info.SetSubject(ExportPDFSubject);
    info.SetKeywords(ExportPDFKeywords);
    doc.fEmbeddedTTF = ExportPDFEmbeddedTTF;
    doc.fUseUniscribe = ExportPDFUseUniscribe;
    doc.fUseFontFallBack = ExportPDFUseFontFallBack;
    doc.fForceJPEGCompression = ExportPDFForceJPEGCompression;
    if (!ExportPDFFontFallBackName.empty()) doc.SetFontFallBackName(ExportPDFFontFallBackName);
    // The background picture is written once and drawn on every page.
    const bool background =
        ExportPDFBackground && ExportPDFBackground->Width() > 0 && ExportPDFBackground->Height() > 0;
    if (background) {
      auto image = std::make_unique<TPdfImage>(&doc, *ExportPDFBackground, true);
      doc.AddXObject(kBackgroundImage, image.get());
      image.release();  // the cross-reference table owns it now
    }
    doc.SaveToStreamDirectBegin(&aDest);
    for (int i = 0; i < PageCount(); ++i) {
      const TGDIPageContent& page = fPages[static_cast<std::size_t>(i)];
      // Each page at the resolution it was recorded at: pages before a turn of the orientation
      // or an override keep theirs.
      const platform::TPoint ppi = PagePxPerInch(i);
      doc.FPrinterPxPerInch = ppi;
      const int width = PdfPagePoints(page.SizePx.X, ppi.X);
      const int height = PdfPagePoints(page.SizePx.Y, ppi.Y);
      doc.SetDefaultPageWidth(static_cast<uint32_t>(width));
      doc.SetDefaultPageHeight(static_cast<uint32_t>(height));
      doc.AddPage();
      if (background) doc.Canvas()->DrawXObject(0, 0, width, height, kBackgroundImage);
      const platform::TMetafile& mf = GetMetaFileForPage(i);
      RenderPdfPage(doc, mf, static_cast<float>(kReportScreenPxPerInch) / static_cast<float>(ppi.X),
                    static_cast<float>(kReportScreenPxPerInch) / static_cast<float>(ppi.Y));
      doc.SaveToStreamDirectPageFlush();
    }
    doc.SaveToStreamDirectEnd();
    return true;
  } catch (const std::exception& e) {
    fExportPDFError = e.what();
  } catch (...) {
    fExportPDFError = "Unknown error";
  }
  if (fExportPDFError.empty()) fExportPDFError = "Unknown error";
  return false;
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
    if (ExportPDFFileName.empty()) {
      dialog.FileName = CleanPdfFileName(Caption);
    } else {
      dialog.InitialDir = ExtractFilePath(ExportPDFFileName);
      dialog.FileName = ExtractFileName(ExportPDFFileName);
    }
    dialog.DefaultExt = "pdf";
    dialog.Options = TOpenOptions::OverwritePrompt | TOpenOptions::HideReadOnly | TOpenOptions::EnableSizing;
    for (;;) {
      const bool picked = dialog.Execute();
      SetCurrentDir(folder);
      if (!picked) return false;
      name = dialog.FileName;
      const std::string why = WriteRefusal(name);
      if (why.empty()) break;
      error(platform::Sentence("Unable to write to " + name + ": " + why));
    }
  }
  try {
    // Written page by page into a file beside the target, renamed over it once whole: a
    // failed export leaves the target as it was and no part of a file.
    TSafeFileWriter file(name);
    TSafeFileStream stream(file);
    if (!ExportPDFStream(stream)) {
      if (ShowErrorOnScreen) error("The PDF file " + name + " could not be written: " + fExportPDFError);
      return false;
    }
    file.Commit();
    if (LaunchAfter && !OpenDocument(name))
      MessageBox("The PDF file " + name + " is written, but no program was found to show it.", Application->Title,
                 MB_OK | MB_ICONINFORMATION);
    return true;
  } catch (const std::exception& e) {
    if (ShowErrorOnScreen) error(e.what());
  }
  return false;
}

}  // namespace kes
