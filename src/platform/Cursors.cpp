// Cursors: Windows .cur files read by hand, the screen's cursor table, built-in shapes.
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <map>
#include <memory>

#include "platform/Cursors_internal.h"
#include "platform/Forms.h"
#include "platform/QtBridge_internal.h"

namespace platform {

namespace cursors {

namespace {

// Turns the bytes of a cursor file into a picture with a hot spot, and turns cursor numbers into
// Qt cursors for widgets and the whole application. Load reads a file, has ParseCur pick the DIB
// or PNG reader, and keeps the result in a list whose entries serve as opaque handles. SetSlot
// ties such a handle to a cursor number, and CursorFor looks in that table before it falls back to
// a built-in Qt shape. The two Apply functions put the outcome on a widget or on the application,
// so a slot has to be set before they run to have an effect.
std::uint32_t U16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t U32(const std::string& b, std::size_t at) {
  return U16(b, at) | (U16(b, at + 2) << 16);
}

// A picture stored as a device-independent bitmap: the colour (XOR) rows, then the 1-bit AND mask,
// both bottom-up, each row padded to 4 bytes.
std::optional<CurImage> ParseDib(const std::string& b, std::size_t at, std::size_t size) {
  constexpr std::size_t kHeaderSize = 40;  // BITMAPINFOHEADER
  // The fixed header fields below reach up to byte 36, so this check must come before the first
  // read.
  if (size < kHeaderSize) return std::nullopt;
  const std::uint32_t headerSize = U32(b, at);
  const auto width = static_cast<std::int32_t>(U32(b, at + 4));
  // The stored height counts the colour rows and the mask rows together: a 32-pixel cursor says
  // 64. An odd value cannot be split and is refused below.
  const auto doubleHeight = static_cast<std::int32_t>(U32(b, at + 8));
  const std::uint32_t planes = U16(b, at + 12);
  const std::uint32_t bits = U16(b, at + 14);
  const std::uint32_t compression = U32(b, at + 16);
  const std::uint32_t colorsUsed = U32(b, at + 32);
  if (headerSize < kHeaderSize || headerSize > size || planes != 1 || compression != 0) return std::nullopt;
  // Bounding both sides here keeps the stride and pixel-count arithmetic further down small.
  if (width <= 0 || width > kMaxCursorSide || doubleHeight <= 0 || doubleHeight % 2 != 0 ||
      doubleHeight / 2 > kMaxCursorSide)
    return std::nullopt;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
  const int w = width;
  const int h = doubleHeight / 2;

  std::size_t paletteCount = 0;
  if (bits <= 8) {
    const std::size_t full = std::size_t{1} << bits;
    // Zero colours used means a full palette, so a 4-bit picture then has 16 entries of 4 bytes
    // each.
    paletteCount = colorsUsed == 0 ? full : colorsUsed;
    if (paletteCount > full) return std::nullopt;
  }
  // The palette starts after the header's stated size, so headers longer than 40 bytes work too.
  const std::size_t paletteAt = at + headerSize;
  const std::size_t xorAt = paletteAt + paletteCount * 4;
  // Rounds the row's bits up to whole 32-bit words. A 10-pixel row at 24 bits is 240 bits, (240 +
  // 31) / 32 = 8 words, so 32 bytes rather than 30.
  const std::size_t xorStride = ((static_cast<std::size_t>(w) * bits + 31) / 32) * 4;
  const std::size_t andStride = ((static_cast<std::size_t>(w) + 31) / 32) * 4;
  const std::size_t andAt = xorAt + xorStride * static_cast<std::size_t>(h);
  const std::size_t end = andAt + andStride * static_cast<std::size_t>(h);
  // A 32-bit picture may leave its mask out; every other kind needs it.
  const bool hasMask = end <= at + size;
  // Once this passes, the pixel loops can index the string without further range checks, because
  // all colour rows, and the mask if there is one, lie inside the entry.
  if (!hasMask && !(bits == 32 && andAt <= at + size)) return std::nullopt;

  CurImage img;
  img.width = w;
  img.height = h;
  img.argb.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  // Notes whether a 32-bit picture uses its fourth byte at all. If it is zero everywhere, it
  // carries no transparency and the mask decides instead.
  bool anyAlpha = false;
  for (int y = 0; y < h; ++y) {
    // Row 0 of the result is the last row stored, which turns the picture top-down.
    const std::size_t row = xorAt + xorStride * static_cast<std::size_t>(h - 1 - y);
    for (int x = 0; x < w; ++x) {
      std::uint32_t rgb = 0;
      std::uint32_t alpha = 0xFF;
      if (bits == 32) {
        const std::size_t p = row + static_cast<std::size_t>(x) * 4;
        rgb = U32(b, p) & 0xFFFFFFu;
        alpha = static_cast<unsigned char>(b[p + 3]);
        if (alpha != 0) anyAlpha = true;
      } else if (bits == 24) {
        const std::size_t p = row + static_cast<std::size_t>(x) * 3;
        rgb = U16(b, p) | (static_cast<std::uint32_t>(static_cast<unsigned char>(b[p + 2])) << 16);
      } else {
        const std::size_t bitPos = static_cast<std::size_t>(x) * bits;
        const auto byte = static_cast<unsigned char>(b[row + bitPos / 8]);
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 gives bitPos 12: byte 1,
        // shift 8 - 4 - 4 = 0, the low half of that byte.
        const unsigned shift = static_cast<unsigned>(8 - bits - bitPos % 8);
        const std::size_t index = (byte >> shift) & ((1u << bits) - 1);
        // A palette shorter than the bit depth allows leaves indexes with no colour; one of those
        // rejects the whole picture.
        if (index >= paletteCount) return std::nullopt;
        rgb = U32(b, paletteAt + index * 4) & 0xFFFFFFu;
      }
      img.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
          (alpha << 24) | rgb;
    }
  }
  // Real alpha values win over the mask, which is then ignored even when present.
  if (bits == 32 && anyAlpha) return img;
  // The mask pass replaces the provisional alpha: a clear bit makes the pixel opaque, a set bit
  // over black makes it fully transparent. A 32-bit picture with neither alpha nor mask comes out
  // opaque.
  for (int y = 0; y < h; ++y) {
    const std::size_t row = andAt + andStride * static_cast<std::size_t>(h - 1 - y);
    for (int x = 0; x < w; ++x) {
      auto& px = img.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
      const bool transparent =
          hasMask && ((static_cast<unsigned char>(b[row + static_cast<std::size_t>(x) / 8]) >> (7 - x % 8)) & 1);
      if (!transparent)
        px = 0xFF000000u | (px & 0xFFFFFFu);
      else if ((px & 0xFFFFFFu) != 0)
        px = 0xFF000000u;  // screen inversion: shown black, the nearest a plain picture comes
      else
        px = 0;
    }
  }
  return img;
}

// Lets Qt decode the picture and applies the same side limit as the DIB reader. The hot spot stays
// at 0, 0 here because it is held in the file's directory, not in the picture; ParseCur fills it
// in.
std::optional<CurImage> ParsePng(const std::string& b, std::size_t at, std::size_t size) {
  QImage q;
  if (!q.loadFromData(reinterpret_cast<const uchar*>(b.data() + at), static_cast<int>(size), "PNG"))
    return std::nullopt;
  if (q.width() <= 0 || q.width() > kMaxCursorSide || q.height() <= 0 || q.height() > kMaxCursorSide)
    return std::nullopt;
  // After this conversion each pixel is one 0xAARRGGBB word, so whole scan lines can be copied
  // straight into argb.
  q = q.convertToFormat(QImage::Format_ARGB32);
  CurImage img;
  img.width = q.width();
  img.height = q.height();
  img.argb.reserve(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height));
  for (int y = 0; y < img.height; ++y) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(q.constScanLine(y));
    img.argb.insert(img.argb.end(), line, line + img.width);
  }
  return img;
}

}  // namespace

