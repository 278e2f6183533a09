// The technology table: row matching, the grid editor and the write-back.
#include "cam/KestraneMain_Tec.h"

#include <algorithm>
#include <charconv>

#include "cam/KestraneMain_Post.h"
#include "model/KestraneTool.h"
#include "model/KestraneWindow.h"
#include "platform/Errors.h"
#include "platform/Files.h"

namespace kestrane {

namespace {

// Folds only A to Z, so bytes outside ASCII pass through unchanged whatever the locale.
std::string lowercase(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

// Strips every byte up to the space, tabs and control characters included. The unsigned cast keeps
// bytes above 127 from counting as negative and being taken for blanks. Text of blanks alone gives
// "".
std::string trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// A whole number as the runtime reads one (blanks around it allowed); otherwise EConvertError.
int wholenumber(const std::string& text) {
  const std::string t = trimmed(text);
  int v = 0;
  const char* b = t.data();
  const char* e = t.data() + t.size();
  // from_chars accepts a minus sign but no plus, so a leading plus is stepped over first.
  if (b != e && *b == '+') ++b;
  const auto r = std::from_chars(b, e, v);
  // The end pointer must be reached, so "5x" is refused although its digits convert; a number too
  // large for int fails through the error code.
  if (t.empty() || r.ec != std::errc() || r.ptr != e)
    throw EConvertError("'" + text + "' is not a valid integer value");
  return v;
}

struct columns {
  std::size_t material = 0, process = 0, thickness = 0;
};

// The key line "Thickness;Material;Process" gives thickness 0, material 1 and process 2.
columns findcolumns(const std::string& keyline) {
  columns c;
  const std::vector<std::string> keys = MySplit(keyline, ';');
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string k = lowercase(keys[i]);
    if (k == "material") c.material = i;
    if (k == "process") c.process = i;
    if (k == "thickness") c.thickness = i;
  }
  return c;
}

// The current lead group's first row, or nullptr when there is none.
const leadtype* reference() {
  // The range is checked before indexing. The pointer returned is a view into `leads`, not an
  // owned copy.
  if (minlead < decltype(leads)::Low || minlead > decltype(leads)::High) return nullptr;
  return leads[minlead].get();
}

// Index of the last line from line 2 on that matches ref, or 0; `exact` compares material and
// process as they stand, otherwise with blanks trimmed.
int matchingline(const platform::TStrings& lines, const columns& c, const leadtype& ref, bool exact) {
  // 0 can mean "none" because index 0 is the key line, which the loop never visits.
  int found = 0;
  for (int i = 1; i < lines.Count(); ++i) {
    const std::vector<std::string> f = MySplit(lines.Get(i), ';');
    if (f.empty() || f[0].empty()) continue;
    // A row too short to hold the furthest of the three columns is skipped; the indexing below
    // relies on this.
    if (std::max({c.material, c.process, c.thickness}) >= f.size()) continue;
    const bool same = exact ? f[c.material] == ref.material && f[c.process] == ref.process
                            : trimmed(f[c.material]) == trimmed(ref.material) &&
                                  trimmed(f[c.process]) == trimmed(ref.process);
    // The thickness is converted only once both names agree, and must then be exactly equal, with
    // no tolerance.
    if (same && strtodouble(f[c.thickness]) == ref.thickness) found = i;
  }
  return found;
}

// The table to read: the user's copy in the user's data folder once the editor has written one
// there (an installed program's folder is not the user's to write), else the program folder's.
std::string tecfile() { return platform::UserFileToRead(defaultpath + tecfilename); }

// An empty name is ruled out first, since the path would otherwise be `defaultpath` alone.
bool tecfile_present() { return !tecfilename.empty() && platform::FileExists(tecfile()); }

}  // namespace

// Empty fields are kept, also after a final separator, so positions match the column numbers:
// "a;;b;" gives "a", "", "b" and "".
std::vector<std::string> MySplit(const std::string& s, char Separator) {
  std::vector<std::string> fields;
  if (s.empty()) return fields;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = s.find(Separator, from);
    const std::size_t end = at == std::string::npos ? s.size() : at;
    // Clipping drops only the tail of this field; the search goes on behind its separator, so
    // later fields keep their numbers.
    fields.push_back(s.substr(from, std::min(end - from, tecfieldlen)));
    if (at == std::string::npos) return fields;
    from = at + 1;
  }
}

void readtecfile() {
  if (!tecfile_present()) return;
  platform::TStrings& lines = window().lines(WinMemo::IOmemo);
  lines.LoadFromFile(tecfile());
  const leadtype* ref = reference();
  if (ref != nullptr && lines.Count() > 0) {
    const int row = matchingline(lines, findcolumns(lines.Get(0)), *ref, false);
    if (row > 0) {
      // Values and labels are replaced together, and only on a match. A row above 0 also
      // guarantees that line index 1 exists.
      tecdata = MySplit(lines.Get(row), ';');
      teclabel = MySplit(lines.Get(1), ';');
    }
  }
  lines.Clear();
}

