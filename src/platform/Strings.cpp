// Line lists: storage, checked indexes, text splitting and files.
#include "platform/Strings.h"

#include <QString>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

namespace platform {

namespace {

// Keeps a list's content either as one whole text in text_ or as lines in items_, with the other
// one empty. SetText only stores the text; the first call that needs lines goes through Split,
// directly or by way of Count, which cuts the text and frees it. GetText and SaveToFile pass a
// held text on uncut when its line breaks match the ones asked for. Edits other than
// ReplaceQuietly end in Changed, which calls the hook at once or, during an update, leaves a mark
// for the outermost EndUpdate. Searching and sorting share Compare, so CaseSensitive steers both.
bool IsAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Letter-case-blind comparison: plain ASCII quickly, anything else through Unicode case folding.
int CompareText(const std::string& a, const std::string& b) {
  if (IsAscii(a) && IsAscii(b)) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      // Adding 32 turns an ASCII capital into its small letter, so "Ab" and "aB" compare equal.
      const int ca = (a[i] >= 'A' && a[i] <= 'Z') ? a[i] + 32 : a[i];
      const int cb = (b[i] >= 'A' && b[i] <= 'Z') ? b[i] + 32 : b[i];
      if (ca != cb) return ca < cb ? -1 : 1;
    }
    // With equal beginnings the shorter string sorts first: "ab" before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }
  // Callers may use only the sign of the result; its size is not fixed on this path.
  return QString::compare(QString::fromUtf8(a), QString::fromUtf8(b), Qt::CaseInsensitive);
}

int Compare(const std::string& a, const std::string& b, bool caseSensitive) {
  if (caseSensitive) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  return CompareText(a, b);
}

}  // namespace

namespace {

// The first byte from p on below 14, the code of CR (LF is 10), or end. Eight bytes a step where
// the machine is little-endian: a byte x below n sets its high bit in (x - n) & ~x, and the lowest
// such bit marks the first of them (a borrow only runs upwards from a byte that is below n).
const char* NextControl(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    while (end - p >= 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, p, sizeof w);
      // A line feed gives 10 - 14, which sets the high bit; 'A' gives 65 - 14 = 51, which does
      // not. ~w rules out bytes of 128 and more, so UTF-8 bytes never match.
      const std::uint64_t below = (w - ones * 14) & ~w & highs;
      // A match in the third byte sets bit 23, and 23 >> 3 = 2 is its offset.
      if (below != 0) return p + (std::countr_zero(below) >> 3);
      p += 8;
    }
  }
  while (p != end && static_cast<unsigned char>(*p) >= 14) ++p;
  return p;
}

// Appends the lines of text to lines, split as SplitLines splits them.
void AppendLines(const std::string& text, std::vector<std::string>& lines) {
  const char* const end = text.data() + text.size();
  const char* start = text.data();
  for (const char* p = NextControl(start, end); p != end; p = NextControl(p, end)) {
    const char c = *p;
    // NextControl also stops at tabs and other low control codes; these stay part of the line.
    if (c != '\r' && c != '\n') {
      ++p;
      continue;
    }
    lines.emplace_back(start, static_cast<std::size_t>(p - start));
    // CR LF counts as one break. Without this step "a\r\nb" would give an empty line between "a"
    // and "b".
    if (c == '\r' && p + 1 != end && p[1] == '\n') ++p;
    start = ++p;
  }
  // Only text after the last break makes a final line: "a\nb" gives two lines, and so does
  // "a\nb\n".
  if (start != end) lines.emplace_back(start, static_cast<std::size_t>(end - start));
}

}  // namespace

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  AppendLines(text, lines);
  return lines;
}

TStrings::TStrings() {
  // The accessors capture this, so each object has to bind its own Text; the copy constructor gets
  // that by delegating here.
  Text.Bind([this] { return GetText(); }, [this](const std::string& s) { SetText(s); });
}

TStrings::TStrings(const TStrings& other) : TStrings() {
  items_ = other.items_;
  text_ = other.text_;
}