std::optional<CurImage> ParseCur(const std::string& b) {
  constexpr std::size_t kDirSize = 6;     // ICONDIR: reserved, type, count
  constexpr std::size_t kEntrySize = 16;  // ICONDIRENTRY
  if (b.size() < kDirSize) return std::nullopt;
  // Type 2 marks a cursor; an icon file, type 1, is refused although its layout is nearly the
  // same.
  if (U16(b, 0) != 0 || U16(b, 2) != 2) return std::nullopt;
  const std::uint32_t count = U16(b, 4);
  if (count == 0 || count > kMaxCursorEntries || b.size() < kDirSize + count * kEntrySize) return std::nullopt;
  const std::size_t e = kDirSize;
  // In a cursor's directory entry these two fields hold the hot spot, where an icon keeps planes
  // and bit count.
  const std::uint32_t hotX = U16(b, e + 4);
  const std::uint32_t hotY = U16(b, e + 6);
  const std::uint32_t size = U32(b, e + 8);
  const std::uint32_t offset = U32(b, e + 12);
  // The offset is checked against the file size before it is subtracted, so the subtraction cannot
  // wrap around. At least 8 bytes must remain for the signature comparison below.
  if (offset < kDirSize + count * kEntrySize || offset > b.size() || size > b.size() - offset || size < 8)
    return std::nullopt;
  static const char kPng[] = "\x89PNG\r\n\x1a\n";
  std::optional<CurImage> img = b.compare(offset, 8, kPng, 8) == 0 ? ParsePng(b, offset, size)
                                                                    : ParseDib(b, offset, size);
  if (!img) return std::nullopt;
  // A hot spot outside the picture is pulled to its edge: 40 in a 32-pixel-wide cursor becomes 31.
  img->hotX = std::min(static_cast<int>(hotX), img->width - 1);
  img->hotY = std::min(static_cast<int>(hotY), img->height - 1);
  return img;
}

