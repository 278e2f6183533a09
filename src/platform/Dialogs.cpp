// File, print and message dialogs over Qt's, answered by DialogScript in tests.
#include "platform/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageRanges>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QPushButton>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/QtBridge_internal.h"

namespace platform {

using bridge::Q;
using bridge::S;

namespace {

// Runs message, file, folder and print dialogs either for a real user or from a queue of prepared
// answers. The public functions and Execute methods turn their arguments into a request for
// DialogBroker, which asks the active DialogScript first, reports a failure and declines if there
// is no script but a failure handler is set, and opens a Qt dialog otherwise. A script becomes
// active when constructed and hands back to the previous one when destroyed, so nested scripts
// must end in reverse order. Each scripted dialog takes one answer from the front of the queue, if
// there is one, and adds a record of what was shown.
DialogScript* gActive = nullptr;
// Besides receiving failure messages, a handler set here marks the process as headless, which
// keeps the broker from opening real windows.
std::function<void(const std::string&)> gFailure;

// The buttons of a message box (answers in the order shown) and its icon.
struct BoxSpec {
  std::vector<int> buttons;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// The low four bits choose the button set and the next four the icon. They are compared as whole
// values, not tested bit by bit, because the choices in each group exclude one another. An unknown
// button set gives a lone OK.
BoxSpec SpecForFlags(unsigned flags) {
  BoxSpec spec;
  switch (flags & 0xF) {
    case MB_OKCANCEL: spec.buttons = {IDOK, IDCANCEL}; break;
    case MB_ABORTRETRYIGNORE: spec.buttons = {IDABORT, IDRETRY, IDIGNORE}; break;
    case MB_YESNOCANCEL: spec.buttons = {IDYES, IDNO, IDCANCEL}; break;
    case MB_YESNO: spec.buttons = {IDYES, IDNO}; break;
    case MB_RETRYCANCEL: spec.buttons = {IDRETRY, IDCANCEL}; break;
    default: spec.buttons = {IDOK}; break;
  }
  switch (flags & 0xF0) {
    case MB_ICONSTOP: spec.icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: spec.icon = QMessageBox::Question; break;
    case MB_ICONWARNING: spec.icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: spec.icon = QMessageBox::Information; break;
    default: break;
  }
  return spec;
}

// What a box answers when nobody can: Cancel, else No, else its only or first button.
int FallbackAnswer(const std::vector<int>& buttons) {
  for (int id : {IDCANCEL, IDNO})
    if (std::find(buttons.begin(), buttons.end(), id) != buttons.end()) return id;
  return buttons.empty() ? IDCANCEL : buttons.front();
}

// Maps answer ids to Qt's standard buttons, which bring their own text and role. mrAll and
// mrYesToAll share one Qt button; the caller still tells them apart because ShowRealBox pairs each
// created button with its own id.
QMessageBox::StandardButton QtButtonFor(int id) {
  switch (id) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    case mrAll: return QMessageBox::YesToAll;
    case mrNoToAll: return QMessageBox::NoToAll;
    case mrYesToAll: return QMessageBox::YesToAll;
    default: return QMessageBox::Ok;
  }
}

int ShowRealBox(const std::string& text, const std::string& caption, const BoxSpec& spec, int defaultButton) {
  QMessageBox box(spec.icon, Q(caption), Q(text), QMessageBox::NoButton, QApplication::activeWindow());
  // Remembers which id each created button stands for, in display order, so the default index and
  // the click can both be resolved from it.
  std::vector<std::pair<QAbstractButton*, int>> map;
  for (int id : spec.buttons) map.emplace_back(box.addButton(QtButtonFor(id)), id);
  // An index past the last button is ignored, leaving the choice of default to Qt. This happens
  // when MB_DEFBUTTON2 is given for a box with only OK.
  if (defaultButton >= 0 && defaultButton < static_cast<int>(map.size()))
    box.setDefaultButton(static_cast<QPushButton*>(map[static_cast<std::size_t>(defaultButton)].first));
  box.exec();
  for (const auto& [button, id] : map)
    if (box.clickedButton() == button) return id;
  // Reached when the box closed without one of these buttons being reported as clicked.
  return FallbackAnswer(spec.buttons);
}

// "DXF files|*.dxf;*.DXF|All|*.*" -> "DXF files (*.dxf *.DXF);;All (*.*)".
QString QtFilter(const std::string& filter) {
  QStringList out;
  for (const std::string& name : FileTypeNames(filter)) out << Q(name);
  return out.join(";;");
}

}  // namespace

std::vector<std::string> FileTypeNames(const std::string& filter) {
  const QStringList parts = Q(filter).split('|');
  std::vector<std::string> names;
  // Steps through name and pattern pairs. A last name without a pattern is dropped, and so an
  // empty filter yields no names.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    // Simplifying collapses the blanks left by stray separators, so "*.dxf; *.DXF" also becomes
    // "(*.dxf *.DXF)". The comparison with the name's ending needs this exact form.
    const QString shown = "(" + patterns.simplified() + ")";
    const QString name = parts[i].trimmed();
    // Qt reads the patterns from the parentheses at the end of the name; a name that shows them
    // already keeps them once.
    names.push_back(S(name.endsWith(shown) ? name : name + " " + shown));
  }
  return names;
}