TStrings& TStrings::operator=(const TStrings& other) {
  if (this != &other) {
    items_ = other.items_;
    text_ = other.text_;
    // The target keeps its own hook and update count, and its hook hears of the new lines.
    Changed();
  }
  return *this;
}

// Changes the form of the content but not the content, so it is const and does not call Changed.
void TStrings::SplitHeld() const {
  items_.clear();
  // Room for every line at once (a line feed ends nearly every line): a long text's lines are
  // not moved as the list grows.
  items_.reserve(static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\n')) + 1);
  AppendLines(text_, items_);
  // Swapping with an empty string releases the storage, which clear() need not do, and makes
  // Held() false so that the text is not cut twice.
  std::string().swap(text_);
}

void TStrings::DropHeld() { std::string().swap(text_); }

bool TStrings::HeldAs(const std::string& lineBreak) const {
  // Cutting knows only these three breaks, so with any other separator the text has to be joined
  // anew.
  if (lineBreak != "\r\n" && lineBreak != "\n" && lineBreak != "\r") return false;
  const std::size_t n = lineBreak.size();
  // A last line without its break rules the held text out, because joining would add one.
  if (text_.size() < n || text_.compare(text_.size() - n, n, lineBreak) != 0) return false;
  const char* const begin = text_.data();
  const char* const end = begin + text_.size();
  for (const char* p = NextControl(begin, end); p != end; p = NextControl(p, end)) {
    if (*p != '\r' && *p != '\n') {
      ++p;
      continue;
    }
    // "a\r\nb\r\n" passes the ending test for "\n" but fails here, at its first CR.
    if (static_cast<std::size_t>(end - p) < n || std::memcmp(p, lineBreak.data(), n) != 0) return false;
    p += n;
  }
  return true;
}

// Callers pass Count() - 1 as last, or Count() when inserting. In an empty list the former is -1,
// so every index is refused.
std::size_t TStrings::CheckIndex(int i, int last) const {
  if (i < 0 || i > last) throw EStringListError("List index out of bounds (" + std::to_string(i) + ")");
  return static_cast<std::size_t>(i);
}

int TStrings::Add(const std::string& s) {
  // Has to come before the append: a later cut clears items_ and would lose the new line.
  Split();
  items_.push_back(s);
  Changed();
  return Count() - 1;
}

int TStrings::Add(std::string&& s) {
  Split();
  items_.push_back(std::move(s));
  Changed();
  return Count() - 1;
}

void TStrings::Insert(int i, const std::string& s) {
  // Count() cuts a held text, so items_ is filled before its iterators are taken.
  const std::size_t at = CheckIndex(i, Count());
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), s);
  Changed();
}

void TStrings::Delete(int i) {
  const std::size_t at = CheckIndex(i, Count() - 1);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
  Changed();
}

void TStrings::Clear() {
  // Clearing an empty list is no change, and the hook stays silent.
  if (!Held() && items_.empty()) return;
  DropHeld();
  items_.clear();
  Changed();
}

std::string TStrings::ExtractText() {
  if (!Held()) {
    Clear();
    return {};
  }
  std::string text;
  // The swap hands over the text's storage without copying and leaves no text held.
  text.swap(text_);
  items_.clear();
  Changed();
  return text;
}

void TStrings::Exchange(int i, int j) {
  // Both indexes are checked before anything moves, so a bad one leaves the list as it was.
  const std::size_t a = CheckIndex(i, Count() - 1);
  const std::size_t b = CheckIndex(j, Count() - 1);
  std::swap(items_[a], items_[b]);
  Changed();
}

void TStrings::AddStrings(const TStrings& other) {
  other.Split();
  Split();
  if (other.items_.empty()) return;
  // Inserting a vector's own range into itself is not allowed, hence the copy.
  const std::vector<std::string> copy = other.items_;  // other may be this list
  items_.insert(items_.end(), copy.begin(), copy.end());
  Changed();
}

int TStrings::IndexOf(const std::string& s) const {
  // Searches from the front and does not rely on Sorted.
  Split();
  for (int i = 0; i < Count(); ++i)
    if (Compare(items_[static_cast<std::size_t>(i)], s, CaseSensitive) == 0) return i;
  return -1;
}

