// The post definition on arbitrary bytes: what `loadpost` takes agrees with an own reading of the
// same bytes (lines end at CR LF, LF or a lone CR; a block opens at the first line holding
// "<key>" in any letter case and runs to the next line holding "</>"; empty lines and lines
// starting with ";" are skipped; the rest are joined with "|").
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "cam/KestraneMain_Post.h"
#include "model/KestraneTool.h"
#include "model/KestraneVar.h"
#include "model/KestraneWindow.h"
#include "platform/Forms.h"

using namespace kestrane;

namespace {

std::vector<std::string> own_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string own_value(const std::vector<std::string>& lines, const std::string& key) {
  const std::string open = "<" + key + ">";
  std::size_t i = 0;
  while (i < lines.size() && lower(lines[i]).find(open) == std::string::npos) ++i;
  std::string value;
  if (i == lines.size()) return value;
  for (++i; i < lines.size() && lines[i].find("</>") == std::string::npos; ++i) {
    if (lines[i].empty() || lines[i][0] == ';') continue;
    if (!value.empty()) value += '|';
    value += lines[i];
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  defaultpath = fuzzing::scratch();
  fuzzing::write_file(defaultpath + postfile, data, size);
  const std::vector<std::string> lines = own_lines(std::string(reinterpret_cast<const char*>(data), size));
  post = posttype{};
  loadpost();
  FUZZ_CHECK(!platform::Application->Terminated());
  FUZZ_CHECK(window().lines(WinMemo::IOmemo).Items() == lines);

  FUZZ_CHECK(postname == own_value(lines, "postname").substr(0, 255));
  FUZZ_CHECK(leadfilename == own_value(lines, "leadfilename").substr(0, 255));
  FUZZ_CHECK(tecfilename == own_value(lines, "tecfilename").substr(0, 255));
  FUZZ_CHECK(post.beginoffile == own_value(lines, "beginoffile"));
  FUZZ_CHECK(post.lineprefix == own_value(lines, "lineprefix"));
  FUZZ_CHECK(onlinespeed == (own_value(lines, "onlinespeed") == "1"));
  FUZZ_CHECK(mvcm18 == (own_value(lines, "mvcm18") == "1"));
  const std::string traverse = own_value(lines, "maxtraverse").substr(0, 255);
  FUZZ_CHECK(maxtraverselen == (traverse.empty() ? 0.0 : strtodouble(traverse)));
  for (const char* key : {"postname", "prepierceleadlen", "machinetype", "nosuchkey"}) {
    bool defined = false;
    for (const std::string& l : lines) defined = defined || lower(l).find("<" + std::string(key) + ">") != std::string::npos;
    FUZZ_CHECK(paramdefined(key) == defined);
  }
  return 0;
}
