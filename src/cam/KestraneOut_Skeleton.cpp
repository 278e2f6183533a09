// The plate skeleton writer.
#include "cam/KestraneOut_Skeleton.h"

#include <charconv>
#include <string>

#include "cam/KestraneMain_Kerf.h"
#include "model/KestraneOut.h"
#include "model/KestraneOut_internal.h"
#include "model/KestraneVar.h"
#include "model/KestraneWindow.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"

namespace kestrane {

namespace {

// A folder name taken from a control: no "/" and no "..", so that nothing lands outside the
// remnant folder.
std::string foldername(std::string s) {
  std::string out;
  for (char c : s)
    if (c != '/') out += c;
  // Slashes go first because removing one can bring two dots together: "./." becomes ".." and is
  // then erased. The search repeats until no pair is left, so "..." ends as ".".
  for (std::size_t at; (at = out.find("..")) != std::string::npos;) out.erase(at, 2);
  return out;
}

// The bump distance typed in its field, "." or "," as the decimal point; the value in force
// when the text is no number.
double typed_partdist(std::string text) {
  for (char& c : text)
    if (c == ',') c = '.';
  const std::size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return partdist;
  double v = 0.0;
  const auto r = std::from_chars(text.data() + b, text.data() + text.size(), v);
  // The whole rest of the text must be a number: "12,5" gives 12.5, but "12,5 mm", or even a
  // trailing blank, keeps `partdist`.
  return r.ec == std::errc() && r.ptr == text.data() + text.size() ? v : partdist;
}

// Returns an empty string when nothing is selected or the index lies outside the list.
std::string selected_material() {
  JobWindow& w = window();
  const int i = w.item_index(WinCombo::Material);
  const platform::TStrings& items = w.items(WinCombo::Material);
  return i >= 0 && i < items.Count() ? items.Get(i) : std::string();
}

}  // namespace

// Takes colour and layer from the plate, asks for a file name, then gives each contour to be
// written the typed bump distance as its kerf and writes the resulting ring as DXF.
void saveplateasremanent(const std::string& fn) {
  JobWindow& w = window();
  // The plate's colour and layer; the last plate contour wins.
  int platecolor = 0;
  std::string platelayer = "0";
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->process != plate || t->data.chain == nullptr) continue;
    platecolor = t->data.chain->data.color;
    platelayer = layername[t->data.chain->data.layernr];
    if (platelayer.empty()) platelayer = "0";
  }

  const std::string material = foldername(selected_material());
  const std::string thickness = foldername(w.text(WinEdit::Thickness)) + "mm";
  const std::string folder = w.text(WinEdit::RemanentPath) + "/" + material + "/" + thickness;
  // The folder is made before the dialog opens in it, so it remains even when the user cancels.
  if (!platform::DirectoryExists(folder)) platform::ForceDirectories(folder);

  platform::TSaveDialog& dialog = w.save_dialog(WinDialog::SaveDialog1);
  dialog.FileName = fn;
  dialog.InitialDir = folder;
  dialog.DefaultExt = "dxf";
  dialog.Title = "Save skeleton as";
  if (!dialog.Execute()) {
    if (platform::FileExists(folder + "/" + fn) &&
        platform::MessageBox(material + "/" + thickness + "/" + fn, "Erase skeleton", platform::MB_YESNO) ==
            platform::IDYES)
      platform::DeleteFile(folder + "/" + dialog.FileName);
    // Cancelling leaves before `partdist` or any contour's kerf has changed.
    return;
  }

  internal::dxf_begin();
  // This changes the shared bump distance for good, and must come before the loop, which copies it
  // into each lead.
  partdist = typed_partdist(w.text(WinEdit::PartDist));
  const int plateindex = colortodxfcolor(platecolor);
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (!t->active || t->ctype == ptinside) continue;
    t->lead.edit().kerf = partdist;
    kerf_chain(t);
    // The ring is read only after `kerf_chain` has run, so what is written is the ring as that
    // call leaves it.
    const chainptr ring = t->data.chain;
    if (ring == nullptr) continue;
    // With `mvcm18` each contour keeps its own colour on layer "sheet"; otherwise all share the
    // plate's colour and layer.
    const int c = mvcm18 ? colortodxfcolor(ring->data.color) : plateindex;
    const std::string layer = mvcm18 ? std::string("sheet") : platelayer;
    chainptr e = ring;
    do {
      internal::dxf_element(e->data, c, layer);
      e = e->next;
    } while (e != ring);
  }
  internal::dxf_end(dialog.FileName);
  writeborder();
}

}  // namespace kestrane
