// EMF bytes: the bounds-checked record reader and the recording canvas (record layouts of
// [MS-EMF] section 2.3; offsets below count from the record's start).
#include "platform/Metafile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/Files.h"

namespace platform {

namespace {

// Puts the value together byte by byte, so neither the host's byte order nor the alignment of p
// matters. The bytes 01 02 00 00 give 513. It checks no bounds: the caller makes sure that four
// bytes are there.
std::uint32_t LoadU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::string RecordText(std::size_t offset, std::uint32_t type) {
  return "record " + std::to_string(type) + " at byte " + std::to_string(offset);
}

// Face names are at most 32 UTF-16 units with the terminating zero ([MS-EMF] 2.2.13).
constexpr std::size_t kFaceNameUnits = 32;

// The lead byte alone decides the length, and continuation bytes are masked without being checked.
// A sequence cut off by the end of the string falls through to the shorter branches, at last to
// the lone byte, so nothing is read past the end. C3 A9 gives (3 << 6) | 0x29 = 0xE9.
std::u16string Utf8To16(const std::string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = c;
    std::size_t n = 1;
    if (c >= 0xF0 && i + 3 < s.size()) {
      cp = (c & 7u) << 18 | (s[i + 1] & 0x3Fu) << 12 | (s[i + 2] & 0x3Fu) << 6 | (s[i + 3] & 0x3Fu);
      n = 4;
    } else if (c >= 0xE0 && i + 2 < s.size()) {
      cp = (c & 15u) << 12 | (s[i + 1] & 0x3Fu) << 6 | (s[i + 2] & 0x3Fu);
      n = 3;
    } else if (c >= 0xC0 && i + 1 < s.size()) {
      cp = (c & 31u) << 6 | (s[i + 1] & 0x3Fu);
      n = 2;
    }
    // Code points above the 16-bit range take a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
    // which splits into D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
    i += n;
  }
  return out;
}

std::string Utf16To8(const std::u16string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // Joins a surrogate pair into one code point and skips its second half. A surrogate without
    // its partner stays as it is and comes out as three bytes below.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | cp >> 6));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | cp >> 12));
      out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | cp >> 18));
      out.push_back(char(0x80 | (cp >> 12 & 0x3F)));
      out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace

// ---- TEmfRecord -------------------------------------------------------------------------------

void TEmfRecord::Need(std::size_t at, std::size_t count, std::size_t width) const {
  // Divides the room left instead of multiplying count by width, so a huge count from the file
  // cannot overflow. The first test keeps size_ - at from wrapping. In a record of 108 bytes, at
  // 28 with width 2, up to 40 units pass.
  if (at > size_ || (width != 0 && count > (size_ - at) / width)) TooShort();
}

void TEmfRecord::TooShort() const {
  throw EMetafileError("Metafile " + RecordText(offset_, LoadU32(data_)) + " is too short for its fields");
}

std::int16_t TEmfRecord::I16(std::size_t at) const {
  Need(at, 1, 2);
  // The cast to 16 bits brings the sign back: FF FF is 65535 as assembled and -1 as returned.
  return static_cast<std::int16_t>(std::uint16_t(data_[at] | data_[at + 1] << 8));
}

std::uint8_t TEmfRecord::U8(std::size_t at) const {
  Need(at, 1, 1);
  return data_[at];
}

