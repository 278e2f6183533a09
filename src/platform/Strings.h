// Line lists: TStrings and TStringList, the buffers behind memos, combo boxes and text files.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/Property.h"

namespace platform {

// An index outside 0..Count-1 (Insert: 0..Count): "List index out of bounds (5)".
class EStringListError : public Exception {
 public:
  explicit EStringListError(const std::string& message) : Exception(message) {}
};

// A list of lines (UTF-8 or plain bytes, kept as given). Indexes run from 0 and are checked.
// Text is every line followed by "\r\n"; setting it splits at CRLF, LF or a lone CR. Lines never
// hold a line break of their own once they come from Text or a file.
// A text set whole is held as it came and cut into lines only when a line, the count or a change
// of the lines is first asked for; until then reading the text back, or saving it, with the line
// break it already has on every line hands it on as it is. A long text that is only set and saved
// (a CNC program) is never cut into lines.
class TStrings {
 public:
  TStrings();
  virtual ~TStrings() = default;
  // Copies the lines only; the copy has no change hook of its own.
  TStrings(const TStrings& other);
  // Replaces the lines with those of `other` (the class library's Assign).
  TStrings& operator=(const TStrings& other);

  // Appends a line and answers its index.
  virtual int Add(const std::string& s);
  // The same, taking the line's text over instead of copying it.
  virtual int Add(std::string&& s);
  // Inserts before line i; i == Count() appends.
  void Insert(int i, const std::string& s);
  void Delete(int i);
  void Clear();
  // Clears the list as Clear does and answers the text it held whole (see below), or an empty
  // string: the storage of a long text can take the next one without being allocated again.
  std::string ExtractText();
  int Count() const {
    Split();
    return static_cast<int>(items_.size());
  }
  void Exchange(int i, int j);
  void Assign(const TStrings& other) { *this = other; }
  void AddStrings(const TStrings& other);
  // First line equal to s, or -1; compares without regard to letter case unless CaseSensitive.
  int IndexOf(const std::string& s) const;
  bool CaseSensitive = false;

  // Checked read and write of one line: `lines[3] = "x"; std::string s = lines[3];`.
  class LineRef {
   public:
    LineRef(TStrings& list, int index) : list_(list), index_(index) {}
    operator std::string() const { return list_.Get(index_); }
    std::string operator()() const { return list_.Get(index_); }
    LineRef& operator=(const std::string& s) {
      list_.Put(index_, s);
      return *this;
    }
    LineRef& operator=(const LineRef& other) { return *this = other.list_.Get(other.index_); }
    LineRef& operator=(const char* s) { return *this = std::string(s); }
    friend bool operator==(const LineRef& r, const std::string& s) { return r.list_.Get(r.index_) == s; }
    friend bool operator==(const LineRef& r, const char* s) { return r.list_.Get(r.index_) == s; }

   private:
    TStrings& list_;
    int index_;
  };
  LineRef operator[](int i) { return LineRef(*this, i); }
  const std::string& operator[](int i) const { return Get(i); }
  const std::string& Get(int i) const;
  // The line by reference (valid until the list next changes).
  const std::string& Strings(int i) const { return Get(i); }
  void Put(int i, const std::string& s);
  const std::vector<std::string>& Items() const {
    Split();
    return items_;
  }

  // All lines, each followed by "\r\n"; set: split at CRLF, LF or CR (a last break adds no line).
  Property<std::string> Text;
  std::string GetText(const std::string& lineBreak = "\r\n") const;
  void SetText(const std::string& text);
  // The same, taking the text over instead of copying it.
  void SetText(std::string&& text);

  // Reads a file whose lines end in CRLF, LF or CR; a missing or unreadable file raises
  // EFOpenError and leaves the list unchanged.
  void LoadFromFile(const std::string& path);
  // Writes every line followed by `lineBreak`; failure raises EFCreateError.
  void SaveToFile(const std::string& path, const std::string& lineBreak = "\r\n") const;

  // Changes made between BeginUpdate and the matching EndUpdate are announced once at the end.
  void BeginUpdate();
  void EndUpdate();

  // Called after every change; the control that shows the list keeps itself up to date with it.
  void SetChangeHook(std::function<void()> hook) { hook_ = std::move(hook); }
  // Replaces the lines without calling the change hook (the control's own edits coming back).
  void ReplaceQuietly(std::vector<std::string> lines);

 protected:
  void Changed();
  // Cuts a held text into items_; every reader and writer of items_ calls it first.
  void Split() const {
    if (Held()) SplitHeld();
  }
  // The lines; empty while a text is held (filled from it by Split, which a const reader may call).
  mutable std::vector<std::string> items_;

 private:
  std::size_t CheckIndex(int i, int last) const;
  void SplitHeld() const;
  // Drops a held text without cutting it: the lines are replaced next.
  void DropHeld();
  // The held text ends every line with lineBreak, which is CR LF, LF or CR, and holds no other
  // line break: joining its lines with lineBreak gives it back.
  bool HeldAs(const std::string& lineBreak) const;
  // A text set whole and not cut yet; empty when none is held (an empty text is no lines).
  mutable std::string text_;
  bool Held() const { return !text_.empty(); }
  std::function<void()> hook_;
  int updateCount_ = 0;
  bool changedInUpdate_ = false;
};

// The stand-alone list. When Sorted, Add puts each line in order (letter case ignored unless
// CaseSensitive) and Sort orders the list once.
class TStringList : public TStrings {
 public:
  TStringList() = default;
  TStringList(const TStringList& other) = default;
  TStringList& operator=(const TStringList& other) = default;
  int Add(const std::string& s) override;
  int Add(std::string&& s) override;
  void Sort();
  bool Sorted = false;
};

// Splits text into lines at CRLF, LF or a lone CR; a break at the very end adds no empty line.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace platform
