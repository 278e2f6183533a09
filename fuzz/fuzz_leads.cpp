// The lead table file on arbitrary bytes: every whole record loads, a save writes back exactly the
// bytes it read (padding, spare fields and odd name or Boolean bytes included), a table over its
// limit is refused whole, and the group search and the row choice stay inside the table.
#include <charconv>
#include <cmath>
#include <string>

#include "FuzzSupport.h"
#include "cam/KestraneMain_Leads.h"
#include "model/KestraneVar.h"
#include "model/KestraneWindow.h"
#include "platform/Forms.h"

using namespace kestrane;

namespace {

std::string number(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// One contour of a one-element ring, of the given kind and size.
struct contour {
  chaintype node;
  texttype t;
  contour(int ctype, double radius) {
    node.next = node.prev = &node;
    node.data.radius = radius;
    node.data.dir = radius != 0.0 ? CW : NODIR;
    t.data.chain = &node;
    t.ctype = ctype;
    t.minwidth = 2.0 * radius;
  }
};

// The group search for one thickness: a valid one names a group of the chosen material and
// process inside the table, and every contour kind takes a row of that group or none.
void choose(int rows, const std::string& thickness, int material, int process) {
  LooseWindow& w = static_cast<LooseWindow&>(window());
  getallmaterialtypes();
  const int materials = w.items(WinCombo::Material).Count();
  if (materials > 0) w.set_item_index(WinCombo::Material, material % materials);
  if (materials > 0) getallprocesstypes(w.items(WinCombo::Material).Get(w.item_index(WinCombo::Material)));
  const int processes = w.items(WinCombo::Process).Count();
  if (processes > 0) w.set_item_index(WinCombo::Process, process % processes);
  w.set_text(WinEdit::Thickness, thickness);
  getleadsminmax();
  FUZZ_CHECK(minlead >= 0 && maxlead >= minlead && maxlead <= rows);
  FUZZ_CHECK(currentlead == minlead);
  if (thickness_process_valid) {
    FUZZ_CHECK(minlead >= 1);
    FUZZ_CHECK(leads[minlead]->material == w.items(WinCombo::Material).Get(w.item_index(WinCombo::Material)));
    FUZZ_CHECK(leads[minlead]->process == w.items(WinCombo::Process).Get(w.item_index(WinCombo::Process)));
  }
  for (int kind : {ptoutside, ptinside, ptopen, ptclosed}) {
    for (double radius : {0.0, 0.5, 7.0, 1e6}) {
      contour c(kind, radius);
      c.t.lead.edit().id = -12345;
      setleadsdata(&c.t);
      if (minlead == 0) FUZZ_CHECK(c.t.lead->id == -12345);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  defaultpath = fuzzing::scratch();
  leadfilename = "fuzz.led";
  const std::string path = defaultpath + leadfilename;
  fuzzing::write_file(path, data, size);
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t records = size / leadrecordsize;
  minlead = maxlead = currentlead = 0;
  int rows = 0;
  try {
    rows = loadleaddata();
  } catch (const ELeadTableError&) {
    FUZZ_CHECK(records > static_cast<std::size_t>(maxleads));
    FUZZ_CHECK(leads[1] == nullptr);
    return 0;
  }
  FUZZ_CHECK(static_cast<std::size_t>(rows) == records);
  for (int i = 1; i <= rows; ++i) FUZZ_CHECK(leads[i] != nullptr);
  if (rows < maxleads) FUZZ_CHECK(leads[rows + 1] == nullptr);

  // Saved unchanged, the file holds the whole records it was read from, byte for byte; an empty
  // table leaves the file alone.
  FUZZ_CHECK(saveleaddata() == (rows > 0));
  const std::string saved = fuzzing::read_file(path);
  if (rows > 0)
    FUZZ_CHECK(saved == input.substr(0, records * leadrecordsize));
  else
    FUZZ_CHECK(saved == input);

  if (rows > 0) {
    const int k = static_cast<int>(size % static_cast<std::size_t>(rows)) + 1;
    const double t = leads[k]->thickness;
    const int material = size > 0 ? data[0] : 0;
    const int process = size > 1 ? data[1] : 0;
    choose(rows, number(t), material, process);
    choose(rows, number(t + 0.3), material, process);
    choose(rows, number(t * 3 + 1e7), material, process);
    choose(rows, "not a number", material, process);
  }
  clearleaddata();
  platform::Application->ResetTermination();
  return 0;
}
