// The post definition file: controller words and machine settings.
#include "cam/KestraneMain_Post.h"

#include <array>
#include <utility>

#include "model/KestraneWindow.h"
#include "model/KestraneTool.h"
#include "platform/Files.h"
#include "platform/Forms.h"

namespace kestrane {

namespace {

constexpr std::size_t shortstring = 255;  // longest short string (names, numbers as text)

// The post fields in the order they are read; each reads the block of its own name.
const std::array<std::pair<const char*, std::string posttype::*>, 50> postfields = {{
    {"beginoffile", &posttype::beginoffile},       {"endoffile", &posttype::endoffile},
    {"incremental", &posttype::incremental},       {"absolut", &posttype::absolut},
    {"inch", &posttype::inch},                     {"metric", &posttype::metric},
    {"rapidprefix", &posttype::rapidprefix},       {"lineprefix", &posttype::lineprefix},
    {"linesuffix", &posttype::linesuffix},         {"cwprefix", &posttype::cwprefix},
    {"ccwprefix", &posttype::ccwprefix},           {"cwsuffix", &posttype::cwsuffix},
    {"ccwsuffix", &posttype::ccwsuffix},           {"xprefix", &posttype::xprefix},
    {"yprefix", &posttype::yprefix},               {"iprefix", &posttype::iprefix},
    {"jprefix", &posttype::jprefix},               {"speedprefix", &posttype::speedprefix},
    {"speedvalprefix", &posttype::speedvalprefix}, {"speednormal", &posttype::speednormal},
    {"speedlow", &posttype::speedlow},             {"cutinit", &posttype::cutinit},
    {"mark1init", &posttype::mark1init},           {"mark2init", &posttype::mark2init},
    {"insidecuton", &posttype::insidecuton},       {"outsidecuton", &posttype::outsidecuton},
    {"scrapcuton", &posttype::scrapcuton},         {"insidecutoff", &posttype::insidecutoff},
    {"outsidecutoff", &posttype::outsidecutoff},   {"scrapcutoff", &posttype::scrapcutoff},
    {"beforeleadin", &posttype::beforeleadin},     {"afterleadin", &posttype::afterleadin},
    {"beforeleadout", &posttype::beforeleadout},   {"afterleadout", &posttype::afterleadout},
    {"kerfright", &posttype::kerfright},           {"kerfleft", &posttype::kerfleft},
    {"kerfoff", &posttype::kerfoff},               {"kerfvalprefix", &posttype::kerfvalprefix},
    {"thcenable", &posttype::thcenable},           {"thcdisable", &posttype::thcdisable},
    {"retracton", &posttype::retracton},           {"retractoff", &posttype::retractoff},
    {"offset1on", &posttype::offset1on},           {"offset1off", &posttype::offset1off},
    {"offset2on", &posttype::offset2on},           {"offset2off", &posttype::offset2off},
    {"mark1on", &posttype::mark1on},               {"mark1off", &posttype::mark1off},
    {"mark2on", &posttype::mark2on},               {"mark2off", &posttype::mark2off},
}};

// The controller dialects by the name the post file gives them, compared exactly.
const std::array<std::pair<const char*, nctype>, 12> dialects = {{
    {"burnyessiinc", burnyessiinc},
    {"nc500inc", nc500inc},
    {"koikeinc", koikeinc},
    {"burnywadrinc", burnywadrinc},
    {"steeltailor", steeltailor},
    {"zinser920", zinser920},
    {"Komatsu", Komatsu},
    {"wadrmark", wadrmark},
    {"steeltailorII", steeltailorII},
    {"mvc", mvc},
    {"techserv", techserv},
    {"wadrabs", wadrabs},
}};

// ASCII lower case, as the key comparison wants it; other bytes stay.
char lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

// Whether the line holds the key with the line's capitals read as small letters (the key itself
// as it is); no copy of the line is made, as every key looks through the whole file.
bool holdskey(const std::string& line, const std::string& key) {
  if (key.size() > line.size()) return false;
  const std::size_t last = line.size() - key.size();
  for (std::size_t at = 0; at <= last; ++at) {
    std::size_t k = 0;
    while (k < key.size() && lower(line[at + k]) == key[k]) ++k;
    if (k == key.size()) return true;
  }
  return false;
}

std::string shortvalue(const std::string& key) { return getvalue(key).substr(0, shortstring); }

}  // namespace

std::string getvalue(const std::string& paraname) {
  const platform::TStrings& lines = window().lines(WinMemo::IOmemo);
  const std::string key = "<" + paraname + ">";
  const int count = lines.Count();
  int i = 0;
  while (i < count && !holdskey(lines.Get(i), key)) ++i;
  std::string value;
  if (i == count) return value;
  // A block left open runs to the end of the file, its last line included.
  for (++i; i < count; ++i) {
    const std::string& line = lines.Get(i);
    if (line.find("</>") != std::string::npos) break;
    if (line.empty() || line[0] == ';') continue;
    if (!value.empty()) value += '|';
    value += line;
  }
  return value;
}

bool paramdefined(const std::string& paraname) {
  const std::string key = "<" + paraname + ">";
  for (const std::string& line : window().lines(WinMemo::IOmemo).Items())
    if (holdskey(line, key)) return true;
  return false;
}

void loadpost() {
  const std::string path = defaultpath + postfile;
  if (!platform::FileExists(path)) {
    platform::Application->Terminate();
    return;
  }
  window().lines(WinMemo::IOmemo).LoadFromFile(path);

  postname = shortvalue("postname");
  for (const auto& [key, field] : postfields) post.*field = getvalue(key);
  leadfilename = shortvalue("leadfilename");
  tecfilename = shortvalue("tecfilename");

  ppleadlen = paramdefined("prepierceleadlen") ? strtodouble(shortvalue("prepierceleadlen")) : 15.0 * imperial;
  ppovercut = paramdefined("prepierceovercut") ? strtodouble(shortvalue("prepierceovercut")) : 3.0 * imperial;

  onlinespeed = getvalue("onlinespeed") == "1";
  mvcm18 = getvalue("mvcm18") == "1";

  const std::string dialect = getvalue("machinetype");
  machinetype = burnywadrinc;
  for (const auto& [name, type] : dialects) {
    if (dialect == name) {
      machinetype = type;
      break;
    }
  }

  const std::string traverse = shortvalue("maxtraverse");
  maxtraverselen = traverse.empty() ? 0.0 : strtodouble(traverse);

  window().set_title("Kestrane" + std::string(22, ' ') + "Post: " + postname + std::string(25, ' '));
}

}  // namespace kestrane