namespace {

// Adds the extension only if the last path component has no dot. With "dxf", "/a.b/plan" becomes
// "/a.b/plan.dxf" since its dot belongs to a folder, while "/a/plan.txt" stays as it is.
std::string WithDefaultExt(const std::string& path, const std::string& ext) {
  if (ext.empty() || path.empty()) return path;
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path;
  return path + "." + ext;
}

}  // namespace

// The one place where a dialog meets its script, its failure or the real user.
// The options Qt's print dialog keeps for the printing system (key, value, key, value ...), among
// them the page list typed into "Pages" and the odd or even choice, which QPrinter itself does
// not carry.
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// Every choice of a confirmed print dialog, from the printer it configured.
void ReadPrinter(QPrinter& printer, TPrintDialog& d) {
  d.PrinterName = S(printer.printerName());
  // The file name counts only for PDF output; an empty OutputFile means the job goes to the
  // printer.
  d.OutputFile = printer.outputFormat() == QPrinter::PdfFormat ? S(printer.outputFileName()) : std::string();
  d.Copies = std::max(1, printer.copyCount());
  d.Collate = printer.collateCopies();
  switch (printer.duplex()) {
    case QPrinter::DuplexLongSide: d.Duplex = TDuplex::LongSide; break;
    case QPrinter::DuplexShortSide: d.Duplex = TDuplex::ShortSide; break;
    default: d.Duplex = TDuplex::None; break;
  }
  d.PaperName = S(printer.pageLayout().pageSize().key());
  d.Landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
  // Ranges from an earlier run are cleared first, because the code below takes an empty list to
  // mean that no range has been found yet.
  d.PageRanges.clear();
  d.PrintRange = prAllPages;
  if (printer.printRange() == QPrinter::PageRange) {
    for (const QPageRanges::Range& r : printer.pageRanges().toRangeList()) d.PageRanges.push_back({r.from, r.to});
  }
  std::string pageSet;
  const QStringList options = printer.printEngine() ? printer.printEngine()->property(kCupsOptions).toStringList()
                                                    : QStringList();
  // Options come as alternating keys and values, so the loop moves in twos and skips a trailing
  // key without a value.
  for (qsizetype i = 0; i + 1 < options.size(); i += 2) {
    if (options[i] == QLatin1String("page-set")) pageSet = S(options[i + 1]);
    // A typed page list is used only if QPrinter gave no ranges itself, so the two sources never
    // mix. A list that cannot be parsed leaves the ranges empty, which means all pages.
    if (options[i] == QLatin1String("page-ranges") && d.PageRanges.empty())
      if (const auto ranges = ParsePageRanges(S(options[i + 1]), d.MaxPage)) d.PageRanges = *ranges;
  }
  if (!d.PageRanges.empty()) {
    d.PrintRange = prPageNums;
    // FromPage and ToPage span the whole list: ranges 2-3 and 7-9 give 2 to 9. The gap is known
    // only to PageRanges.
    d.FromPage = d.PageRanges.front().From;
    d.ToPage = d.PageRanges.back().To;
  }
  d.PageSet = pageSet == "odd" ? TPageSet::Odd : pageSet == "even" ? TPageSet::Even : TPageSet::All;
  // With a range of its own starting on an even page, the dialog turned odd into even for the
  // printing system, which counts the pages it is sent: the pages' own numbers count here.
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() % 2 == 0 && d.PageSet != TPageSet::All)
    d.PageSet = d.PageSet == TPageSet::Odd ? TPageSet::Even : TPageSet::Odd;
}

