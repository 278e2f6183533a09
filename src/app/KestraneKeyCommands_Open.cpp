// Opening and importing drawings: contours built from the loose elements of a drawing, their
// processes from layers and colours, and the placing of the drawing on the plate.
#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "app/KestraneDraw.h"
#include "app/KestraneForm.h"
#include "app/KestraneForm_internal.h"
#include "app/KestraneKeyCommands.h"
#include "app/KestraneList.h"
#include "cam/KestraneMain.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Common.h"
#include "model/KestraneTool_Dxf.h"
#include "model/KestraneVar.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"

namespace kestrane {

namespace {

using namespace platform;

constexpr std::size_t maxjobname = 255;  // the job name is a short string
constexpr int materialscompared = 4;     // a load as plate looks at the first four materials only
constexpr int maxpushsteps = 100000;     // no push of an imported part goes on for ever

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool ends_with_nocase(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && lower(s.substr(s.size() - tail.size())) == tail;
}

// The drawing to read for a picked file: a DWG file is read from the DXF file of the same name
// beside it (".dxf", or ".DXF" when only that one is there). The path keeps its letter case.
std::string dxfbeside(const std::string& picked) {
  if (!ends_with_nocase(picked, ".dwg")) return picked;
  const std::string dxf = ChangeFileExt(picked, ".dxf");
  const std::string upper = ChangeFileExt(picked, ".DXF");
  return !FileExists(dxf) && FileExists(upper) ? upper : dxf;
}

// The file name without its folder and without the extension `ext` (any letter case).
std::string stripext(const std::string& path, const std::string& ext) {
  std::string name = ExtractFileName(path);
  if (ends_with_nocase(name, ext)) name.erase(name.size() - ext.size());
  return name;
}

// The folder of a file, without the closing "/" (the root stays "/").
std::string folderof(const std::string& path) {
  std::string folder = ExtractFilePath(path);
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Every contour of the drawing read last became plate through the plate colour alone.
bool allinplatecolour = false;

// The process of a contour from the colour and layer name of its first element; `platecolour`
// tells whether the plate colour alone made it plate.
processtype processof(textptr t, bool& platecolour) {
  const chaindata& d = t->data.chain->data;
  const int c = d.color;
  const std::string& L = layername[std::clamp(d.layernr, 0, maxlayers)];
  const bool bycolour = ignore_layer_checked();
  auto slot = [&](int i) { return c == processcolor[i] && (bycolour || L == processlayer[i]); };
  processtype p = noprocess;
  if (bycolour && L == "plate")
    p = plate;
  else if (L == "ZoV_CutLayer1")
    p = cut;
  else if (L == "ZoV_PressLayer")
    p = mark1;
  else if (slot(1))
    p = cut;
  else if (slot(2))
    p = mark1;
  else if (slot(3))
    p = mark2;
  else if (slot(4))
    p = scrapcutline;
  else if (slot(5))
    p = plate;
  else if (t->ctype == ptclosed)
    p = cut;
  platecolour = p == plate && slot(5);
  if (L == "sheet" || L == "SHEET" || L == "plate" || L == "PLATE") {
    p = plate;
    platecolour = false;
  }
  return p;
}

// Every contour of `which` moves by (dx, dy) exactly once. Moving a contour carries a part's
// holes and inner paths along; with the parent links loosened for the move each contour is
// moved on its own, then the links are put back.
void shiftcontours(const std::vector<textptr>& which, double dx, double dy) {
  std::vector<std::pair<textptr, textptr>> links;
  links.reserve(which.size());
  for (textptr t : which) {
    links.emplace_back(t, t->parent);
    t->parent = nullptr;
  }
  offset_textptrs(which, dx, dy);
  for (const auto& [t, p] : links) t->parent = p;
}

std::vector<textptr> contours_from(textptr head, textptr stop = nullptr) {
  std::size_t n = 0;
  for (textptr t = head; t != stop; t = t->next) ++n;
  std::vector<textptr> out;
  out.reserve(n);
  for (textptr t = head; t != stop; t = t->next) out.push_back(t);
  return out;
}

// A drawing is read beside the job: while one of these lives, the job's contours, its loose
// elements and its name are kept aside and `texthead` and `chainhead` hold only what is read.
// Unless the drawing is taken (replace or prepend), leaving the scope, by an error thrown from
// inside the reading included, frees what was read and puts the job back as it was.
class ReadAside {
 public:
  ReadAside() : job_(texthead), loose_(chainhead), name_(filename) {
    texthead = nullptr;
    chainhead = nullptr;
  }
  ~ReadAside() {
    if (!done_) giveup();
  }
  ReadAside(const ReadAside&) = delete;
  ReadAside& operator=(const ReadAside&) = delete;

  // The job's first contour, kept aside.
  textptr job() const { return job_; }
  // Frees what was read and puts the job back.
  void giveup() {
    done_ = true;
    dispose_all();
    dispose_chain(chainhead);
    texthead = job_;
    chainhead = loose_;
    filename = name_;
  }
  // The contours read become the job; the old job and its loose elements are freed.
  void replace() {
    done_ = true;
    const textptr drawing = texthead;
    dispose_chain(chainhead);
    texthead = job_;
    chainhead = loose_;
    dispose_all();
    dispose_chain(chainhead);
    texthead = drawing;
  }
  // The contours read go in front of the job's, which keeps its loose elements and its name.
  void prepend() {
    done_ = true;
    dispose_chain(chainhead);
    if (texthead == nullptr) {
      texthead = job_;
    } else {
      textptr tail = texthead;
      while (tail->next != nullptr) tail = tail->next;
      tail->next = job_;
    }
    chainhead = loose_;
    filename = name_;
  }

 private:
  textptr job_;
  chainptr loose_;
  std::string name_;
  bool done_ = false;
};

// The message for a drawing that gave no contour: why, or what the drawing held instead.
std::string nothingread(const std::string& fn, const DxfSkipped& skipped) {
  const std::string drawing = "The drawing \"" + fn + "\"";
  if (skipped.not_opened) return drawing + " could not be read.";
  if (skipped.binary) return drawing + " cannot be used: binary DXF is not read.";
  const std::string held = skipped_summary(skipped);
  return drawing + " holds nothing that can be used" + (held.empty() ? "." : ": " + held + ".");
}

// Reads the drawing fn beside the job under the job name `name`. When it gives contours they
// become the job: nothing is selected, its elements drawn twice are counted and what the reading
// found is told in the status text; the answer is true. Otherwise the job, its name included,
// stays as it was and the answer is false.
bool readinsteadofjob(const std::string& fn, const std::string& name, DxfSkipped& skipped) {
  ReadAside aside;
  filename = name;
  skipped = loadpart(fn);
  dispose_chain(chainhead);
  if (texthead == nullptr) return false;  // the aside puts the job back
  aside.replace();
  cselect = cselect1 = cselect2 = nullptr;
  drawntwice = skipped.drawn_twice;
  tellreading(skipped);
  return true;
}

// Load as plate: the last folder of fn names the thickness (its trailing non-digits dropped),
// the folder above it the material, which selects the first four entries of the material list
// it matches without regard to case (the last match wins).
void takeplatefolders(const std::string& fn) {
  const std::string folder = folderof(fn);
  std::string thickness = ExtractFileName(folder);
  const std::string material = ExtractFileName(folderof(folder));
  while (!thickness.empty() && !std::isdigit(static_cast<unsigned char>(thickness.back()))) thickness.pop_back();
  form1->Thickness->Text = thickness;
  TStringList& items = form1->Material->Items;
  const int n = std::min(items.Count(), materialscompared);
  for (int i = 0; i < n; ++i) {
    if (lower(items[i]) == lower(material)) form1->Material->ItemIndex = i;
  }
}

// Places a freshly opened drawing: onto the origin when it holds a plate, else one bump
// distance in from it on a new plate around the parts.
void placedrawing() {
  double xmin = kFarAway, ymin = kFarAway;
  bool plates = false;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->process == plate) {
      plates = true;
      platedata.dx = t->maxx - t->minx;
      platedata.dy = t->maxy - t->miny;
      getplatedata();
    }
    xmin = std::min(xmin, t->minx);
    ymin = std::min(ymin, t->miny);
  }
  // The move is never by -0 (+0 instead), so that the drawing comes out as it would after a
  // second move by nothing, which the settling below then spares.
  const textptr drawing = texthead;
  if (plates) {
    shiftjob(-xmin + 0.0, -ymin + 0.0);
  } else {
    const jobextents moved = shiftjob(partdist - xmin + 0.0, partdist - ymin + 0.0);
    platedefined = false;
    getplatedata(moved);
    newplate();
  }
  // The parts moved before the plate was there: each is told again whether it lies on it.
  settle_every_textptr(drawing);
}

// Pushes the imported part along X until it collides with no other part: coarse steps to the
// right out of the collision, then finer ones back towards x.
void pushclear(textptr part, double x) {
  select(part);
  bouncebackenabled = true;
  double d = 2.0 * (part->maxx - part->minx);
  if (bounceback()) {
    int steps = 0;
    auto colliding = [&] { return bouncebackpart(part, false); };
    while (d > 1.0) {
      while (colliding() && steps++ < maxpushsteps) offset_textptr(part, d, 0.0);
      d /= 3.0;
      while (!colliding() && part->minx > x && steps++ < maxpushsteps) offset_textptr(part, -d, 0.0);
    }
    // The last step back may have ended in a collision: a part is never left touching another.
    const double last = std::max(d, 1.0);
    while (colliding() && steps++ < maxpushsteps) offset_textptr(part, last, 0.0);
  }
  unselect(part);
}

// Imports the drawing fn as a part named fname. False when it added nothing.
bool importone(const std::string& fn, const std::string& fname, double x, double y) {
  ReadAside aside;
  const DxfSkipped skipped = loadpart(fn);
  dispose_chain(chainhead);
  if (texthead == nullptr) {
    aside.giveup();
    ShowMessage(nothingread(fn, skipped));
    return false;
  }
  tellreading(skipped);
  ZoomAll();
  partready = false;
  Draw();
  partready = true;

  auto unusable = [](textptr t) { return t->ctype == ptopen && t->process != mark1 && t->process != mark2; };
  bool open = false;
  for (textptr t = texthead; t != nullptr; t = t->next) open = open || unusable(t);
  if (open && MessageDlg("Open Contours. Use anyway?", mtWarning, mbYes | mbNo) != mrYes) return false;
  // The parts are prepared at once: the user is asked here, as the finish asks for an opened one.
  if (skipped.drawn_twice > 0 &&
      MessageDlg(drawntwicequestion(skipped.drawn_twice, "Use anyway?"), mtWarning, mbYes | mbNo) != mrYes)
    return false;
  for (textptr t = texthead; t != nullptr;) {
    if (unusable(t))
      erase_textptr(t);
    else
      t = t->next;
  }
  if (texthead != nullptr) addcutpath();

  double minx = kFarAway, maxy = -kFarAway;
  bool cuts = false;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    t->id = fname;
    if (t->ctype == ptoutside) addnametopartlist(fname);
    if (t->process == cut) {
      cuts = true;
      minx = std::min(minx, t->minx);
      maxy = std::max(maxy, t->maxy);
    }
  }
  // A drawing's own plate is never imported.
  for (textptr t = texthead; t != nullptr;) {
    if (t->process == plate && t->ctype == ptclosed) {
      erase_part(t);
      t = texthead;
    } else {
      t = t->next;
    }
  }
  if (texthead == nullptr) return false;

