// DXF reading internals shared with the tests and the benchmark: the buffered line reader, the
// group code / value pair reader and the locale-free number parsers.
#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace kestrane::dxf {

// A DXF line holds at most this many characters; the rest of a longer line is skipped.
constexpr std::size_t kMaxLineLength = 255;
// Read chunk of the line reader: lines are cut out of this buffer without copying.
constexpr std::size_t kReadBufferSize = 1 << 18;
// Coordinates, radii and bulges beyond this magnitude are not a drawing's numbers.
constexpr double kMaxNumber = 1.0e12;

// Trims blanks and control characters (everything at or below ' ') from both ends.
std::string_view trim(std::string_view s);

// ASCII case-insensitive equality (entity and section names are compared this way).
bool same_name(std::string_view a, std::string_view b);

// A whole trimmed value as a number: "." is the decimal point whatever the locale, a leading "+"
// and exponents are accepted; anything else in the text, an empty text, NaN, infinity or a value
// beyond kMaxNumber makes it invalid (false, v unchanged).
bool parse_double(std::string_view s, double& v);
// A whole trimmed value as an integer (group codes, flags, colour indexes); a leading "+" is accepted.
bool parse_int(std::string_view s, int& v);

// Reads a text file line by line through a fixed buffer: the file is never held whole. Lines end
// with LF or CRLF; each line comes back trimmed and cut to kMaxLineLength characters.
class LineReader {
 public:
  LineReader() = default;
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens the file for reading; false when it is missing or unreadable (a folder included).
  bool open(const std::string& path);
  // The next line; false at the end of the file or after a read error. The view stays valid
  // until the next call.
  bool next(std::string_view& line);
  // A read error (not the plain end of the file) ended the reading.
  bool failed() const { return failed_; }

 private:
  bool fill();
  std::string_view finish(const char* p, std::size_t n);

  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buf_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool failed_ = false;
  std::string long_;  // the kept head of a line longer than the buffer
};

// One group: the code line and its value line.
struct Pair {
  int code = 0;
  std::string_view value;  // trimmed, valid until the next read
};

// Reads group code / value pairs. A code line that is not an integer is passed over alone, so one
// stray line does not shift every pair after it.
class PairReader {
 public:
  bool open(const std::string& path) { return lines_.open(path); }
  // The next pair; false when the file ends (a code line without its value line included).
  bool next(Pair& p);
  bool failed() const { return lines_.failed(); }

 private:
  LineReader lines_;
};

}  // namespace kestrane::dxf

namespace kestrane {

struct DxfSkipped;
// Reads a drawing as read_file does, with the point-run collection given (read_file takes it from
// the reduce panel's visibility) and without touching the status label; false when the file
// could not be opened. What was passed over goes to *skipped when given.
bool read_drawing(const std::string& name, bool collect_runs, DxfSkipped* skipped = nullptr);
// Takes FitPrecision, MaxLineLen, MinArcDist and MinBulge from the reduce panel's edits (a text
// that is no number reads as 0); without a main window they stay as they are.
void read_reduce_settings();
// processP_line without reading the reduce panel: works with FitPrecision, MaxLineLen, MinArcDist
// and MinBulge as they stand.
void reduce_point_run();

}  // namespace kestrane