float TEmfRecord::F32(std::size_t at) const {
  // The bits are copied, not converted: 0x3F800000 becomes 1.0.
  const std::uint32_t bits = U32(at);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

TXForm TEmfRecord::XForm(std::size_t at) const {
  // Six floats in a row, 24 bytes. A braced list is evaluated from left to right, and each read
  // checks its own bounds.
  return {F32(at), F32(at + 4), F32(at + 8), F32(at + 12), F32(at + 16), F32(at + 20)};
}

// LogFont ([MS-EMF] 2.2.13): Height 0, Width 4, Escapement 8, Orientation 12, Weight 16,
// Italic 20, Underline 21, StrikeOut 22, CharSet 23, four precision/quality/pitch bytes 24..27,
// FaceName 28 (32 UTF-16 units).
TLogFont TEmfRecord::LogFont(std::size_t at) const {
  TLogFont f;
  f.Height = I32(at);
  f.Width = I32(at + 4);
  f.Escapement = I32(at + 8);
  f.Orientation = I32(at + 12);
  f.Weight = I32(at + 16);
  f.Italic = U8(at + 20) != 0;
  f.Underline = U8(at + 21) != 0;
  f.StrikeOut = U8(at + 22) != 0;
  f.CharSet = U8(at + 23);
  // All 32 units must lie inside the record, even when the name ends sooner; otherwise Utf16
  // throws.
  std::u16string face = Utf16(at + 28, kFaceNameUnits);
  // Without a terminating zero find answers npos, and the minimum then keeps all 32 units.
  face.resize(std::min(face.size(), face.find(u'\0')));
  f.FaceName = Utf16To8(face);
  return f;
}

std::u16string TEmfRecord::Utf16(std::size_t at, std::size_t chars) const {
  // Checked before the string is allocated, so a false count in a record cannot ask for a huge
  // block.
  Need(at, chars, 2);
  std::u16string s(chars, u'\0');
  for (std::size_t i = 0; i < chars; ++i) s[i] = char16_t(data_[at + 2 * i] | data_[at + 2 * i + 1] << 8);
  return s;
}

// ---- TEmfReader -------------------------------------------------------------------------------

TEmfReader::TEmfReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
  if (size > kMaxMetafileBytes) throw EMetafileError("Metafile is larger than the reader takes");
  // 88 bytes reach to the end of Millimeters, the last field read here. Testing the size first
  // also makes the two direct LoadU32 calls stay inside the data.
  if (size < 88 || LoadU32(data) != emr::HEADER)
    throw EMetafileError("Metafile does not start with a header record");
  // The header's own size is cut to the data at hand, so its fields can be read here; a header
  // that claims more than there is makes Next throw later.
  const TEmfRecord head(data, static_cast<std::uint32_t>(std::min<std::size_t>(LoadU32(data + 4), size)), 0);
  // EMR_HEADER: Bounds 8, Frame 24, RecordSignature 40, Version 44, Bytes 48, Records 52,
  // Handles 56 (u16), Reserved 58, nDescription 60, offDescription 64, nPalEntries 68,
  // Device 72, Millimeters 80 ([MS-EMF] 2.2.9).
  if (head.Size() < 88 || head.U32(40) != kEmfSignature)
    throw EMetafileError("Metafile header has no EMF signature");
  // The position is not moved past the header, so Next hands it out as a record too, and whoever
  // walks the records has to expect it. The reader works on the caller's bytes, which have to
  // outlive it and the records it returns.
  bounds_ = head.Rect(8);
  frame_ = head.Rect(24);
  handles_ = head.U16(56);
  device_ = head.Point(72);
  millimeters_ = head.Point(80);
}

// Walks the records in order. It answers nullopt after the end record, even if more bytes follow,
// and also where the data stops exactly between two records without one. A malformed record throws
// and leaves the position where it was.
std::optional<TEmfRecord> TEmfReader::Next() {
  if (done_ || pos_ >= size_) return std::nullopt;
  if (size_ - pos_ < 8) throw EMetafileError("Metafile ends inside a record at byte " + std::to_string(pos_));
  const std::uint32_t type = LoadU32(data_ + pos_);
  const std::uint32_t size = LoadU32(data_ + pos_ + 4);
  // Type and size alone take 8 bytes. A size of 0 let through would keep the reader on the same
  // record forever.
  if (size < 8 || size % 4 != 0)
    throw EMetafileError("Metafile " + RecordText(pos_, type) + " has a bad size " + std::to_string(size));
  // Compared with what is left rather than by adding to pos_, so the sum cannot wrap.
  if (size > size_ - pos_)
    throw EMetafileError("Metafile " + RecordText(pos_, type) + " reaches past the end");
  TEmfRecord r(data_ + pos_, size, pos_);
  pos_ += size;
  // The end record itself is still returned; the call after it answers nullopt.
  if (type == emr::EOF_) done_ = true;
  return r;
}

// ---- TMetafile --------------------------------------------------------------------------------

int TMetafile::Width() const {
  try {
    const TRect b = TEmfReader(Bytes).Bounds();
    // The bounds include both edges, so 0 to 99 is 100 wide and the empty 0 to -1 is 0. The
    // difference is taken in 64 bits because the edges can lie further apart than an int holds.
    // Bytes without a valid header count as width 0.
    return static_cast<int>(std::clamp<long long>(static_cast<long long>(b.Right) - b.Left + 1, 0, INT32_MAX));
  } catch (const EMetafileError&) {
    return 0;
  }
}

int TMetafile::Height() const {
  try {
    // Each call parses the header again, so the answer follows Bytes whenever they are replaced.
    const TRect b = TEmfReader(Bytes).Bounds();
    return static_cast<int>(std::clamp<long long>(static_cast<long long>(b.Bottom) - b.Top + 1, 0, INT32_MAX));
  } catch (const EMetafileError&) {
    return 0;
  }
}

void TMetafile::SaveToFile(const std::string& path) const {
  WriteAllBytes(path, std::string(Bytes.begin(), Bytes.end()));
}