  // The new parts are not on the plate until they are moved there.
  for (textptr t = texthead; t != nullptr; t = t->next) t->active = false;
  const textptr first = texthead;
  const textptr job = aside.job();
  aside.prepend();
  const std::vector<textptr> added = contours_from(first, job);
  if (cuts)
    shiftcontours(added, x + 10.0 * imperial - minx, y - 10.0 * imperial - maxy);
  else
    shiftcontours(added, 0.0, 0.0);

  pushclear(first->parent != nullptr ? first->parent : first, x);
  return true;
}

}  // namespace

std::string openedjobname(const std::string& fn) {
  std::string name = lower(stripext(fn, ".dxf"));
  if (name.size() > maxjobname) name.resize(maxjobname);
  return name;
}

std::string openeddrawing() {
  if (!openedfile.empty()) return openedfile;
  std::string path = lastusedpath;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + filename + ".dxf";
}

bool readdrawingagain(const std::string& fn) {
  if (!FileExists(fn)) {
    ShowMessage("The drawing \"" + fn + "\" is not there any more. The job stays as it was.");
    return false;
  }
  const std::string status = form1->Statuslbl->Caption();
  DxfSkipped skipped;
  if (readinsteadofjob(fn, filename, skipped)) return true;
  form1->Statuslbl->Caption = status;
  ShowMessage(nothingread(fn, skipped) + " The job stays as it was.");
  return false;
}