// Holds the code common to all dialogs. In every scripted branch a fitting answer sets the result,
// an unfitting one is used up and reported, and the record is stored last so that it carries the
// final outcome.
struct DialogBroker {
  // A message box: answers a button id of `spec`.
  static int Message(const std::string& text, const std::string& caption, const BoxSpec& spec, int defaultButton) {
    DialogScript* script = gActive;
    if (!script) {
      if (DialogScript::Headless()) {
        DialogScript::Fail("Unexpected message box \"" + caption + "\": " + text);
        return FallbackAnswer(spec.buttons);
      }
      return ShowRealBox(text, caption, spec, defaultButton);
    }
    DialogScript::Record record{DialogScript::Kind::Message, caption, text, "", "", 0};
    // Starts from the fallback, so every failing branch below still returns something the caller
    // can handle.
    int answer = FallbackAnswer(spec.buttons);
    const bool okOnly = spec.buttons.size() == 1 && spec.buttons.front() == IDOK;
    if (script->answers_.empty()) {
      // Automatic OK applies only when the queue is empty and the box offers nothing else. A
      // queued answer is always used first, and a box with a real choice still has to be answered.
      if (script->autoOk_ && okOnly)
        answer = IDOK;
      else
        DialogScript::Fail("Unanswered message box \"" + caption + "\": " + text);
    } else {
      const DialogScript::Answer a = script->answers_.front();
      script->answers_.pop_front();
      // With a Cancel button present, the fallback is already IDCANCEL, so nothing needs setting.
      // Without one the cancel is reported and the fallback returned.
      if (a.type == DialogScript::Answer::Cancelled) {
        if (std::find(spec.buttons.begin(), spec.buttons.end(), IDCANCEL) == spec.buttons.end())
          DialogScript::Fail("Message box \"" + caption + "\" has no Cancel button: " + text);
      } else if (a.type != DialogScript::Answer::ButtonId) {
        DialogScript::Fail("A file was queued but message box \"" + caption + "\" came: " + text);
      } else if (std::find(spec.buttons.begin(), spec.buttons.end(), a.id) == spec.buttons.end()) {
        DialogScript::Fail("Message box \"" + caption + "\" has no button " + std::to_string(a.id) + ": " + text);
      } else {
        answer = a.id;
      }
    }
    record.Answer = answer;
    script->shown_.push_back(record);
    return answer;
  }

  // A file dialog: answers the picked files, or nothing when cancelled.
  static std::optional<std::vector<std::string>> Files(TOpenDialog& d, bool save) {
    const std::string caption = d.Title;
    DialogScript* script = gActive;
    if (!script) {
      if (DialogScript::Headless()) {
        DialogScript::Fail("Unexpected file dialog \"" + caption + "\"");
        return std::nullopt;
      }
      return RealFiles(d, save);
    }
    // The record is filled before the answer is applied, so it shows the file name, folder and
    // filter the dialog was opened with.
    DialogScript::Record record{save ? DialogScript::Kind::Save : DialogScript::Kind::Open, caption, d.FileName,
                                d.InitialDir, d.Filter, 0};
    std::optional<std::vector<std::string>> result;
    if (script->answers_.empty()) {
      DialogScript::Fail("Unanswered file dialog \"" + caption + "\"");
    } else {
      const DialogScript::Answer a = script->answers_.front();
      script->answers_.pop_front();
      // Several files fit only an open dialog with ofAllowMultiSelect; a save dialog takes exactly
      // one, whatever its options say.
      const bool many = !save && Contains(d.Options, ofAllowMultiSelect);
      if (a.type == DialogScript::Answer::FileList && !a.files.empty() && (many || a.files.size() == 1)) {
        // A result is never an empty list, here or in RealFiles. RunDialog depends on that when it
        // reads the first file.
        result = a.files;
        record.Answer = 1;
      } else if (a.type != DialogScript::Answer::Cancelled) {
        DialogScript::Fail("File dialog \"" + caption + "\" got an answer that does not fit it");
      }
    }
    script->shown_.push_back(record);
    return result;
  }

