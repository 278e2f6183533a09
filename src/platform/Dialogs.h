// File, print and message dialogs, and DialogScript, the seam through which tests answer them.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/PrintSettings.h"

namespace platform {

// Options of the file dialogs, as a set.
enum class TOpenOptions : unsigned {
  None = 0,
  AllowMultiSelect = 1,
  OverwritePrompt = 2,
  FileMustExist = 4,
  HideReadOnly = 8,
  EnableSizing = 16,
  PathMustExist = 32,
};
constexpr TOpenOptions operator|(TOpenOptions a, TOpenOptions b) {
  return static_cast<TOpenOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr TOpenOptions operator&(TOpenOptions a, TOpenOptions b) {
  return static_cast<TOpenOptions>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr bool Contains(TOpenOptions set, TOpenOptions flag) { return (set & flag) == flag; }
constexpr TOpenOptions ofAllowMultiSelect = TOpenOptions::AllowMultiSelect;
constexpr TOpenOptions ofOverwritePrompt = TOpenOptions::OverwritePrompt;
constexpr TOpenOptions ofFileMustExist = TOpenOptions::FileMustExist;
constexpr TOpenOptions ofHideReadOnly = TOpenOptions::HideReadOnly;
constexpr TOpenOptions ofEnableSizing = TOpenOptions::EnableSizing;
constexpr TOpenOptions ofPathMustExist = TOpenOptions::PathMustExist;

// The file-open dialog. Filter is "Description|*.a;*.b|Other|*.c"; Execute answers false when
// cancelled. FileName is the (first) picked file, Files every picked file in the dialog's order.
class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* AOwner);
  std::string Filter;
  int FilterIndex = 1;
  std::string InitialDir;
  std::string FileName;
  std::string Title;
  // Appended (after a ".") to a picked name that has no extension.
  std::string DefaultExt;
  TOpenOptions Options = TOpenOptions::HideReadOnly | TOpenOptions::EnableSizing;
  TStringList Files;
  virtual bool Execute();

 protected:
  bool RunDialog(bool save);
};

// The file-save dialog; with ofOverwritePrompt an existing file must be confirmed.
class TSaveDialog : public TOpenDialog {
 public:
  explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}
  bool Execute() override;
};

// Which pages a print dialog asks for.
enum TPrintRange { prAllPages, prPageNums };

// The printer-choice dialog; Execute answers false when cancelled. PrinterName is the choice.
// With PageNums the user may pick a page range from MinPage .. MaxPage: PrintRange tells whether
// they did, FromPage .. ToPage is the range (preset before Execute, the choice after). The rest
// of the user's choices come back in the fields below them; Settings() gathers them all for the
// print job.
class TPrintDialog : public TComponent {
 public:
  explicit TPrintDialog(TComponent* AOwner);
  int Copies = 1;
  std::string PrinterName;
  bool PageNums = false;
  int MinPage = 0;
  int MaxPage = 0;
  int FromPage = 0;
  int ToPage = 0;
  TPrintRange PrintRange = prAllPages;
  // A page list typed by the user ("1,3"): every range in order (PrintRange is then
  // prPageNums, FromPage .. ToPage its first and last page).
  std::vector<TPageRange> PageRanges;
  bool Collate = true;
  TPageSet PageSet = TPageSet::All;
  TDuplex Duplex = TDuplex::None;
  // The paper's common name; empty: the printer's own.
  std::string PaperName;
  // Preset to the document's orientation; the user's choice after.
  bool Landscape = false;
  // "Print to File": the file chosen; empty: the printer.
  std::string OutputFile;
  bool Execute();
  TPrintSettings Settings() const;
};

// MessageBox flags: the buttons and the icon (Windows values).
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_ICONHAND = 0x10;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONSTOP = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONASTERISK = 0x40;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_DEFBUTTON2 = 0x100;

// MessageBox answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The file types a file dialog with this filter ("name|patterns|name|patterns", patterns
// separated by ";") lists, as the user reads them: each name followed by its patterns in
// parentheses, unless the name ends with them already ("Acrobat File (*.pdf)|*.pdf" lists
// "Acrobat File (*.pdf)").
std::vector<std::string> FileTypeNames(const std::string& filter);

