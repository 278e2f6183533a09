// A print job on the system's printer (Qt PrintSupport over CUPS), the desktop's viewer for a
// finished file, and the clipboard's text; each with the seam its tests use.
#pragma once
#include <functional>
#include <string>

#include "platform/Graphics.h"
#include "platform/Metafile.h"

namespace platform {

// One print job. Coordinates are device px of the printer with the origin at the corner of the
// printable area, as a printer's device context has it: the sheet's corner lies at
// (-PhysicalOffset().X, -PhysicalOffset().Y).
class TPrintJob {
 public:
  // Starts a job titled `title` on the printer named `printerName` (the default printer when
  // empty), turned to landscape when asked. Raises Exception when the job cannot start.
  TPrintJob(const std::string& printerName, const std::string& title, bool landscape);
  // A job not ended is aborted.
  ~TPrintJob();
  TPrintJob(const TPrintJob&) = delete;
  TPrintJob& operator=(const TPrintJob&) = delete;

  std::string PrinterName() const;
  TPoint PxPerInch() const;
  // The sheet and the unprintable margin at left and top, device px.
  TPoint PhysicalSize() const;
  TPoint PhysicalOffset() const;

  // The metafile's bounds stretched into `dest`.
  void DrawMetafile(const TMetafile& mf, const TRect& dest);
  // The bitmap stretched into `dest`.
  void DrawBitmap(const TBitmap& bitmap, const TRect& dest);
  // Ends the page and starts the next.
  void NewPage();
  // Ends the job; raises Exception when the printer refused it.
  void End();

 private:
  struct State;
  State* state_;
};

// Test seam: while set, print jobs go into this PDF file through Qt's PDF output (at 600 dpi,
// A4) instead of a printer, under the printer name "PDF file"; "" restores the printers.
void SetPrintToFile(const std::string& pdfPath);

// Opens the file in the desktop's viewer for its type (the shell's "open"); false when no viewer
// took it. While a hook is set, the hook gets the path instead (tests).
bool OpenDocument(const std::string& path);
void SetOpenDocumentHook(std::function<void(const std::string& path)> hook);

// The clipboard's text.
void SetClipboardText(const std::string& text);
std::string ClipboardText();

}  // namespace platform
