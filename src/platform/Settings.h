// The settings store: sections of named string values in an INI file standing in for the
// current user's registry key.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace platform {

// The settings of one registry key ("Software\Kestrane"), kept in
// $XDG_CONFIG_HOME/Kestrane/Kestrane.ini (~/.config when XDG_CONFIG_HOME is unset).
//
// File format: "[section]" lines open a section; "name=value" lines hold a value, split at the
// first "="; the name and the value are stored exactly as given (blanks, letter case, commas,
// further "=" and leading or trailing blanks all survive). Names are looked up without regard to
// ASCII letter case, as registry value names are. Lines that are neither are kept untouched, so
// a damaged file loses nothing readable. A line ends at CR LF, LF or a lone CR, for reading and
// writing alike; a save writes every line it does not change byte for byte, and a line it adds
// or changes ends as the file's first line does (LF in a new file).
//
// Every write goes to the file at once and replaces it safely (temporary file, sync, rename): a
// value written is kept even when the program ends right after; writing an unchanged value
// leaves the file alone. Reads see what any other store object
// wrote. A name or value holding a line break, a name holding "=" or starting with "[" cannot be
// stored and raises Exception("Failed to set data for '<name>'"); a file that cannot be written
// raises EFCreateError. A missing or unreadable file reads as empty (every value its default).
class TRegIniFile {
 public:
  explicit TRegIniFile(const std::string& key);
  TRegIniFile(const TRegIniFile&) = delete;
  TRegIniFile& operator=(const TRegIniFile&) = delete;

  // The file this key is kept in.
  const std::string& FileName() const { return file_; }

  std::string ReadString(const std::string& section, const std::string& ident, const std::string& def) const;
  // A decimal integer (blanks around it allowed); anything else, or a number outside 32 bits,
  // reads as the default.
  int ReadInteger(const std::string& section, const std::string& ident, int def) const;
  // An integer other than 0 is true.
  bool ReadBool(const std::string& section, const std::string& ident, bool def) const;

  void WriteString(const std::string& section, const std::string& ident, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& ident, int value);
  // Stored as 1 or 0.
  void WriteBool(const std::string& section, const std::string& ident, bool value);

  // Several values of one section in one safe replacement of the file: either all of them are
  // stored or, when the write fails, none (the file keeps its old content). Values are checked
  // as WriteString checks them before anything is written; unchanged values cost nothing.
  void WriteStrings(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values);

 private:
  std::string file_;
};

}  // namespace platform
