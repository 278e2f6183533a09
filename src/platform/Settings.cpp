// The settings store: a small line-preserving INI reader and writer over safe file writes.
#include "platform/Settings.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <vector>

#include "platform/Env.h"
#include "platform/Errors.h"
#include "platform/Files.h"

namespace platform {

namespace {

// One line of the file. A line ends at CR LF, LF or a lone CR; `eol` keeps which (empty for a
// last line without one) and `raw` the line's text as read, so that a save writes every line it
// did not change byte for byte.
struct Line {
  enum Kind { Section, Value, Other } kind;
  std::string name;   // section name or value name
  std::string value;  // value text
  std::string raw;    // the text as read; empty for a line made by a write
  std::string eol;    // the line end as read
  bool changed = false;
};

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::vector<Line> Parse(const std::string& text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string s = text.substr(pos, end - pos);
    std::size_t next = end;
    if (next < text.size()) next += text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n' ? 2 : 1;
    std::string eol = text.substr(end, next - end);
    pos = next;
    const std::size_t close = s.rfind(']');
    if (!s.empty() && s[0] == '[' && close != std::string::npos &&
        s.find_first_not_of(" \t", close + 1) == std::string::npos) {
      lines.push_back({Line::Section, s.substr(1, close - 1), {}, s, std::move(eol)});
      continue;
    }
    const std::size_t eq = s.find('=');
    if (eq != std::string::npos && s[0] != '[' && s[0] != ';') {
      lines.push_back({Line::Value, s.substr(0, eq), s.substr(eq + 1), s, std::move(eol)});
      continue;
    }
    lines.push_back({Line::Other, {}, {}, s, std::move(eol)});
  }
  return lines;
}

// The file's line end: that of its first line that has one, LF for a file without.
std::string FileEol(const std::vector<Line>& lines) {
  for (const Line& l : lines)
    if (!l.eol.empty()) return l.eol;
  return "\n";
}

// Whether a line as it is written starts with LF: an empty line kept as read, ending in LF.
bool StartsWithLf(const Line& l) { return !l.changed && l.raw.empty() && !l.eol.empty() && l.eol[0] == '\n'; }

std::string Render(const std::vector<Line>& lines) {
  const std::string eol = FileEol(lines);
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (!l.changed) {
      out += l.raw;
    } else if (l.kind == Line::Section) {
      out += "[" + l.name + "]";
    } else {
      out += l.name + "=" + l.value;
    }
    // A line made by a write takes the file's line end; so does a last line without one that
    // now has lines after it. A lone CR given so before an empty LF line would read back as one
    // CR LF, and the empty line would be lost: that line ends in CR LF instead.
    if (!l.eol.empty()) {
      out += l.eol;
    } else if (l.changed || i + 1 < lines.size()) {
      out += eol;
      if (eol == "\r" && i + 1 < lines.size() && StartsWithLf(lines[i + 1])) out += '\n';
    }
  }
  return out;
}

// Index of the value line `ident` in any section named `section`, or -1. Lines before the first
// header belong to the section "".
long Find(const std::vector<Line>& lines, const std::string& section, const std::string& ident) {
  bool inside = section.empty();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == Line::Section)
      inside = SameName(lines[i].name, section);
    else if (inside && lines[i].kind == Line::Value && SameName(lines[i].name, ident))
      return long(i);
  }
  return -1;
}

std::string ConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return xdg;  // relative values are to be ignored
  const char* home = std::getenv("HOME");
  std::string h = home && home[0] ? home : "";
  if (h.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid())) h = pw->pw_dir;
  }
  return h + "/.config";
}

// The last part of a registry key path: "Software\Kestrane" -> "Kestrane".
std::string KeyLeaf(const std::string& key) {
  const std::size_t cut = key.find_last_of("\\/");
  std::string leaf = cut == std::string::npos ? key : key.substr(cut + 1);
  return leaf.empty() ? std::string("Kestrane") : leaf;
}

// The file's lines; `readable` is false when the file exists but cannot be read.
std::vector<Line> Load(const std::string& file, bool& readable) {
  readable = true;
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) {
    readable = errno == ENOENT || errno == ENOTDIR;
    return {};
  }
  try {
    return Parse(ReadAllBytes(file));
  } catch (const EFOpenError&) {
    readable = false;
    return {};
  }
}