jobextents shiftjob(double dx, double dy) { return offset_every_textptr(dx, dy); }

jobextents shiftjob(const joblist& job, double dx, double dy) {
  return offset_every_textptr(job, dx, dy);
}

int drawntwice = 0;

std::string drawntwicenote(int n) {
  if (n <= 0) return "";
  return (n == 1 ? "1 element is" : std::to_string(n) + " elements are") +
         " drawn twice: check Remove duplicates and open again";
}

std::string drawntwicequestion(int n, const std::string& go) {
  return (n == 1 ? "1 element is" : std::to_string(n) + " elements are") + " drawn twice and may be cut twice. " + go;
}

void tellreading(const DxfSkipped& read) {
  // The warning comes first: a long text is cut at the label's end.
  const std::string loaded = joinnotes(drawntwicenote(read.drawn_twice), form1->Statuslbl->Caption());
  form1->Statuslbl->Caption = joinnotes(loaded, skipped_summary(read));
}

void makecontours() {
  // Every contour carries the job name: stored once, each contour points to it.
  const partname name = filename;
  // The check boxes the filters and look-ups read, asked once for the whole drawing: nothing
  // here changes them.
  const ScopedFilterBoxes boxes;
  int contours = 0, inplatecolour = 0;
  while (chainhead != nullptr) {
    textptr t = trace_next_contour();
    if (t->data.chain == nullptr) {
      // Every element of the trace was filtered out: no contour without a ring.
      erase_text_ptr(texthead, t);
      continue;
    }
    if (t->ctype != ptopen) check_chain(t->data.chain);
    bool platecolour = false;
    t->process = processof(t, platecolour);
    t->id = name;
    ++contours;
    inplatecolour += platecolour;
  }
  allinplatecolour = contours > 0 && inplatecolour == contours;
}