void TMetafile::LoadFromFile(const std::string& path) {
  const std::string bytes = ReadAllBytes(path);
  std::vector<std::uint8_t> v(bytes.begin(), bytes.end());
  // Walks every record before Bytes is touched: a bad file throws here, and the metafile keeps
  // what it had.
  TEmfReader check(v);
  while (check.Next()) {
  }
  Bytes = std::move(v);
}

// ---- TMetafileCanvas --------------------------------------------------------------------------

TMetafileCanvas::TMetafileCanvas(int width, int height, int dpi) : used_(1, true), fonts_(1) {
  // Raising all three to at least 1 keeps the divisions below defined and the bounds not empty.
  // Slot 0 of used_ is taken from the start, since handle 0 stands for the metafile itself and no
  // object may get it.
  const int w = std::max(1, width), h = std::max(1, height), d = std::max(1, dpi);
  // An inch is 25.4 mm, so 960 pixels at 96 dpi make 960 * 254 / 960 = 254 mm. The rounding is
  // downward, with 1 mm as the least.
  const int mmW = std::max(1, w * 254 / (d * 10)), mmH = std::max(1, h * 254 / (d * 10));
  Begin(emr::HEADER);
  PutRect({0, 0, w - 1, h - 1});                                 // 8: Bounds (inclusive)
  PutRect({0, 0, w * 2540 / d, h * 2540 / d});                   // 24: Frame, 0.01 mm
  Put32(kEmfSignature);                                          // 40
  Put32(kEmfVersion);                                            // 44
  Put32(0);                                                      // 48: Bytes, set by Finish
  Put32(0);                                                      // 52: Records, set by Finish
  Put32(0);                                                      // 56: Handles u16, Reserved u16
  Put32(0);                                                      // 60: nDescription
  Put32(0);                                                      // 64: offDescription
  Put32(0);                                                      // 68: nPalEntries
  PutI(w), PutI(h);                                              // 72: Device, pixels
  PutI(mmW), PutI(mmH);                                          // 80: Millimeters
  Put32(0), Put32(0), Put32(0);                                  // 88: pixel format, OpenGL
  Put32(static_cast<std::uint32_t>(mmW * 1000)), Put32(static_cast<std::uint32_t>(mmH * 1000));  // 100: micrometres
  // The header comes to 108 bytes. It is the first record, so its field offsets are also offsets
  // into bytes_, which Finish relies on.
  End();
}

// Opens a record: start_ remembers where it begins, and the zero holds the place of its size until
// End. Only one record can be open at a time, so methods that write records of their own, such as
// CreateBrush, must be called before Begin or after End.
void TMetafileCanvas::Begin(std::uint32_t type) {
  start_ = bytes_.size();
  Put32(type);
  Put32(0);
}

// Writes the low byte first whatever the host's order, matching LoadU32.
void TMetafileCanvas::Put32(std::uint32_t v) {
  const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
  bytes_.insert(bytes_.end(), b, b + 4);
}

void TMetafileCanvas::PutF(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  Put32(bits);
}

void TMetafileCanvas::PutRect(const TRect& r) {
  PutI(r.Left), PutI(r.Top), PutI(r.Right), PutI(r.Bottom);
}

void TMetafileCanvas::End() {
  while ((bytes_.size() - start_) % 4 != 0) bytes_.push_back(0);
  // Taken after the padding, so the size covers it, and stored at byte 4 of the record, over the
  // zero from Begin. A comment of 5 data bytes is 17 bytes long, padded to 20.
  const auto size = static_cast<std::uint32_t>(bytes_.size() - start_);
  for (int i = 0; i < 4; ++i) bytes_[start_ + 4 + i] = std::uint8_t(size >> (8 * i));
  ++records_;
}

// Gives out the lowest free handle, or a new one at the end. used_ and fonts_ are indexed by the
// same handle and must grow together. They never shrink, so their length is the highest handle
// ever used plus one, the count Finish writes to the header.
std::uint32_t TMetafileCanvas::NewHandle() {
  for (std::uint32_t i = 1; i < used_.size(); ++i)
    if (!used_[i]) {
      used_[i] = true;
      fonts_[i].reset();
      return i;
    }
  used_.push_back(true);
  fonts_.emplace_back();
  return static_cast<std::uint32_t>(used_.size() - 1);
}

// EMR_CREATEPEN: ihPen 8, LogPen 12 (PenStyle 12, Width POINTL 16, ColorRef 24); 28 bytes.
std::uint32_t TMetafileCanvas::CreatePen(std::uint32_t style, int width, TColor color) {
  const std::uint32_t h = NewHandle();
  Begin(emr::CREATEPEN);
  // The pen's width is a point, of which only x carries the width. The comma operator runs the
  // calls from left to right, so the fields land in order.
  Put32(h), Put32(style), PutI(width), PutI(0), Put32(ColorToRGB(color));
  End();
  return h;
}

