// DXF lexing: buffered line reader, group code / value pairs and locale-free numbers.
#include <charconv>
#include <cmath>
#include <cstring>

#include "model/KestraneTool_Dxf_internal.h"

namespace kestrane::dxf {

std::string_view trim(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

namespace {

// Drops the "+" that DXF writers may put before a number (from_chars does not take it).
std::string_view drop_plus(std::string_view s) {
  if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  return s;
}

}  // namespace

bool parse_double(std::string_view s, double& v) {
  s = drop_plus(s);
  if (s.empty()) return false;
  double r = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), r, std::chars_format::general);
  if (ec != std::errc() || ptr != s.data() + s.size()) return false;
  if (!std::isfinite(r) || std::fabs(r) > kMaxNumber) return false;
  v = r;
  return true;
}

bool parse_int(std::string_view s, int& v) {
  s = drop_plus(s);
  if (s.empty()) return false;
  int r = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), r);
  if (ec != std::errc() || ptr != s.data() + s.size()) return false;
  v = r;
  return true;
}

LineReader::~LineReader() {
  if (file_) std::fclose(file_);
}

bool LineReader::open(const std::string& path) {
  if (file_) std::fclose(file_);
  file_ = std::fopen(path.c_str(), "rb");
  begin_ = end_ = 0;
  eof_ = false;
  failed_ = false;
  if (!file_) return false;
  // The reader keeps its own buffer; stdio's would only add a copy.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  if (!buf_) buf_ = std::make_unique<char[]>(kReadBufferSize);
  // A folder opens on some systems but cannot be read.
  if (!fill() && failed_) {
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  return true;
}

// Moves what is left to the front and reads more behind it; false when nothing more came.
bool LineReader::fill() {
  if (eof_ || !file_) return false;
  if (begin_ > 0) {
    std::memmove(buf_.get(), buf_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == kReadBufferSize) return false;
  std::size_t got = std::fread(buf_.get() + end_, 1, kReadBufferSize - end_, file_);
  end_ += got;
  if (got == 0) {
    eof_ = true;
    failed_ = std::ferror(file_) != 0;
    return false;
  }
  return true;
}

std::string_view LineReader::next_refilled() {
  if (!file_) return {};
  for (;;) {
    const char* p = buf_.get() + begin_;
    std::size_t avail = end_ - begin_;
    if (const void* nl = std::memchr(p, '\n', avail)) {
      std::size_t n = static_cast<const char*>(nl) - p;
      begin_ += n + 1;
      return finish(p, n);
    }
    if (eof_) {
      if (avail == 0) return {};
      begin_ = end_;
      return finish(p, avail);  // a last line without its line end
    }
    if (begin_ == 0 && end_ == kReadBufferSize) {
      // A line longer than the whole buffer: keep its head and skip to its end.
      long_.assign(buf_.get(), kMaxLineLength + 1);
      begin_ = end_;
      for (;;) {
        if (!fill()) break;
        if (const void* nl = std::memchr(buf_.get(), '\n', end_)) {
          begin_ = static_cast<const char*>(nl) - buf_.get() + 1;
          break;
        }
        begin_ = end_;
      }
      return finish(long_.data(), long_.size());
    }
    fill();
  }
}

}  // namespace kestrane::dxf