[[noreturn]] void CannotStore(const std::string& ident) {
  throw Exception("Failed to set data for '" + ident + "'");
}

}  // namespace

TRegIniFile::TRegIniFile(const std::string& key) {
  const std::string leaf = KeyLeaf(key);
  const std::string forced = env_internal::SettingsFileOverride();
  if (!forced.empty())
    file_ = leaf == "Kestrane" ? forced : ExtractFilePath(forced) + leaf + ".ini";
  else
    file_ = ConfigHome() + "/" + leaf + "/" + leaf + ".ini";
}

std::string TRegIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& def) const {
  bool readable;
  const std::vector<Line> lines = Load(file_, readable);
  const long i = Find(lines, section, ident);
  return i < 0 ? def : lines[std::size_t(i)].value;
}

int TRegIniFile::ReadInteger(const std::string& section, const std::string& ident, int def) const {
  bool readable;
  const std::vector<Line> lines = Load(file_, readable);
  const long i = Find(lines, section, ident);
  if (i < 0) return def;
  const std::string& v = lines[std::size_t(i)].value;
  std::size_t b = v.find_first_not_of(" \t");
  if (b == std::string::npos) return def;
  const std::size_t e = v.find_last_not_of(" \t") + 1;
  if (v[b] == '+') ++b;
  long long n = 0;
  const auto [p, ec] = std::from_chars(v.data() + b, v.data() + e, n);
  if (ec != std::errc() || p != v.data() + e) return def;
  // A stored 32-bit value may be written unsigned (as a registry DWORD shows it).
  if (n < -2147483648LL || n > 4294967295LL) return def;
  return static_cast<int>(static_cast<std::uint32_t>(n));
}

bool TRegIniFile::ReadBool(const std::string& section, const std::string& ident, bool def) const {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TRegIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  WriteStrings(section, {{ident, value}});
}

void TRegIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  WriteString(section, ident, std::string(buf, r.ptr));
}

void TRegIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteInteger(section, ident, value ? 1 : 0);
}

namespace {

// Sets `ident` of `section` in the lines: in place when it is there, else after the last value
// of the first section of that name, or in a new section at the end. False when it held `value`.
bool PutValue(std::vector<Line>& lines, const std::string& section, const std::string& ident,
              const std::string& value) {
  const long i = Find(lines, section, ident);
  if (i >= 0) {
    Line& l = lines[std::size_t(i)];
    if (l.value == value) return false;
    l.value = value;
    l.changed = true;
    return true;
  }
  long at = -1;
  bool inside = section.empty();
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].kind == Line::Section) {
      if (inside && at >= 0) break;
      inside = SameName(lines[k].name, section);
      if (inside) at = long(k) + 1;
    } else if (inside && lines[k].kind == Line::Value) {
      at = long(k) + 1;
    }
  }
  if (section.empty() && at < 0) at = 0;
  if (at >= 0) {
    lines.insert(lines.begin() + at, Line{Line::Value, ident, value, {}, {}, true});
  } else {
    lines.push_back({Line::Section, section, {}, {}, {}, true});
    lines.push_back({Line::Value, ident, value, {}, {}, true});
  }
  return true;
}

}  // namespace

void TRegIniFile::WriteStrings(const std::string& section,
                               const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [ident, value] : values) {
    if (ident.find_first_of("\r\n=") != std::string::npos || (!ident.empty() && (ident[0] == '[' || ident[0] == ';')) ||
        value.find_first_of("\r\n") != std::string::npos || section.find_first_of("\r\n]") != std::string::npos)
      CannotStore(ident);
  }
  bool readable;
  std::vector<Line> lines = Load(file_, readable);
  // Never replace a file we could not read: its values would be lost.
  if (!readable) throw EFCreateError("Cannot create file \"" + file_ + "\". The file cannot be read");
  bool changed = false;
  for (const auto& [ident, value] : values) changed = PutValue(lines, section, ident, value) || changed;
  if (!changed) return;
  if (!FileExists(file_)) ForceDirectories(ExtractFilePath(file_));
  WriteAllBytes(file_, Render(lines));
}

}  // namespace platform