// EMR_CREATEBRUSHINDIRECT: ihBrush 8, LogBrush32 12 (Style 12, Color 16, Hatch 20); 24 bytes.
std::uint32_t TMetafileCanvas::CreateBrush(std::uint32_t style, TColor color) {
  const std::uint32_t h = NewHandle();
  Begin(emr::CREATEBRUSHINDIRECT);
  Put32(h), Put32(style), Put32(ColorToRGB(color)), Put32(0);
  End();
  return h;
}

// EMR_EXTCREATEFONTINDIRECTW: ihFont 8, LogFont 12 (see TEmfRecord::LogFont); 104 bytes.
std::uint32_t TMetafileCanvas::CreateFont(const TLogFont& font) {
  const std::uint32_t h = NewHandle();
  // Kept beside the record so that SelectObject can make it the font that text is measured with.
  fonts_[h] = font;
  Begin(emr::EXTCREATEFONTINDIRECTW);
  Put32(h);
  PutI(font.Height), PutI(font.Width), PutI(font.Escapement), PutI(font.Orientation), PutI(font.Weight);
  // Four one-byte fields in one value: written low byte first, Italic lands at 20 and CharSet at
  // 23 of the LogFont.
  Put32(std::uint32_t(font.Italic) | std::uint32_t(font.Underline) << 8 | std::uint32_t(font.StrikeOut) << 16 |
        std::uint32_t(font.CharSet) << 24);
  Put32(0);  // out precision, clip precision, quality, pitch and family: defaults
  std::u16string face = Utf8To16(font.FaceName);
  // Cuts a long name or fills a short one with zeros to 31 units, so the zero added next always
  // ends it at exactly 32.
  face.resize(kFaceNameUnits - 1);
  face.push_back(u'\0');
  for (std::size_t i = 0; i < kFaceNameUnits; i += 2) Put32(std::uint32_t(face[i]) | std::uint32_t(face[i + 1]) << 16);
  End();
  return h;
}

// EMR_SELECTOBJECT / EMR_DELETEOBJECT: ihObject 8; 12 bytes.
void TMetafileCanvas::SelectObject(std::uint32_t index) {
  // Only a font created here changes what text is measured with. Pens, brushes and indexes outside
  // the table, such as stock objects, leave font_ alone, but the record is written for them too.
  if (index < fonts_.size() && used_[index] && fonts_[index]) font_ = *fonts_[index];
  Begin(emr::SELECTOBJECT);
  Put32(index);
  End();
}

void TMetafileCanvas::DeleteObject(std::uint32_t index) {
  if (index > 0 && index < used_.size()) {
    // Frees the slot for the next NewHandle. font_ is a copy, so measuring goes on with a font
    // deleted while selected.
    used_[index] = false;
    fonts_[index].reset();
  }
  Begin(emr::DELETEOBJECT);
  Put32(index);
  End();
}

// The one-value records: the value at 8; 12 bytes.
void TMetafileCanvas::SetTextAlign(std::uint32_t align) { Begin(emr::SETTEXTALIGN), Put32(align), End(); }
void TMetafileCanvas::SetBkMode(std::uint32_t mode) { Begin(emr::SETBKMODE), Put32(mode), End(); }
void TMetafileCanvas::SetTextColor(TColor color) { Begin(emr::SETTEXTCOLOR), Put32(ColorToRGB(color)), End(); }
void TMetafileCanvas::SetBkColor(TColor color) { Begin(emr::SETBKCOLOR), Put32(ColorToRGB(color)), End(); }

// EMR_MOVETOEX / EMR_LINETO: POINTL 8; 16 bytes.
void TMetafileCanvas::MoveTo(int x, int y) { Begin(emr::MOVETOEX), PutI(x), PutI(y), End(); }
void TMetafileCanvas::LineTo(int x, int y) { Begin(emr::LINETO), PutI(x), PutI(y), End(); }

// EMR_RECTANGLE / EMR_ELLIPSE: Box RECTL 8 (right and bottom excluded); 24 bytes.
void TMetafileCanvas::Rectangle(const TRect& r) { Begin(emr::RECTANGLE), PutRect(r), End(); }
void TMetafileCanvas::Ellipse(const TRect& r) { Begin(emr::ELLIPSE), PutRect(r), End(); }

// EMR_POLYLINE / EMR_POLYGON: Bounds 8, Count 24, POINTL array 28.
void TMetafileCanvas::PolyRecord(std::uint32_t type, const std::vector<TPoint>& points) {
  // With no points the bounds stay at 0, 0, -1, -1, which is empty because right and bottom are
  // inclusive.
  TRect b{0, 0, -1, -1};
  if (!points.empty()) {
    b = {points[0].X, points[0].Y, points[0].X, points[0].Y};
    for (const TPoint& p : points) {
      // The bounds enclose the points themselves; the width of the pen is not added.
      b.Left = std::min(b.Left, p.X), b.Top = std::min(b.Top, p.Y);
      b.Right = std::max(b.Right, p.X), b.Bottom = std::max(b.Bottom, p.Y);
    }
  }
  Begin(type);
  PutRect(b);
  Put32(static_cast<std::uint32_t>(points.size()));
  for (const TPoint& p : points) PutI(p.X), PutI(p.Y);
  End();
}