  // A folder dialog: answers the chosen folder, or nothing when cancelled.
  static std::optional<std::string> Folder(const std::string& caption, const std::string& root) {
    // Scripted folders travel in the same answer type as files, and the list must hold exactly one
    // path.
    DialogScript* script = gActive;
    if (!script) {
      if (DialogScript::Headless()) {
        DialogScript::Fail("Unexpected folder dialog \"" + caption + "\"");
        return std::nullopt;
      }
      const QString chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), Q(caption), Q(root));
      // Qt reports a cancelled folder dialog as an empty string.
      if (chosen.isEmpty()) return std::nullopt;
      return S(chosen);
    }
    DialogScript::Record record{DialogScript::Kind::Folder, caption, "", root, "", 0};
    std::optional<std::string> result;
    if (script->answers_.empty()) {
      DialogScript::Fail("Unanswered folder dialog \"" + caption + "\"");
    } else {
      const DialogScript::Answer a = script->answers_.front();
      script->answers_.pop_front();
      if (a.type == DialogScript::Answer::FileList && a.files.size() == 1) {
        result = a.files[0];
        record.Answer = 1;
      } else if (a.type != DialogScript::Answer::Cancelled) {
        DialogScript::Fail("Folder dialog \"" + caption + "\" got an answer that does not fit it");
      }
    }
    script->shown_.push_back(record);
    return result;
  }

  static std::optional<std::vector<std::string>> RealFiles(TOpenDialog& d, bool save) {
    QFileDialog dialog(QApplication::activeWindow(), Q(d.Title), Q(d.InitialDir), QtFilter(d.Filter));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save)
      dialog.setFileMode(QFileDialog::AnyFile);
    else
      dialog.setFileMode(Contains(d.Options, ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                                                                : QFileDialog::ExistingFile);
    // Qt asks before overwriting unless told not to, so the question is switched off except for a
    // save dialog with ofOverwritePrompt.
    if (!save || !Contains(d.Options, ofOverwritePrompt)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!d.DefaultExt.empty()) dialog.setDefaultSuffix(Q(d.DefaultExt));
    const QStringList filters = dialog.nameFilters();
    // FilterIndex counts from 1, so 2 selects filters[1]. Values outside the list leave Qt's own
    // first choice.
    if (d.FilterIndex >= 1 && d.FilterIndex <= filters.size()) dialog.selectNameFilter(filters[d.FilterIndex - 1]);
    if (!d.FileName.empty()) dialog.selectFile(Q(d.FileName));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    std::vector<std::string> files;
    for (const QString& f : dialog.selectedFiles()) files.push_back(S(f));
    if (files.empty()) return std::nullopt;
    return files;
  }

  static bool Print(TPrintDialog& d) {
    DialogScript* script = gActive;
    if (!script) {
      if (DialogScript::Headless()) {
        DialogScript::Fail("Unexpected print dialog");
        return false;
      }
      QPrinter printer;
      // The printer is prepared before the dialog is built on it, so the dialog opens with the
      // current settings. An empty name leaves the system's default printer.
      if (!d.PrinterName.empty()) printer.setPrinterName(Q(d.PrinterName));
      printer.setCopyCount(d.Copies);
      printer.setCollateCopies(d.Collate);
      printer.setPageOrientation(d.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
      QPrintDialog dialog(&printer, QApplication::activeWindow());
      // Page limits and the starting range are passed on only if the caller allows page numbers.
      if (d.PageNums) {
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog.setMinMax(d.MinPage, d.MaxPage);
        printer.setFromTo(d.FromPage, d.ToPage);
      }
      if (dialog.exec() != QDialog::Accepted) return false;
      // Runs only after acceptance, so a cancelled dialog leaves the caller's settings untouched.
      ReadPrinter(printer, d);
      return true;
    }
    DialogScript::Record record{DialogScript::Kind::Print, "Print", "", "", "", 0};
    bool ok = false;
    if (script->answers_.empty()) {
      DialogScript::Fail("Unanswered print dialog");
    } else {
      const DialogScript::Answer a = script->answers_.front();
      script->answers_.pop_front();
      // Answers from PrintWith carry full settings and are handled here; those from PrintPages or
      // a plain Button(IDOK) go to the next branch.
      if (a.type == DialogScript::Answer::ButtonId && a.id == IDOK && a.print) {
        ok = true;
        const TPrintSettings& p = *a.print;
        // An empty printer name or an unset Landscape means no change, so the dialog keeps its own
        // value. The other settings are copied over even when empty.
        if (!p.PrinterName.empty()) d.PrinterName = p.PrinterName;
        d.OutputFile = p.OutputFile;
        d.Copies = p.Copies;
        d.Collate = p.Collate;
        d.PageSet = p.PageSet;
        d.Duplex = p.Duplex;
        d.PaperName = p.PaperName;
        if (p.Landscape) d.Landscape = *p.Landscape;
        d.PageRanges = p.PageRanges;
        if (!p.PageRanges.empty()) {
          // The mismatch is reported, yet the range is still applied and the dialog counts as
          // accepted.
          if (!d.PageNums) DialogScript::Fail("Print dialog without page numbers got a page range");
          d.PrintRange = prPageNums;
          d.FromPage = p.PageRanges.front().From;
          d.ToPage = p.PageRanges.back().To;
        }
      } else if (a.type == DialogScript::Answer::ButtonId && a.id == IDOK) {
        ok = true;
        // A plain OK has from = 0 and leaves the range alone, while PrintPages(2, 5) sets FromPage
        // to 2 and ToPage to 5.
        if (a.from > 0 && d.PageNums) {
          d.PrintRange = prPageNums;
          d.FromPage = a.from;
          d.ToPage = a.to;
        } else if (a.from > 0) {
          DialogScript::Fail("Print dialog without page numbers got a page range");
        }
      }
      else if (a.type != DialogScript::Answer::Cancelled)
        DialogScript::Fail("Print dialog got an answer that does not fit it");
    }
    record.Answer = ok ? 1 : 0;
    script->shown_.push_back(record);
    return ok;
  }
};

