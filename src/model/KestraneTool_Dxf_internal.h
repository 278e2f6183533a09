// DXF reading internals shared with the tests and the benchmark: the buffered line reader, the
// group code / value pair reader and the locale-free number parsers.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// ASCII case-insensitive equality (entity and section names are compared this way). Writers put
// names in capitals, so an exact match is tried first.
inline bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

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
  bool next(std::string_view& line) {
    const std::string_view l = next_line();
    if (l.data() == nullptr) return false;
    line = l;
    return true;
  }
  // next with the line returned: a view without data (nullptr) at the end. The view travels in
  // registers; kept in memory it would be written in halves and read back whole, which the
  // processor cannot forward from its store buffer.
  std::string_view next_line() {
    // Most lines are a few characters long and lie whole in the buffer.
    if (file_ != nullptr) {
      const char* p = buf_.get() + begin_;
      const char* end = buf_.get() + end_;
      if (const char* nl = find_line_end(p, end)) {
        begin_ = static_cast<std::size_t>(nl - buf_.get()) + 1;
        return finish(p, static_cast<std::size_t>(nl - p));
      }
    }
    return next_refilled();
  }
  // A read error (not the plain end of the file) ended the reading.
  bool failed() const { return failed_; }

 private:
  // The first LF from p on, or nil when there is none before end. Short lines, the most common,
  // are scanned eight bytes a step in a register; the rest of a long one by memchr.
  static const char* find_line_end(const char* p, const char* end) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    constexpr std::uint64_t kLf = kOnes * '\n';
    for (int step = 0; step < 4 && end - p >= 8; ++step, p += 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      w ^= kLf;  // an LF byte becomes zero
      // The lowest zero byte sets its high bit here (bits above it may be set falsely).
      const std::uint64_t zero = (w - kOnes) & ~w & kHighs;
      if (zero != 0) {
        if constexpr (std::endian::native == std::endian::little) return p + (std::countr_zero(zero) >> 3);
        return static_cast<const char*>(std::memchr(p, '\n', 8));
      }
    }
    return static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
  }
  // Trims the line and cuts it to kMaxLineLength characters.
  static std::string_view finish(const char* p, std::size_t n) {
    while (n > 0 && static_cast<unsigned char>(p[n - 1]) <= ' ') --n;
    while (n > 0 && static_cast<unsigned char>(*p) <= ' ') {
      ++p;
      --n;
    }
    if (n > kMaxLineLength) {
      n = kMaxLineLength;
      while (n > 0 && static_cast<unsigned char>(p[n - 1]) <= ' ') --n;
    }
    return std::string_view(p, n);
  }
  // next_line when the buffer holds no whole line: reads more, or ends the last line.
  std::string_view next_refilled();
  bool fill();

  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buf_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool failed_ = false;
  std::string long_;  // the kept head of a line longer than the buffer
};

namespace detail {
// A group code as writers put it, one to four digits, read without the general parser; false
// for anything else (a sign, more digits, other characters), which parse_int then judges.
inline bool plain_code(std::string_view s, int& code) {
  if (s.empty() || s.size() > 4) return false;
  int v = 0;
  for (const char ch : s) {
    const unsigned d = static_cast<unsigned char>(ch) - static_cast<unsigned>('0');
    if (d > 9) return false;
    v = v * 10 + static_cast<int>(d);
  }
  code = v;
  return true;
}
}  // namespace detail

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
  bool next(Pair& p) {
    for (;;) {
      const std::string_view line = lines_.next_line();
      if (line.data() == nullptr) return false;
      if (detail::plain_code(line, p.code) || parse_int(line, p.code)) break;
    }
    const std::string_view value = lines_.next_line();
    if (value.data() == nullptr) return false;
    p.value = value;
    return true;
  }
  bool failed() const { return lines_.failed(); }

 private:
  LineReader lines_;
};

}  // namespace kestrane::dxf

namespace kestrane {

struct DxfSkipped;
// Reads a drawing as read_file does, with the point-run collection given (read_file takes it from
// the reduce panel's visibility) and without touching the status label; false when the file
// could not be opened. What was passed over, and the count of elements drawn twice, go to
// *skipped when given.
bool read_drawing(const std::string& name, bool collect_runs, DxfSkipped* skipped = nullptr);
// Takes FitPrecision, MaxLineLen, MinArcDist and MinBulge from the reduce panel's edits (a text
// that is no number reads as 0); without a main window they stay as they are.
void read_reduce_settings();
// processP_line without reading the reduce panel: works with FitPrecision, MaxLineLen, MinArcDist
// and MinBulge as they stand.
void reduce_point_run();
// Adds the line from (x1, y1) to (x2, y2) to chainhead through add_element's filters, as the
// reduction does for a run of two points.
void add_line_element(double x1, double y1, double x2, double y2, int color, int layernr);

}  // namespace kestrane