void TMetafileCanvas::Polyline(const std::vector<TPoint>& points) { PolyRecord(emr::POLYLINE, points); }
void TMetafileCanvas::Polygon(const std::vector<TPoint>& points) { PolyRecord(emr::POLYGON, points); }

// EMR_BITBLT without a source: Bounds 8, xDest 24, yDest 28, cxDest 32, cyDest 36, ROP 40,
// xSrc 44, ySrc 48, XformSrc 52, BkColorSrc 76, UsageSrc 80, offBmiSrc 84, cbBmiSrc 88,
// offBitsSrc 92, cbBitsSrc 96; 100 bytes.
void TMetafileCanvas::FillRect(const TRect& r, TColor color) {
  // The brush gets its records before the fill opens its own, as records cannot be nested.
  const std::uint32_t brush = CreateBrush(BS_SOLID, color);
  SelectObject(brush);
  Begin(emr::BITBLT);
  // TRect leaves out its right and bottom edges while Bounds includes them, hence the 1 taken off.
  // The destination after it is given as a position with width and height.
  PutRect({r.Left, r.Top, r.Right - 1, r.Bottom - 1});
  PutI(r.Left), PutI(r.Top), PutI(r.Width()), PutI(r.Height());
  Put32(PATCOPY);
  PutI(0), PutI(0);
  // The identity transform for a source that does not exist; the six zeros after it likewise leave
  // colour, usage, offsets and sizes empty.
  PutF(1), PutF(0), PutF(0), PutF(1), PutF(0), PutF(0);
  Put32(0), Put32(0), Put32(0), Put32(0), Put32(0), Put32(0);
  End();
  // GDI does not delete a selected object properly, so a stock brush takes its place first. The
  // brush selected before the call does not come back: whoever needs it selects it again.
  SelectObject(WHITE_BRUSH);
  DeleteObject(brush);
}

// EMR_EXTTEXTOUTW: Bounds 8, iGraphicsMode 24, exScale 28, eyScale 32, EmrText 36 (Reference 36,
// Chars 44, offString 48, Options 52, Rectangle 56, offDx 72); string at 76, then the dx array.
void TMetafileCanvas::ExtTextOut(int x, int y, std::uint32_t options, const TRect* clip,
                                 const std::u16string& text, std::vector<std::int32_t> dx) {
  // An array of the wrong length, an empty one included, is replaced by the measured advances, so
  // the record always holds one advance per UTF-16 unit.
  if (dx.size() != text.size()) dx = CharAdvances(text);
  long long width = 0;
  for (std::int32_t d : dx) width += d;
  const TTextMetrics tm = TextMetrics();
  // Rounds the string up to whole 4-byte steps to keep the advances aligned: 3 units are 6 bytes,
  // stored as 8, and the advances then start at 76 + 8 = 84.
  const std::uint32_t strBytes = static_cast<std::uint32_t>((text.size() * 2 + 3) / 4 * 4);
  Begin(emr::EXTTEXTOUTW);
  PutRect({x, y, x + static_cast<int>(width), y + tm.Height});
  Put32(1);  // GM_COMPATIBLE
  PutF(0), PutF(0);
  PutI(x), PutI(y);
  Put32(static_cast<std::uint32_t>(text.size()));
  Put32(76);
  Put32(options);
  PutRect(clip ? *clip : TRect{});
  Put32(76 + strBytes);
  // Two units go into each value; with an odd count the last upper half is zero.
  for (std::size_t i = 0; i < strBytes / 2; i += 2) {
    const char16_t a = i < text.size() ? text[i] : 0, b = i + 1 < text.size() ? text[i + 1] : 0;
    Put32(std::uint32_t(a) | std::uint32_t(b) << 16);
  }
  for (std::int32_t d : dx) PutI(d);
  End();
}