// ---------------------------------------------------------------------------------------------

TOpenDialog::TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}

// Runs the dialog and stores the choice. On cancel Files and FileName keep their old values. The
// default extension is added here for real and scripted answers alike, and FileName takes the
// first file after that step.
bool TOpenDialog::RunDialog(bool save) {
  const auto files = DialogBroker::Files(*this, save);
  if (!files) return false;
  Files.Clear();
  for (const auto& f : *files) Files.Add(WithDefaultExt(f, DefaultExt));
  FileName = Files[0];
  return true;
}

bool TOpenDialog::Execute() { return RunDialog(false); }
bool TSaveDialog::Execute() { return RunDialog(true); }

TPrintDialog::TPrintDialog(TComponent* AOwner) : TComponent(AOwner) {}
bool TPrintDialog::Execute() { return DialogBroker::Print(*this); }

// Gathers the dialog's state into one value. An explicit list of ranges wins; otherwise FromPage
// and ToPage become a single range, but only if page numbers are allowed and chosen. An empty
// PageRanges therefore stands for all pages.
TPrintSettings TPrintDialog::Settings() const {
  TPrintSettings s;
  s.PrinterName = PrinterName;
  s.OutputFile = OutputFile;
  s.Copies = Copies;
  s.Collate = Collate;
  if (!PageRanges.empty())
    s.PageRanges = PageRanges;
  else if (PageNums && PrintRange == prPageNums)
    s.PageRanges = {{FromPage, ToPage}};
  s.PageSet = PageSet;
  s.Duplex = Duplex;
  s.PaperName = PaperName;
  s.Landscape = Landscape;
  return s;
}

// The default button is passed as an index counted from 0, so MB_DEFBUTTON2 becomes 1.
int MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  const BoxSpec spec = SpecForFlags(flags);
  return DialogBroker::Message(text, caption, spec, (flags & MB_DEFBUTTON2) ? 1 : 0);
}

int MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int /*helpContext*/) {
  // Fixes the order on screen, since a set of flags has none. The first match is also the default
  // button: mbOK with mbYes shows Yes first. A button missing from this table would not be shown.
  static constexpr std::pair<TMsgDlgButtons, int> kOrder[] = {
      {mbYes, mrYes},     {mbNo, mrNo},   {mbOK, mrOk},           {mbCancel, mrCancel},     {mbAbort, mrAbort},
      {mbRetry, mrRetry}, {mbIgnore, mrIgnore}, {mbAll, mrAll}, {mbNoToAll, mrNoToAll}, {mbYesToAll, mrYesToAll},
  };
  BoxSpec spec;
  for (const auto& [flag, result] : kOrder)
    if (Contains(buttons, flag)) spec.buttons.push_back(result);
  // A box without any button could not be answered, so an empty set gets OK.
  if (spec.buttons.empty()) spec.buttons.push_back(mrOk);
  std::string caption;
  switch (type) {
    case mtWarning: caption = "Warning"; spec.icon = QMessageBox::Warning; break;
    case mtError: caption = "Error"; spec.icon = QMessageBox::Critical; break;
    case mtInformation: caption = "Information"; spec.icon = QMessageBox::Information; break;
    case mtConfirmation: caption = "Confirmation"; spec.icon = QMessageBox::Question; break;
    default: caption = Application->Title(); break;
  }
  return DialogBroker::Message(msg, caption, spec, 0);
}

// Offers OK alone, which makes it one of the boxes a script can accept automatically.
void ShowMessage(const std::string& msg) {
  BoxSpec spec;
  spec.buttons = {IDOK};
  DialogBroker::Message(msg, Application->Title(), spec, 0);
}

// Starts in the current directory if no root is given, and writes to directory only when a folder
// was chosen. Trailing slashes are cut, so "/tmp/out/" becomes "/tmp/out", but a lone "/" is kept.
bool SelectDirectory(const std::string& caption, const std::string& root, std::string& directory) {
  const auto chosen = DialogBroker::Folder(caption, root.empty() ? GetCurrentDir() : root);
  if (!chosen) return false;
  std::string d = *chosen;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  directory = d;
  return true;
}

// ---------------------------------------------------------------------------------------------
// DialogScript

DialogScript::DialogScript() : previous_(gActive) { gActive = this; }

// The previous script is restored before the leftover check, so it is active again when the
// failure handler runs. Unused answers are reported because they mean an expected dialog never
// came.
DialogScript::~DialogScript() {
  gActive = previous_;
  if (!answers_.empty())
    Fail(std::to_string(answers_.size()) + " queued dialog answer(s) were never used");
}

// Queues a button answer and returns the script, so calls can be chained in the order the dialogs
// will appear. The id is not checked until a box takes the answer.
DialogScript& DialogScript::Button(int id) {
  answers_.push_back(Answer{Answer::ButtonId, id, {}, 0, 0, std::nullopt});
  return *this;
}

// Queued as an OK with page numbers. A from of 0 or less counts as no range.
DialogScript& DialogScript::PrintPages(int from, int to) {
  answers_.push_back(Answer{Answer::ButtonId, IDOK, {}, from, to, std::nullopt});
  return *this;
}

DialogScript& DialogScript::PrintWith(const TPrintSettings& settings) {
  answers_.push_back(Answer{Answer::ButtonId, IDOK, {}, 0, 0, settings});
  return *this;
}

DialogScript& DialogScript::Files(std::vector<std::string> paths) {
  answers_.push_back(Answer{Answer::FileList, 0, std::move(paths), 0, 0, std::nullopt});
  return *this;
}

// Fits every kind of dialog, though a message box without a Cancel button reports it as a failure.
DialogScript& DialogScript::Cancel() {
  answers_.push_back(Answer{Answer::Cancelled, 0, {}, 0, 0, std::nullopt});
  return *this;
}

// An empty handler ends headless mode: dialogs without a script then open for real, and failures
// go to stderr.
void DialogScript::SetFailureHandler(std::function<void(const std::string&)> handler) {
  gFailure = std::move(handler);
}

// Reports and returns, so callers must go on with a usable answer of their own unless the handler
// itself leaves by an exception.
void DialogScript::Fail(const std::string& message) {
  if (gFailure)
    gFailure(message);
  else
    std::fprintf(stderr, "DialogScript: %s\n", message.c_str());
}

bool DialogScript::Headless() { return static_cast<bool>(gFailure); }

DialogScript* DialogScript::Active() { return gActive; }

}  // namespace platform