namespace {

// What a handle points to: the decoded pixels, which ImageOf exposes, and the Qt cursor built from
// them.
struct Loaded {
  CurImage image;
  QCursor cursor;
};

// Owns every loaded cursor. The entries are held by pointer, so the addresses given out as handles
// stay valid while the vector grows. Removing an entry would leave dangling handles in the table.
std::vector<std::unique_ptr<Loaded>>& LoadedCursors() {
  static std::vector<std::unique_ptr<Loaded>> list;
  return list;
}

std::map<TCursor, void*>& Table() {
  static std::map<TCursor, void*> table;
  return table;
}

}  // namespace

// The cast is unchecked, so a non-null handle must be one that Load returned.
const CurImage* ImageOf(void* handle) { return handle ? &static_cast<Loaded*>(handle)->image : nullptr; }

// A null handle removes the entry, which brings the built-in shape for that number back. The table
// does not own the handles.
void SetSlot(TCursor index, void* handle) {
  if (handle)
    Table()[index] = handle;
  else
    Table().erase(index);
}

void* Slot(TCursor index) {
  const auto it = Table().find(index);
  return it == Table().end() ? nullptr : it->second;
}

void* Load(const std::string& path) {
  QFile f(bridge::Q(path));
  if (!f.open(QIODevice::ReadOnly)) return nullptr;
  // A cursor file beyond this is no cursor.
  constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;
  // The size is tested before readAll, so an oversized file is not pulled into memory.
  if (f.size() > kMaxFileSize) return nullptr;
  const QByteArray data = f.readAll();
  auto img = ParseCur(data.toStdString());
  if (!img) return nullptr;
  auto loaded = std::make_unique<Loaded>();
  loaded->image = std::move(*img);
  // A QPixmap needs a running application. Without one the pixels are still loaded and ImageOf
  // works, but the Qt cursor stays default-constructed.
  if (QCoreApplication::instance()) {
    QImage q(loaded->image.width, loaded->image.height, QImage::Format_ARGB32);
    for (int y = 0; y < q.height(); ++y)
      std::copy_n(loaded->image.argb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(q.width()),
                  q.width(), reinterpret_cast<std::uint32_t*>(q.scanLine(y)));
    loaded->cursor = QCursor(QPixmap::fromImage(q), loaded->image.hotX, loaded->image.hotY);
  }
  LoadedCursors().push_back(std::move(loaded));
  return LoadedCursors().back().get();
}

// A loaded cursor in the slot overrides even a standard number such as crHourGlass. Numbers with
// neither a slot nor a case get the arrow.
QCursor CursorFor(TCursor c) {
  if (void* h = Slot(c)) return static_cast<Loaded*>(h)->cursor;
  switch (c) {
    case crNone: return QCursor(Qt::BlankCursor);
    case crCross: return QCursor(Qt::CrossCursor);
    case crIBeam: return QCursor(Qt::IBeamCursor);
    case crSizeNESW: return QCursor(Qt::SizeBDiagCursor);
    case crSizeNS: return QCursor(Qt::SizeVerCursor);
    case crSizeNWSE: return QCursor(Qt::SizeFDiagCursor);
    case crSizeWE: return QCursor(Qt::SizeHorCursor);
    case crUpArrow: return QCursor(Qt::UpArrowCursor);
    case crHourGlass:
    case crSQLWait: return QCursor(Qt::WaitCursor);
    case crDrag: return QCursor(Qt::DragMoveCursor);
    case crNoDrop:
    case crNo: return QCursor(Qt::ForbiddenCursor);
    case crHSplit: return QCursor(Qt::SplitHCursor);
    case crVSplit: return QCursor(Qt::SplitVCursor);
    case crMultiDrag: return QCursor(Qt::DragCopyCursor);
    case crAppStart: return QCursor(Qt::BusyCursor);
    case crHelp: return QCursor(Qt::WhatsThisCursor);
    case crHandPoint: return QCursor(Qt::PointingHandCursor);
    case crSizeAll: return QCursor(Qt::SizeAllCursor);
    default: return QCursor(Qt::ArrowCursor);
  }
}

}  // namespace cursors

HCURSOR LoadCursorFromFile(const std::string& path) { return cursors::Load(path); }

namespace bridge {

void ApplyCursor(QWidget* w, TCursor c) {
  // Unsetting lets the widget take its parent's cursor again, which setting an arrow would
  // prevent. A cursor loaded into the crDefault slot is set explicitly instead.
  if (c == crDefault && !cursors::Slot(crDefault))
    w->unsetCursor();
  else
    w->setCursor(cursors::CursorFor(c));
}

// Qt keeps override cursors on a stack, so the loop empties it before at most one new cursor is
// pushed. Otherwise repeated calls would pile up and crDefault would uncover an older cursor
// instead of ending the override.
void ApplyScreenCursor(TCursor c) {
  if (!QCoreApplication::instance()) return;
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  if (c != crDefault) QApplication::setOverrideCursor(cursors::CursorFor(c));
}

}  // namespace bridge

}  // namespace platform