// EMR_STRETCHDIBITS: Bounds 8, xDest 24, yDest 28, xSrc 32, ySrc 36, cxSrc 40, cySrc 44,
// offBmiSrc 48, cbBmiSrc 52, offBitsSrc 56, cbBitsSrc 60, UsageSrc 64, ROP 68, cxDest 72,
// cyDest 76; BITMAPINFOHEADER (40 bytes) at 80, bits after it.
void TMetafileCanvas::StretchDIBits(const TRect& dest, int width, int height,
                                    const std::vector<std::uint32_t>& pixels) {
  const std::size_t count = static_cast<std::size_t>(std::max(0, width)) * static_cast<std::size_t>(std::max(0, height));
  // An empty picture or too few pixels writes no record at all. Pixels beyond width * height are
  // ignored.
  if (count == 0 || pixels.size() < count) return;
  Begin(emr::STRETCHDIBITS);
  PutRect({dest.Left, dest.Top, dest.Right - 1, dest.Bottom - 1});
  PutI(dest.Left), PutI(dest.Top), PutI(0), PutI(0), PutI(width), PutI(height);
  // The offsets are fixed: 40 bytes of bitmap header at 80, then the bits at 120 with 4 bytes per
  // pixel, so a picture of 2 by 2 has 16 bytes of bits.
  Put32(80), Put32(40), Put32(120), Put32(static_cast<std::uint32_t>(count * 4));
  Put32(0);           // DIB_RGB_COLORS
  Put32(0x00CC0020);  // SRCCOPY
  PutI(dest.Width()), PutI(dest.Height());
  // BITMAPINFOHEADER: size, width, height (negative: top-down), planes 1 and 32 bits, BI_RGB.
  Put32(40), PutI(width), PutI(-height), Put32(1u | 32u << 16), Put32(0), Put32(static_cast<std::uint32_t>(count * 4));
  Put32(0), Put32(0), Put32(0), Put32(0);
  // Rows of 32-bit pixels need no padding, so they follow each other directly. Low byte first,
  // 0x00112233 is stored as 33 22 11 00, the blue, green, red order of such a bitmap.
  for (std::size_t i = 0; i < count; ++i) Put32(pixels[i]);
  End();
}

void TMetafileCanvas::SaveDC() { Begin(emr::SAVEDC), End(); }
// EMR_RESTOREDC: SavedDC 8 (negative, relative); 12 bytes.
void TMetafileCanvas::RestoreDC(int relative) { Begin(emr::RESTOREDC), PutI(relative), End(); }
// EMR_INTERSECTCLIPRECT: Clip RECTL 8; 24 bytes.
void TMetafileCanvas::IntersectClipRect(const TRect& r) { Begin(emr::INTERSECTCLIPRECT), PutRect(r), End(); }

// EMR_SETWORLDTRANSFORM: XFORM 8; 32 bytes. EMR_MODIFYWORLDTRANSFORM: XFORM 8, mode 32; 36 bytes.
void TMetafileCanvas::SetWorldTransform(const TXForm& x) {
  Begin(emr::SETWORLDTRANSFORM);
  PutF(x.M11), PutF(x.M12), PutF(x.M21), PutF(x.M22), PutF(x.Dx), PutF(x.Dy);
  End();
}

void TMetafileCanvas::ModifyWorldTransform(const TXForm& x, std::uint32_t mode) {
  Begin(emr::MODIFYWORLDTRANSFORM);
  PutF(x.M11), PutF(x.M12), PutF(x.M21), PutF(x.M22), PutF(x.Dx), PutF(x.Dy);
  Put32(mode);
  End();
}

void TMetafileCanvas::BeginPath() { Begin(emr::BEGINPATH), End(); }
void TMetafileCanvas::EndPath() { Begin(emr::ENDPATH), End(); }
void TMetafileCanvas::CloseFigure() { Begin(emr::CLOSEFIGURE), End(); }
// EMR_STROKEPATH / FILLPATH / STROKEANDFILLPATH: Bounds 8; 24 bytes.
void TMetafileCanvas::StrokePath() { Begin(emr::STROKEPATH), PutRect({}), End(); }
void TMetafileCanvas::FillPath() { Begin(emr::FILLPATH), PutRect({}), End(); }
void TMetafileCanvas::StrokeAndFillPath() { Begin(emr::STROKEANDFILLPATH), PutRect({}), End(); }

// EMR_GDICOMMENT: DataSize 8, the data at 12, padded to 4 bytes.
void TMetafileCanvas::Comment(const std::string& data) {
  Begin(emr::GDICOMMENT);
  // Counts the data alone. The padding that End adds shows only in the record's size.
  Put32(static_cast<std::uint32_t>(data.size()));
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  End();
}

// Appends a finished record, with its size already in it, so Begin and End are not used but the
// record still has to be counted. start_ is not moved: a caller that wants to change the copy sets
// it beforehand.
void TMetafileCanvas::CopyRecord(const TEmfRecord& r) {
  bytes_.insert(bytes_.end(), r.Data(), r.Data() + r.Size());
  ++records_;
}

