// The INI settings store on arbitrary bytes: every value reads as an own reading of the file says
// (lines end at CR LF, LF or a lone CR; "[name]" opens a section, "name=value" holds a value, the
// first of a name counts, names in any ASCII letter case); a write changes only its own line,
// keeps every other byte and every other line, reads back as written and leaves every other value
// as it was; writing the same value again leaves the file alone; a new name added to the section
// adds exactly one line.
#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "platform/Env.h"
#include "platform/Errors.h"
#include "platform/Settings.h"

namespace {

struct Entry {
  std::string section, name, value;
};

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The values of a text in file order; `sections` gets the section names of its headers and
// `lines` the number of its lines.
std::vector<Entry> own_reading(const std::string& text, std::vector<std::string>* sections = nullptr,
                               std::size_t* lines = nullptr) {
  std::vector<Entry> entries;
  std::string section;
  if (lines != nullptr) *lines = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    const std::string s = text.substr(pos, end - pos);
    pos = end + (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    if (lines != nullptr) ++*lines;
    const std::size_t close = s.rfind(']');
    if (!s.empty() && s[0] == '[' && close != std::string::npos &&
        s.find_first_not_of(" \t", close + 1) == std::string::npos) {
      section = s.substr(1, close - 1);
      if (sections != nullptr) sections->push_back(section);
      continue;
    }
    const std::size_t eq = s.find('=');
    if (eq != std::string::npos && s[0] != '[' && s[0] != ';') entries.push_back({section, s.substr(0, eq), s.substr(eq + 1)});
  }
  return entries;
}

// The value of the first entry of that section and name, as the store finds it.
const Entry* find(const std::vector<Entry>& entries, const std::string& section, const std::string& name) {
  for (const Entry& e : entries)
    if (lower(e.section) == lower(section) && lower(e.name) == lower(name)) return &e;
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = fuzzing::scratch() + "Kestrane.ini";
  platform::OverrideSettingsFile(file);
  fuzzing::write_file(file, data, size);
  const std::string before(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> sections;
  std::size_t lines_before = 0;
  const std::vector<Entry> entries = own_reading(before, &sections, &lines_before);

  platform::TRegIniFile ini("Software\\Kestrane");
  for (const Entry& e : entries) FUZZ_CHECK(ini.ReadString(e.section, e.name, "\x01") == find(entries, e.section, e.name)->value);

  // Write to an existing value when there is one (chosen by the input's length), else a new one.
  std::string section = "Fuzz", name = "Written";
  if (!entries.empty()) {
    const Entry& e = entries[size % entries.size()];
    section = e.section;
    name = e.name;
  }
  const std::string value = "v=" + std::to_string(size);
  try {
    ini.WriteString(section, name, value);
  } catch (const platform::Exception&) {
    // A name that cannot be stored: the file is untouched.
    FUZZ_CHECK(fuzzing::read_file(file) == before);
    return 0;
  }
  const std::string after = fuzzing::read_file(file);
  FUZZ_CHECK(ini.ReadString(section, name, "\x01") == value);
  for (const Entry& e : entries) {
    if (lower(e.section) == lower(section) && lower(e.name) == lower(name)) continue;
    FUZZ_CHECK(ini.ReadString(e.section, e.name, "\x01") == find(entries, e.section, e.name)->value, e.name);
  }
  // Everything but the changed or added line is kept: the bytes that differ lie within one line.
  std::size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  std::size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  const std::string gone = before.substr(head, before.size() - head - tail);
  FUZZ_CHECK(gone.find_first_of("\r\n") == std::string::npos, gone);
  // No line is lost or joined to another: a changed value keeps the count, an added one adds its
  // line, and its section's header when the section is new.
  std::size_t lines_after = 0;
  own_reading(after, nullptr, &lines_after);
  bool known = section.empty();
  for (const std::string& s : sections) known = known || lower(s) == lower(section);
  const std::size_t added = find(entries, section, name) != nullptr ? 0 : known ? 1 : 2;
  FUZZ_CHECK(lines_after == lines_before + added, std::to_string(lines_after) + " lines, not " +
                                                      std::to_string(lines_before + added));
  ini.WriteString(section, name, value);
  FUZZ_CHECK(fuzzing::read_file(file) == after);

  // A new name in that section adds its one line after the section's values and keeps every
  // other line and value.
  const std::string fresh = "Fuzz added";
  if (find(entries, section, fresh) != nullptr) return 0;
  ini.WriteString(section, fresh, value);
  std::size_t lines_added = 0;
  own_reading(fuzzing::read_file(file), nullptr, &lines_added);
  FUZZ_CHECK(lines_added == lines_after + 1, std::to_string(lines_added) + " lines, not " +
                                                 std::to_string(lines_after + 1));
  FUZZ_CHECK(ini.ReadString(section, fresh, "\x01") == value);
  FUZZ_CHECK(ini.ReadString(section, name, "\x01") == value);
  for (const Entry& e : entries) {
    if (lower(e.section) == lower(section) && lower(e.name) == lower(name)) continue;
    FUZZ_CHECK(ini.ReadString(e.section, e.name, "\x01") == find(entries, e.section, e.name)->value, e.name);
  }
  return 0;
}