// Shows a modal message box and answers the button chosen (IDOK ...).
int MessageBox(const std::string& text, const std::string& caption, unsigned flags = MB_OK);

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The buttons of MessageDlg, as a set: mbYes | mbNo.
enum class TMsgDlgButtons : unsigned {
  None = 0,
  Yes = 1,
  No = 2,
  OK = 4,
  Cancel = 8,
  Abort = 16,
  Retry = 32,
  Ignore = 64,
  All = 128,
  NoToAll = 256,
  YesToAll = 512,
  Help = 1024,
};
constexpr TMsgDlgButtons operator|(TMsgDlgButtons a, TMsgDlgButtons b) {
  return static_cast<TMsgDlgButtons>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr TMsgDlgButtons operator&(TMsgDlgButtons a, TMsgDlgButtons b) {
  return static_cast<TMsgDlgButtons>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr bool Contains(TMsgDlgButtons set, TMsgDlgButtons flag) { return (set & flag) == flag; }
constexpr TMsgDlgButtons mbYes = TMsgDlgButtons::Yes;
constexpr TMsgDlgButtons mbNo = TMsgDlgButtons::No;
constexpr TMsgDlgButtons mbOK = TMsgDlgButtons::OK;
constexpr TMsgDlgButtons mbCancel = TMsgDlgButtons::Cancel;
constexpr TMsgDlgButtons mbAbort = TMsgDlgButtons::Abort;
constexpr TMsgDlgButtons mbRetry = TMsgDlgButtons::Retry;
constexpr TMsgDlgButtons mbIgnore = TMsgDlgButtons::Ignore;
constexpr TMsgDlgButtons mbAll = TMsgDlgButtons::All;
constexpr TMsgDlgButtons mbNoToAll = TMsgDlgButtons::NoToAll;
constexpr TMsgDlgButtons mbYesToAll = TMsgDlgButtons::YesToAll;
constexpr TMsgDlgButtons mbHelp = TMsgDlgButtons::Help;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

// Shows a modal message with a caption from its type ("Warning", "Error", "Information",
// "Confirmation") and answers the modal result of the button chosen (mrYes ...).
int MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0);
// Shows a message with an OK button, captioned with the application's title.
void ShowMessage(const std::string& msg);

// The folder-choice dialog, opened in `root` (the current folder when empty). True with the
// chosen folder in `directory` (no trailing "/" except for "/" itself); false when cancelled,
// `directory` unchanged. A script answers it with Folder(path) or Cancel().
bool SelectDirectory(const std::string& caption, const std::string& root, std::string& directory);

// The test seam for every dialog above. While a DialogScript exists, no dialog is shown: each
// one takes the next queued answer instead and is recorded. A dialog with no answer queued, or
// whose answer does not fit it (a file for a message box, a button the box does not have), is
// reported as a failure (see SetFailureHandler) and answered with Cancel (or OK where that is the
// only button). Answers left over when the script ends are reported too.
//
//   DialogScript script;
//   script.Button(IDYES);                  // the next message box: Yes
//   script.Files({"/tmp/a.dxf"});          // the next file dialog picks a.dxf
//   script.Cancel();                       // the next dialog is cancelled
//   ... run the code ...
//   EXPECT_EQ(script.Shown().at(0).Caption, "Cant find HNT file");
class DialogScript {
 public:
  enum class Kind { Message, Open, Save, Print, Folder };
  // One dialog as it was shown.
  struct Record {
    Kind kind;
    std::string Caption;
    // The message; for a file dialog the file name it proposed.
    std::string Text;
    // File dialogs: the folder it opened in and its filter.
    std::string InitialDir;
    std::string Filter;
    // The answer given (button id or modal result; 0 for a cancelled file dialog, 1 when done).
    int Answer = 0;
  };

  DialogScript();
  ~DialogScript();
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;

  // The next message box or MessageDlg answers with this button (IDYES, mrNo ...).
  DialogScript& Button(int id);
  // The next message box with an OK button is confirmed.
  DialogScript& Ok() { return Button(IDOK); }
  // The next file dialog picks these files (one for a save dialog).
  DialogScript& Files(std::vector<std::string> paths);
  DialogScript& File(const std::string& path) { return Files({path}); }
  // The next folder dialog chooses this folder.
  DialogScript& Folder(const std::string& path) { return Files({path}); }
  // The next dialog of any kind is cancelled.
  DialogScript& Cancel();
  // The next print dialog is confirmed.
  DialogScript& Print() { return Button(IDOK); }
  // The next print dialog is confirmed with the page range from .. to.
  DialogScript& PrintPages(int from, int to);
  // The next print dialog is confirmed with every choice of `settings` (an empty PrinterName
  // keeps the dialog's printer; PageRanges a page list, as a user types one).
  DialogScript& PrintWith(const TPrintSettings& settings);
  // Every dialog with nothing but an OK button is confirmed without a queued answer.
  void AcknowledgeOkBoxes(bool on = true) { autoOk_ = on; }

  const std::vector<Record>& Shown() const { return shown_; }
  // The number of answers not yet used.
  std::size_t Pending() const { return answers_.size(); }

  // Where failures go when no script is active and dialogs may not be shown (headless tests),
  // and where a script reports its own failures. Unset: dialogs are shown for real.
  static void SetFailureHandler(std::function<void(const std::string&)> handler);
  static void Fail(const std::string& message);
  // True once a failure handler is set: no dialog or modal form may wait for a real user.
  static bool Headless();
  // The active script, or null.
  static DialogScript* Active();

 private:
  friend struct DialogBroker;
  struct Answer {
    enum Type { ButtonId, FileList, Cancelled } type;
    int id = 0;
    std::vector<std::string> files;
    int from = 0, to = 0;  // a print dialog's page range; 0: all pages
    std::optional<TPrintSettings> print;  // every choice of a print dialog
  };
  std::deque<Answer> answers_;
  std::vector<Record> shown_;
  DialogScript* previous_;
  bool autoOk_ = false;
};

}  // namespace platform