namespace {

// The transform `a` followed by `b`.
TXForm Combine(const TXForm& a, const TXForm& b) {
  // Points are row vectors, x' = x * M11 + y * M21 + Dx, so the first transform stands on the
  // left. Doubling and then moving by 10 takes x = 3 to 16; the other order would give 26.
  return {a.M11 * b.M11 + a.M12 * b.M21, a.M11 * b.M12 + a.M12 * b.M22,
          a.M21 * b.M11 + a.M22 * b.M21, a.M21 * b.M12 + a.M22 * b.M22,
          a.Dx * b.M11 + a.Dy * b.M21 + b.Dx, a.Dx * b.M12 + a.Dy * b.M22 + b.Dy};
}

}  // namespace

// Replays the picture's records into this canvas, scaled to fill dest. Object handles are
// renumbered to free slots here, and absolute transforms are combined with the scaling. The whole
// stands between a SaveDC and a RestoreDC, so a player's state after it is the one from before.
// Empty bounds or an empty dest add nothing.
void TMetafileCanvas::PlayMetafile(const TMetafile& mf, const TRect& dest) {
  // The whole metafile is read once before anything is written, so a bad one adds nothing.
  {
    TEmfReader check(mf.Bytes);
    while (check.Next()) {
    }
  }
  TEmfReader reader(mf.Bytes);
  const TRect b = reader.Bounds();
  const double w = static_cast<double>(b.Right) - b.Left + 1, h = static_cast<double>(b.Bottom) - b.Top + 1;
  if (w <= 0 || h <= 0 || dest.Width() <= 0 || dest.Height() <= 0) return;
  const auto sx = static_cast<float>(dest.Width() / w), sy = static_cast<float>(dest.Height() / h);
  // Moves the corner of the bounds onto the corner of dest. Bounds from 20 to 119 drawn 50 wide at
  // 10 give sx = 0.5 and an offset of 10 - 20 * 0.5 = 0, so x = 20 lands on 10.
  const TXForm map{sx, 0, 0, sy, static_cast<float>(dest.Left - b.Left * static_cast<double>(sx)),
                   static_cast<float>(dest.Top - b.Top * static_cast<double>(sy))};
  // RestoreDC only writes a record, so the font used for measuring is put back by hand at the end.
  const TLogFont font = font_;
  SaveDC();
  // Has to come before the transform, since dest is in the canvas's coordinates and not in the
  // picture's.
  IntersectClipRect(dest);
  ModifyWorldTransform(map, MWT_LEFTMULTIPLY);
  // The picture's object slots and the slots they took here.
  std::vector<std::uint32_t> slot(std::size_t(reader.Handles()) + 1, 0);
  // 0 means that the picture's object has no slot here; NewHandle never gives out 0.
  auto mapped = [&](std::uint32_t index) -> std::uint32_t { return index < slot.size() ? slot[index] : 0; };
  auto patch = [&](std::uint32_t value) {
    // Overwrites the handle at byte 8 of the record at start_, where both the create and the
    // select records keep it. start_ must therefore be set just before the record is copied.
    for (int i = 0; i < 4; ++i) bytes_[start_ + 8 + i] = std::uint8_t(value >> (8 * i));
  };
  int saves = 0;
  while (const auto r = reader.Next()) {
    switch (r->Type()) {
      case emr::HEADER:
      case emr::EOF_: break;
      case emr::CREATEPEN:
      case emr::CREATEBRUSHINDIRECT:
      case emr::EXTCREATEFONTINDIRECTW:
      case emr::CREATEMONOBRUSH:
      case emr::CREATEDIBPATTERNBRUSHPT:
      case emr::EXTCREATEPEN:
      case emr::CREATEPALETTE: {
        const std::uint32_t index = r->U32(8);
        // An index of 0 or beyond the header's handle count is dropped, and later selections of it
        // are then skipped as well.
        if (index == 0 || index >= slot.size()) break;
        // The picture may fill a slot again without deleting it first; the older object here would
        // otherwise stay in use with nothing pointing to it.
        if (slot[index] != 0) DeleteObject(slot[index]);
        const std::uint32_t mine = NewHandle();
        if (r->Type() == emr::EXTCREATEFONTINDIRECTW) fonts_[mine] = r->LogFont(12);
        slot[index] = mine;
        start_ = bytes_.size();
        CopyRecord(*r);
        patch(mine);
        break;
      }
      case emr::SELECTOBJECT:
      case emr::SELECTPALETTE: {
        const std::uint32_t index = r->U32(8);
        // Stock objects have the same numbers in every metafile, so these go through unchanged.
        if (index & kStockObject) {
          CopyRecord(*r);
        } else if (const std::uint32_t mine = mapped(index)) {
          if (fonts_[mine]) font_ = *fonts_[mine];
          start_ = bytes_.size();
          CopyRecord(*r);
          patch(mine);
        }
        break;
      }
      case emr::DELETEOBJECT:
        if (const std::uint32_t mine = mapped(r->U32(8))) {
          DeleteObject(mine);
          // Clearing the entry keeps the cleanup at the end from deleting the handle again, when
          // it may already belong to another object.
          slot[r->U32(8)] = 0;
        }
        break;
      case emr::SAVEDC:
        ++saves;
        CopyRecord(*r);
        break;
      case emr::RESTOREDC: {
        const std::int32_t relative = r->I32(8);
        // Lets the picture undo only its own saves. With one save open, -1 is copied and -2 is
        // dropped, because it would also undo the SaveDC above and with it the clipping and
        // scaling.
        if (relative < 0 && -relative <= saves) {
          saves += relative;
          CopyRecord(*r);
        }
        break;
      }
      // Setting a transform replaces the current one, scaling included, so map is applied again
      // after the picture's own.
      case emr::SETWORLDTRANSFORM: SetWorldTransform(Combine(r->XForm(8), map)); break;
      case emr::MODIFYWORLDTRANSFORM:
        // For the picture, identity means its own plain coordinates, and those are map on this
        // canvas.
        if (r->U32(32) == MWT_IDENTITY)
          SetWorldTransform(map);
        else if (r->U32(32) == MWT_SET)
          SetWorldTransform(Combine(r->XForm(8), map));
        else
          CopyRecord(*r);
        break;
      default: CopyRecord(*r); break;
    }
  }
  while (saves-- > 0) RestoreDC(-1);
  // Closes the SaveDC above, once the saves the picture left open are closed. It comes before the
  // deletions so that the picture's objects are no longer selected when they go.
  RestoreDC(-1);
  // What is still in slot are the objects the picture never deleted; their handles become free for
  // this canvas again.
  for (std::uint32_t mine : slot)
    if (mine != 0) DeleteObject(mine);
  font_ = font;
}

