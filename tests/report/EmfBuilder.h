// Metafiles written record by record in tests, so that any record (and any malformed one) can
// be made: the header as the recording canvas writes it, the records given, then EMR_EOF.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/Metafile.h"

namespace kes::testing {

// A metafile being written record by record.
class Emf {
 public:
  // The size goes to the recording canvas in Finish. The handle count is only what the header will
  // declare: the builder does not hold object indexes to it, so a test can go beyond it.
  explicit Emf(int width = 800, int height = 1000, std::uint16_t handles = 8) : w_(width), h_(height), handles_(handles) {}

  // The words are 64-bit so that one list can mix negative coordinates with unsigned colours
  // without a narrowing error. The cast keeps the low 32 bits, so -1 is stored as 0xFFFFFFFF.
  Emf& Rec(std::uint32_t type, std::initializer_list<std::int64_t> words) {
    std::vector<std::uint32_t> v;
    for (std::int64_t x : words) v.push_back(static_cast<std::uint32_t>(x));
    return Raw(type, v);
  }
  // The other record methods except Bytes end here, so size and alignment are settled in one
  // place. The tail is padded with zeros because records are a multiple of four bytes long.
  Emf& Raw(std::uint32_t type, const std::vector<std::uint32_t>& words, std::vector<std::uint8_t> tail = {}) {
    while (tail.size() % 4) tail.push_back(0);
    Put(type);
    // The size counts the type and size fields too, hence the 8: Comment("abc") has one word and a
    // tail padded to four bytes, 8 + 4 + 4 = 16.
    Put(static_cast<std::uint32_t>(8 + 4 * words.size() + tail.size()));
    for (std::uint32_t x : words) Put(x);
    body_.insert(body_.end(), tail.begin(), tail.end());
    return *this;
  }
  // Bytes exactly as given (for malformed records).
  Emf& Bytes(const std::vector<std::uint8_t>& b) {
    // No size is worked out and nothing is padded, so the next record starts right where these
    // bytes end.
    body_.insert(body_.end(), b.begin(), b.end());
    return *this;
  }

  Emf& Pen(std::uint32_t index, std::uint32_t style, int width, std::uint32_t color) {
    // The pen width is stored as a point of which only x counts, hence the 0 after it.
    return Rec(platform::emr::CREATEPEN, {index, style, width, 0, color});
  }
  Emf& Brush(std::uint32_t index, std::uint32_t style, std::uint32_t color) {
    return Rec(platform::emr::CREATEBRUSHINDIRECT, {index, style, color, 0});
  }
  Emf& Select(std::uint32_t index) { return Rec(platform::emr::SELECTOBJECT, {index}); }
  Emf& MoveTo(int x, int y) { return Rec(platform::emr::MOVETOEX, {x, y}); }
  Emf& LineTo(int x, int y) { return Rec(platform::emr::LINETO, {x, y}); }
  Emf& Rect(int l, int t, int r, int b) { return Rec(platform::emr::RECTANGLE, {l, t, r, b}); }
  Emf& Font(std::uint32_t index, int height, const std::string& face = "Arial", bool underline = false,
            int escapement = 0) {
    // 0x100 sets the second byte of its word, which is the underline flag; the first byte is
    // italic. The escapement is given twice, the second time as the orientation of the characters.
    std::vector<std::uint32_t> v = {index, static_cast<std::uint32_t>(height), 0, static_cast<std::uint32_t>(escapement),
                                    static_cast<std::uint32_t>(escapement), 400, underline ? 0x100u : 0u, 0};
    std::u16string f(face.begin(), face.end());
    // The face name field is always 32 units: shorter names are filled with zeros, longer ones
    // cut. The loop packs two units to a word, the first in the low half, giving 16 words.
    f.resize(32, u'\0');
    for (std::size_t i = 0; i < 32; i += 2) v.push_back(std::uint32_t(f[i]) | std::uint32_t(f[i + 1]) << 16);
    return Raw(platform::emr::EXTCREATEFONTINDIRECTW, v);
  }
  // EXTTEXTOUTW at (x, y) with the advances dx (none when empty); the bounds span the advances,
  // or boundsWidth when given.
  Emf& Text(int x, int y, const std::u16string& text, const std::vector<int>& dx, std::uint32_t options = 0,
            platform::TRect clip = {}, int boundsWidth = -1) {
    int sum = 0;
    for (int d : dx) sum += d;
    if (boundsWidth < 0) boundsWidth = sum;
    // Two bytes a character, rounded up to whole words: 3 characters are 6 bytes and take 8.
    const std::uint32_t strBytes = static_cast<std::uint32_t>((text.size() * 2 + 3) / 4 * 4);
    // Offsets count from the start of the record. The 8 bytes of type and size and these 17 words
    // make 76, where the text begins; the advances follow it, at 84 for 3 characters. Adding a
    // word here means changing both offsets.
    std::vector<std::uint32_t> v = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                    static_cast<std::uint32_t>(x + boundsWidth), static_cast<std::uint32_t>(y + 20),
                                    1, 0, 0, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                    static_cast<std::uint32_t>(text.size()), 76, options,
                                    static_cast<std::uint32_t>(clip.Left), static_cast<std::uint32_t>(clip.Top),
                                    static_cast<std::uint32_t>(clip.Right), static_cast<std::uint32_t>(clip.Bottom),
                                    dx.empty() ? 0u : 76 + strBytes};
    // An odd last character is paired with a zero unit.
    for (std::size_t i = 0; i < strBytes / 2; i += 2)
      v.push_back(std::uint32_t(i < text.size() ? text[i] : 0) |
                  std::uint32_t(i + 1 < text.size() ? text[i + 1] : 0) << 16);
    for (int d : dx) v.push_back(static_cast<std::uint32_t>(d));
    return Raw(platform::emr::EXTTEXTOUTW, v);
  }
  Emf& Comment(const std::string& data) {
    std::vector<std::uint8_t> tail(data.begin(), data.end());
    // The word holds the true length, before Raw pads the data.
    return Raw(platform::emr::GDICOMMENT, {static_cast<std::uint32_t>(data.size())}, tail);
  }

  // The builder itself is not changed, so Finish can be called again, also after more records.
  platform::TMetafile Finish() const {
    // The header as the recording canvas writes it, with our handle count; then the records and
    // EMR_EOF.
    platform::TMetafile head = platform::TMetafileCanvas(w_, h_).Finish();
    platform::TMetafile mf;
    const std::uint32_t headSize = head.Bytes[4] | head.Bytes[5] << 8;
    mf.Bytes.assign(head.Bytes.begin(), head.Bytes.begin() + headSize);
    // The handle count is a 16-bit field at byte 56, low byte first. The other header fields, the
    // byte and record counts among them, stay as the canvas wrote them.
    mf.Bytes[56] = static_cast<std::uint8_t>(handles_), mf.Bytes[57] = static_cast<std::uint8_t>(handles_ >> 8);
    mf.Bytes.insert(mf.Bytes.end(), body_.begin(), body_.end());
    // Type 14 and size 20, no palette entries, and the record's size once more as its last word.
    const std::uint8_t eof[20] = {14, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 20, 0, 0, 0};
    mf.Bytes.insert(mf.Bytes.end(), eof, eof + 20);
    return mf;
  }

 private:
  void Put(std::uint32_t v) {
    // Metafile numbers are stored low byte first, whatever the machine's own order.
    for (int i = 0; i < 4; ++i) body_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  int w_, h_;
  std::uint16_t handles_;
  std::vector<std::uint8_t> body_;
};

}  // namespace kes::testing