const std::string& TStrings::Get(int i) const { return items_[CheckIndex(i, Count() - 1)]; }

void TStrings::Put(int i, const std::string& s) {
  items_[CheckIndex(i, Count() - 1)] = s;
  Changed();
}

std::string TStrings::GetText(const std::string& lineBreak) const {
  if (Held() && HeldAs(lineBreak)) return text_;
  Split();
  // The size is added up first so that the joined text is allocated once.
  std::size_t size = 0;
  for (const auto& line : items_) size += line.size() + lineBreak.size();
  std::string text;
  text.reserve(size);
  for (const auto& line : items_) {
    text += line;
    text += lineBreak;
  }
  return text;
}

// The copy is made before the list is cleared, so text may refer to one of the list's own lines.
void TStrings::SetText(const std::string& text) { SetText(std::string(text)); }

void TStrings::SetText(std::string&& text) {
  items_.clear();  // the list's storage is reused: a long text set again allocates no list
  text_ = std::move(text);
  Changed();
}

void TStrings::LoadFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Saved at once, since building the message could change errno; ENOENT stands in when no code
    // was set.
    const int err = errno;
    throw EFOpenError("Cannot open file \"" + path + "\". " + SysErrorMessage(err ? err : ENOENT));
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EFOpenError("Cannot open file \"" + path + "\". Read error");
  // The list is touched only after the whole file has been read, which keeps the old lines on
  // failure.
  DropHeld();
  items_ = SplitLines(bytes);
  Changed();
}

void TStrings::SaveToFile(const std::string& path, const std::string& lineBreak) const {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    const int err = errno;
    throw EFCreateError("Cannot create file \"" + path + "\". " + SysErrorMessage(err));
  }
  // A held text that already ends every line with lineBreak is written as it is.
  std::string joined;
  const bool asheld = Held() && HeldAs(lineBreak);
  if (!asheld) joined = GetText(lineBreak);
  const std::string& text = asheld ? text_ : joined;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Closing flushes buffered bytes, so a full disk may show only here. It is done before either
  // result is tested, so a short write still closes the file.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) throw EFCreateError("Cannot create file \"" + path + "\". Write error");
}

void TStrings::BeginUpdate() { ++updateCount_; }

void TStrings::EndUpdate() {
  // Only the outermost EndUpdate announces, and one without a matching BeginUpdate does nothing.
  if (updateCount_ > 0 && --updateCount_ == 0 && changedInUpdate_) {
    // Reset before the call, so an update pair inside the hook does not announce the old change
    // again.
    changedInUpdate_ = false;
    if (hook_) hook_();
  }
}

void TStrings::ReplaceQuietly(std::vector<std::string> lines) {
  DropHeld();
  items_ = std::move(lines);
}

void TStrings::Changed() {
  if (updateCount_ > 0) {
    changedInUpdate_ = true;
    return;
  }
  if (hook_) hook_();
}

int TStringList::Add(const std::string& s) {
  if (!Sorted) return TStrings::Add(s);
  Split();
  // Finds the place after any equal lines: adding "B" to "a", "b", "c" gives index 2. The lines
  // must already be in this order; setting Sorted does not arrange them.
  const auto at = std::upper_bound(items_.begin(), items_.end(), s, [this](const std::string& a, const std::string& b) {
    return Compare(a, b, CaseSensitive) < 0;
  });
  const int index = static_cast<int>(at - items_.begin());
  items_.insert(at, s);
  Changed();
  return index;
}

int TStringList::Add(std::string&& s) {
  if (!Sorted) return TStrings::Add(std::move(s));
  return Add(static_cast<const std::string&>(s));
}

void TStringList::Sort() {
  Split();
  // A stable sort keeps lines that compare equal in their old order: "b", "A", "a" becomes "A",
  // "a", "b" when case is ignored.
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const std::string& a, const std::string& b) { return Compare(a, b, CaseSensitive) < 0; });
  Changed();
}

}  // namespace platform