TTextMetrics TMetafileCanvas::TextMetrics() const { return MeasureFont(font_); }

std::vector<std::int32_t> TMetafileCanvas::CharAdvances(const std::u16string& text) const {
  return MeasureAdvances(font_, text);
}

int TMetafileCanvas::TextExtent(const std::u16string& text) const {
  long long w = 0;
  for (std::int32_t d : CharAdvances(text)) w += d;
  return static_cast<int>(w);
}

int TMetafileCanvas::FitCount(const std::u16string& text, int maxWidth) const {
  long long w = 0;
  int n = 0;
  for (std::int32_t d : CharAdvances(text)) {
    // Stops at the first unit that would pass the limit: advances of 6, 6 and 6 with a maxWidth of
    // 15 give 2. A first unit that is already too wide gives 0.
    if (w + d > maxWidth) break;
    w += d;
    ++n;
  }
  return n;
}

std::vector<std::int32_t> TMetafileCanvas::JustifiedAdvances(const std::u16string& text, int extra) const {
  std::vector<std::int32_t> dx = CharAdvances(text);
  const auto spaces = static_cast<int>(std::count(text.begin(), text.end(), u' '));
  if (spaces == 0 || extra <= 0) return dx;
  int seen = 0, given = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == u' ') {
      ++seen;
      // Rounds the running total, not each share, so the shares add up to exactly extra. 10 over 3
      // spaces gives totals of 3, 6 and 10, hence 3, 3 and 4.
      const int upto = static_cast<int>(static_cast<long long>(extra) * seen / spaces);
      dx[i] += upto - given;
      given = upto;
    }
  return dx;
}

TMetafile TMetafileCanvas::Finish() {
  TMetafile mf;
  // A second call answers an empty metafile, as the bytes left with the first.
  if (finished_) return mf;
  // EMR_EOF: nPalEntries 8, offPalEntries 12, SizeLast 16; 20 bytes.
  Begin(emr::EOF_);
  // The last value repeats the size of this record, 20 bytes, so the end record can be found from
  // the back of the file.
  Put32(0), Put32(16), Put32(20);
  End();
  // Taken once the end record is written, so that the byte and record counts include it. The
  // handle count includes the reserved slot 0: three objects make 4.
  const auto total = static_cast<std::uint32_t>(bytes_.size());
  const auto handles = static_cast<std::uint32_t>(std::min<std::size_t>(used_.size(), kMaxMetafileHandles));
  const std::uint32_t fields[3] = {total, records_, handles};
  // Fills the three header fields the constructor left at zero: bytes at 48, records at 52 and
  // handles at 56.
  for (int f = 0; f < 3; ++f)
    for (int i = 0; i < 4; ++i) bytes_[48 + 4 * f + i] = std::uint8_t(fields[f] >> (8 * i));
  mf.Bytes = std::move(bytes_);
  bytes_.clear();
  finished_ = true;
  return mf;
}

}  // namespace platform
