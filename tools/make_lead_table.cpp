// Builds the binary lead table from its readable source: one ";"-separated row per table entry.
//
// Usage: make_lead_table <source.csv> <output>
// The first line that is neither empty nor a comment ("#" in the first column) names the
// columns with the field names of a lead row; the columns may come in any order and a column
// left out gives 0, false or the empty name. `id` is the entry number unless a column gives it.
// Lead kinds are written as line, arc, arcline or none; flags as 0 or 1. Numbers use "." and
// never follow the locale. Each group must start with its outline row (path 4) followed by
// hole classes (path 3) in ascending `rad`, and the groups of one material and process must
// follow each other in ascending thickness; any fault stops the build with the line it is on.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cam/KestraneMain_Leads.h"
#include "platform/Files.h"

namespace {

using kestrane::leadtype;

struct fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ';')) fields.push_back(field);
  if (!line.empty() && line.back() == ';') fields.emplace_back();
  return fields;
}

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

double number(const std::string& s) {
  double v = 0.0;
  const char* end = s.data() + s.size();
  const auto [at, ec] = std::from_chars(s.data(), end, v);
  if (s.empty() || ec != std::errc() || at != end) throw fault("\"" + s + "\" is no number");
  return v;
}

int whole(const std::string& s) {
  int v = 0;
  const char* end = s.data() + s.size();
  const auto [at, ec] = std::from_chars(s.data(), end, v);
  if (s.empty() || ec != std::errc() || at != end) throw fault("\"" + s + "\" is no whole number");
  return v;
}

bool flag(const std::string& s) {
  if (s == "0") return false;
  if (s == "1") return true;
  throw fault("\"" + s + "\" is no flag (0 or 1)");
}

kestrane::leadtypes kind(const std::string& s) {
  if (s == "line") return kestrane::leadline;
  if (s == "arc") return kestrane::leadarc;
  if (s == "arcline") return kestrane::leadarcline;
  if (s == "none") return kestrane::leadnone;
  throw fault("\"" + s + "\" is no lead kind (line, arc, arcline, none)");
}

std::string name(const std::string& s) {
  if (s.empty() || s.size() > kestrane::leadstringlen) throw fault("a name must hold 1 to 100 characters");
  return s;
}

using setter = std::function<void(leadtype&, const std::string&)>;

std::map<std::string, setter> columns() {
  std::map<std::string, setter> c;
  const auto real = [&c](const char* key, double leadtype::*f) {
    c[key] = [f](leadtype& l, const std::string& s) { l.*f = number(s); };
  };
  const auto integer = [&c](const char* key, int leadtype::*f) {
    c[key] = [f](leadtype& l, const std::string& s) { l.*f = whole(s); };
  };
  const auto boolean = [&c](const char* key, bool leadtype::*f) {
    c[key] = [f](leadtype& l, const std::string& s) { l.*f = flag(s); };
  };
  integer("id", &leadtype::id);
  integer("path", &leadtype::path);
  c["material"] = [](leadtype& l, const std::string& s) { l.material = name(s); };
  c["process"] = [](leadtype& l, const std::string& s) { l.process = name(s); };
  c["litype"] = [](leadtype& l, const std::string& s) { l.litype = kind(s); };
  c["lotype"] = [](leadtype& l, const std::string& s) { l.lotype = kind(s); };
  for (auto [key, f] : {std::pair{"thickness", &leadtype::thickness}, {"rad", &leadtype::rad},
                        {"defaultspeed", &leadtype::defaultspeed}, {"kerf", &leadtype::kerf},
                        {"lilinelen", &leadtype::lilinelen}, {"lilineang", &leadtype::lilineang},
                        {"liarcang", &leadtype::liarcang}, {"liarcradius", &leadtype::liarcradius},
                        {"lolinelen", &leadtype::lolinelen}, {"lolineang", &leadtype::lolineang},
                        {"loarcang", &leadtype::loarcang}, {"loarcradius", &leadtype::loarcradius},
                        {"speedpct", &leadtype::speedpct}, {"speed85radius", &leadtype::speed85radius},
                        {"speed65radius", &leadtype::speed65radius}, {"speed50radius", &leadtype::speed50radius},
                        {"piercetime", &leadtype::piercetime}, {"overcut", &leadtype::overcut},
                        {"td2", &leadtype::td2}, {"td3", &leadtype::td3}, {"td4", &leadtype::td4},
                        {"td5", &leadtype::td5}})
    real(key, f);
  for (auto [key, f] : {std::pair{"ti1", &leadtype::ti1}, {"ti2", &leadtype::ti2}, {"ti3", &leadtype::ti3},
                        {"ti4", &leadtype::ti4}, {"ti5", &leadtype::ti5}})
    integer(key, f);
  for (auto [key, f] : {std::pair{"thclock", &leadtype::thclock}, {"noretract", &leadtype::noretract},
                        {"snapept", &leadtype::snapept}, {"snapmid", &leadtype::snapmid},
                        {"snapcenter", &leadtype::snapcenter}, {"ignore", &leadtype::ignore},
                        {"prepierce", &leadtype::prepierce}, {"centrummark", &leadtype::centrummark},
                        {"addprepierce", &leadtype::addprepierce}, {"tb5", &leadtype::tb5}})
    boolean(key, f);
  return c;
}