bool drawninplatecolour() { return allinplatecolour; }

DxfSkipped loadpart(const std::string& fn) {
  const DxfSkipped skipped = read_file(fn);
  makecontours();
  return skipped;
}

void opendrawing() {
  Tform1& f = *form1;
  if (f.SetupGb->Visible()) return;
  unselectall();
  Draw();

  TOpenDialog& dialog = *f.OpenDialog1;
  const bool asplate = f.LoadAsPlateCB->Checked();
  dialog.FileName = "";
  dialog.InitialDir = asplate ? f.EditRemanentPath->Text() : lastusedpath;
  dialog.Title = asplate ? lastusedpath : f.EditRemanentPath->Text();
  dialog.Filter = "DXF|*.dxf;*.DXF;";
  dialog.Options = ofHideReadOnly | ofEnableSizing;
  if (!dialog.Execute()) return;

  const std::string picked = dialog.FileName;
  const std::string fn = dxfbeside(picked);
  if (!asplate) lastusedpath = folderof(picked);

  // The drawing is read beside the job: only a drawing that gives contours replaces it.
  DxfSkipped skipped;
  if (!readinsteadofjob(fn, openedjobname(fn), skipped)) {
    f.Statuslbl->Caption = skipped_summary(skipped);
    ShowMessage(nothingread(fn, skipped));
    Draw();
    return;
  }
  openedfile = fn;

  f.CncNameEdit->Text = filename;
  f.MainMenu->Visible = false;
  partready = false;
  f.Thickness->Enabled = true;
  f.Material->Enabled = true;
  f.Process->Enabled = true;
  f.Thickness->SelectAll();
  f.Thickness->Font.Color = clBlack;
  resetallbuttons();

  if (asplate) {
    for (textptr t = texthead; t != nullptr; t = t->next) t->process = plate;
    takeplatefolders(fn);
  }
  placedrawing();

  f.ActiveControl = f.Thickness;
  zoomplate();
}

void importfiles(double x, double y) {
  Tform1& f = *form1;
  if (f.SetupGb->Visible()) return;
  unselectall();
  Draw();

  TOpenDialog& dialog = *f.OpenDialog1;
  dialog.FileName = "";
  dialog.Title = lastusedpath;
  dialog.InitialDir = lastusedpath;
  dialog.Filter = "DXF/DWG filer (*.dxf *.dwg)|*.dxf;*.dwg";
  dialog.Options = ofHideReadOnly | ofAllowMultiSelect | ofEnableSizing;
  if (!dialog.Execute()) return;

  std::vector<std::string> picked;
  for (int i = 0; i < dialog.Files.Count(); ++i) picked.push_back(dialog.Files[i]);
  for (const std::string& file : picked) {
    // The part is named as an opened drawing is: its file name lower-cased; the path keeps its case.
    const std::string fname = lower(stripext(file, ends_with_nocase(file, ".dwg") ? ".dwg" : ".dxf"));
    importone(dxfbeside(file), fname, x, y);
  }
  lastusedpath = folderof(dialog.FileName);
  Draw();
}

}  // namespace kestrane