// Works in two stages: the markers are collected from the post text and sorted, then the grid is
// built. Conversions and the limit check that can throw come in the first stage, before the grid
// is touched.
void tecedit() {
  JobWindow& w = window();
  platform::TStrings& lines = w.lines(WinMemo::IOmemo);
  lines.Clear();
  lines.LoadFromFile(defaultpath + postfile);

  auto labelof = [](int n) {
    return n >= 0 && static_cast<std::size_t>(n) < teclabel.size() ? teclabel[static_cast<std::size_t>(n)]
                                                                    : std::string();
  };
  std::vector<std::string> numbers;
  int widest = 0;
  for (const std::string& original : lines.Items()) {
    // The markers are cut out of a copy, so the text in the memo stays whole.
    std::string line = original;
    // Each turn erases the marker it found, so the search can restart at the front: "X<#5>Y"
    // yields "5" and leaves "XY".
    for (std::size_t at = line.find("<#"); at != std::string::npos; at = line.find("<#")) {
      const std::size_t close = line.find('>', at + 2);
      if (close == std::string::npos) break;  // an unclosed marker is no parameter
      const std::string number = line.substr(at + 2, close - at - 2);
      line.erase(at, close - at + 1);
      const int n = wholenumber(number);
      if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) {
        if (numbers.size() == maxtecparams) throw platform::ERangeError();
        numbers.push_back(number);
      }
      widest = std::max(widest, w.text_width(WinGrid::TecEdit, labelof(n)));
      const std::string label = lowercase(labelof(n));
      for (const char* word : {"enum", "speed", "thickness", "material", "str?m"}) {
        if (label.find(word) != std::string::npos) {
          // The number was listed just above or by an earlier marker, so the find succeeds.
          // Leaving the loop at once matters: a second matching word would find nothing and erase
          // at the end.
          numbers.erase(std::find(numbers.begin(), numbers.end(), number));
          break;
        }
      }
    }
  }
  // Sorted by value, since as text "10" would come before "9". Every entry has been converted once
  // already, so the comparison cannot throw.
  std::stable_sort(numbers.begin(), numbers.end(),
                   [](const std::string& a, const std::string& b) { return wholenumber(a) < wholenumber(b); });

  w.set_caption(WinLabel::Tecfilename, tecfilename);
  // A widest label of 80 gives columns of 20, 100 and 100, a grid of 224 and a panel of 244.
  const int widths[3] = {20, widest + 20, 100};
  w.set_shape(WinGrid::TecEdit, 3, 2);
  w.set_cell(WinGrid::TecEdit, 0, 0, "#");
  w.set_cell(WinGrid::TecEdit, 1, 0, "Parameter");
  w.set_cell(WinGrid::TecEdit, 2, 0, "Value");
  for (int c = 0; c < 3; ++c) w.set_col_width(WinGrid::TecEdit, c, widths[c]);
  const int gridwidth = widths[0] + widths[1] + widths[2] + 4;
  w.set_width(WinGrid::TecEdit, gridwidth);
  w.set_width(WinPanel::EditTecFile, gridwidth + 20);
  int row = 1;
  for (const std::string& number : numbers) {
    const int n = wholenumber(number);
    w.set_shape(WinGrid::TecEdit, 3, row + 1);
    w.set_row_height(WinGrid::TecEdit, row, 20);
    w.set_cell(WinGrid::TecEdit, 0, row, number);
    w.set_cell(WinGrid::TecEdit, 1, row, labelof(n));
    w.set_cell(WinGrid::TecEdit, 2, row,
               n >= 0 && static_cast<std::size_t>(n) < tecdata.size() ? tecdata[static_cast<std::size_t>(n)] : "");
    ++row;
  }
}

// The matching row is looked up first, then the grid goes into `tecdata`, then the file is
// written. Without a table file it returns before reading the grid, and `tecdata` stays as it was.
void writetecfile() {
  if (!tecfile_present()) return;
  JobWindow& w = window();
  platform::TStrings& lines = w.lines(WinMemo::IOmemo);
  lines.LoadFromFile(tecfile());
  const leadtype* ref = reference();
  const int row = ref != nullptr && lines.Count() > 0 ? matchingline(lines, findcolumns(lines.Get(0)), *ref, true) : 0;

  // Row 0 holds the headings; the first row without a number ends the list.
  for (int i = 1; i < w.row_count(WinGrid::TecEdit) && !w.cell(WinGrid::TecEdit, 0, i).empty(); ++i) {
    std::string value = w.cell(WinGrid::TecEdit, 2, i);
    if (value.empty()) {
      value.assign(1, '0');  // (not = "0": g++ 12 warns falsely on that)
      // The zero is put back into the grid too, so the editor shows what is stored.
      w.set_cell(WinGrid::TecEdit, 2, i, value);
    }
    const int n = wholenumber(w.cell(WinGrid::TecEdit, 0, i));
    // `tecdata` never grows here: with 12 fields, a value for number 12 is dropped.
    if (n >= 0 && static_cast<std::size_t>(n) < tecdata.size())
      tecdata[static_cast<std::size_t>(n)] = value.substr(0, tecfieldlen);
  }
  // Without a matching row the file stays untouched, but the edited values are already in
  // `tecdata`.
  if (row == 0) return;

  // The row is written whole: cutting it to a short string would drop its last fields.
  std::string joined;
  // Reverses MySplit: empty fields still get their separators, so the columns stay in place.
  for (std::size_t i = 0; i < tecdata.size(); ++i) {
    if (i > 0) joined += ';';
    joined += tecdata[i];
  }
  lines.Put(row, joined);
  platform::WriteUserFile(defaultpath + tecfilename, lines.GetText());
}

}  // namespace kestrane