// Every group: an outline row, then hole classes of the same material, process and thickness
// with rising limits. The groups of one material and process follow each other with rising
// thickness, as the group search takes the valid thicknesses from their first and last rows;
// `ended` holds the materials and processes whose groups are complete.
void checkgroup(const leadtype& row, const leadtype* previous, std::set<std::pair<std::string, std::string>>& ended) {
  if (row.path != 3 && row.path != 4) throw fault("path must be 3 (hole) or 4 (outline)");
  if (row.path == 4) {
    if (previous == nullptr) return;
    if (previous->material == row.material && previous->process == row.process) {
      if (!(previous->thickness < row.thickness))
        throw fault("the groups of a material and process must rise in thickness, one outline row each");
      return;
    }
    ended.emplace(previous->material, previous->process);
    if (ended.count({row.material, row.process}) != 0)
      throw fault("the groups of a material and process must follow each other");
    return;
  }
  if (previous == nullptr) throw fault("a hole class must follow the outline row of its group");
  if (previous->material != row.material || previous->process != row.process ||
      previous->thickness != row.thickness)
    throw fault("a hole class must follow its group's outline row");
  if (previous->path == 3 && !(previous->rad < row.rad)) throw fault("hole classes must rise in rad");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_lead_table <source.csv> <output>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  const auto setters = columns();
  std::vector<const setter*> header;
  std::vector<std::string> headernames;
  std::vector<leadtype> rows;
  std::set<std::pair<std::string, std::string>> ended;
  std::string line;
  int lineno = 0;
  try {
    while (std::getline(in, line)) {
      ++lineno;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (trim(line).empty() || line[0] == '#') continue;
      const std::vector<std::string> fields = split(line);
      if (header.empty()) {
        for (const std::string& f : fields) {
          const auto it = setters.find(trim(f));
          if (it == setters.end()) throw fault("unknown column \"" + trim(f) + "\"");
          header.push_back(&it->second);
          headernames.push_back(trim(f));
        }
        continue;
      }
      if (fields.size() != header.size())
        throw fault(std::to_string(fields.size()) + " fields where the header names " + std::to_string(header.size()));
      leadtype row;
      row.id = static_cast<int>(rows.size()) + 1;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        try {
          (*header[i])(row, trim(fields[i]));
        } catch (const fault& f) {
          throw fault(headernames[i] + ": " + f.what());
        }
      }
      checkgroup(row, rows.empty() ? nullptr : &rows.back(), ended);
      if (rows.size() == static_cast<std::size_t>(kestrane::maxleads)) throw fault("more than 3000 rows");
      rows.push_back(row);
    }
    if (rows.empty()) throw fault("no rows");
  } catch (const fault& f) {
    std::fprintf(stderr, "%s:%d: %s\n", argv[1], lineno, f.what());
    return 1;
  }

  std::string bytes;
  for (const leadtype& row : rows) {
    const kestrane::leadrecord r = kestrane::encodelead(row);
    bytes.append(reinterpret_cast<const char*>(&r), kestrane::leadrecordsize);
  }
  try {
    platform::WriteAllBytes(argv[2], bytes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
