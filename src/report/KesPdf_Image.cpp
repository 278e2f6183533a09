// PDF images: bitmaps as image XObjects (true colour, indexed, JPEG), their reuse through a hash
// of the pixels, JPEG files embedded unchanged, and the document's list of named images.
#include <fstream>
#include <sstream>

#include "report/KesPdf_internal.h"
#include "textlib/KesCommons_Hash.h"

namespace kes {

namespace {

// The seeds of the four running values of the pixel hash.
constexpr std::array<uint32_t, 4> kImageHashSeed = {0, 0x5376F6B9, 0x932688C1, 0xBA0A537D};
// Entries of an indexed image's palette.
constexpr size_t kPaletteEntries = 256;
// JPEG markers (ITU T.81): start of image, start of frame (baseline, extended, progressive,
// lossless), the markers without a length.
constexpr uint8_t kJpegSOI = 0xD8, kJpegSOF0 = 0xC0, kJpegSOF3 = 0xC3;

// Folds a block into the hash: two CRC-32C and their running sums.
void DoHash(std::array<uint32_t, 4>& h, const void* block, size_t len) {
  // Both CRCs run over the same bytes and differ by their seeds. The sums come after them because
  // they add the new CRC values, so each block hashed leaves its mark on the sums as well as on
  // the CRCs.
  h[0] = crc32c(h[0], block, len);
  h[1] = crc32c(h[1], block, len);
  h[2] += h[0];
  h[3] += h[1];
}

// The palette goes in before the rows, so equal indices under different colours give different
// hashes. Width and height are not hashed, which is why GetXObjectImageName compares them
// separately.
std::array<uint32_t, 4> PixelHash(const platform::TBitmap& B) {
  std::array<uint32_t, 4> h = kImageHashSeed;
  const std::vector<platform::TColor> palette = B.Palette();
  if (!palette.empty()) DoHash(h, palette.data(), palette.size() * sizeof(platform::TColor));
  // Bytes of one scan line, rounded up to a multiple of four. A 24-bit row of 5 pixels has 120
  // bits; (120 + 31) / 32 * 4 gives 16 bytes, so the one padding byte is hashed too.
  const size_t len = (static_cast<size_t>(B.Width()) * static_cast<size_t>(B.PixelBits()) + 31) / 32 * 4;
  for (int y = 0; y < B.Height(); ++y) DoHash(h, B.ScanLine(y), len);
  // The same pixels with a colour left out are another image.
  if (B.Transparent) {
    const platform::TColor key = B.TransparentColor();
    DoHash(h, &key, sizeof(key));
  }
  return h;
}

}  // namespace

// ---------------------------------------------------------------- images

TPdfImage::TPdfImage(TPdfDocument* ADoc, bool DontAddToFXref) : TPdfXObject(ADoc, DontAddToFXref) {
  // RegisterXObject checks Type through TypeOf, and AddXObject also asks for a Subtype. Both are
  // set here, in the constructor the others delegate to, so an image passes those checks however
  // it was made.
  Attributes()->AddItemName("Type", "XObject");
  Attributes()->AddItemName("Subtype", "Image");
}

TPdfImage::TPdfImage(TPdfDocument* ADoc, const platform::TBitmap& AImage, bool DontAddToFXref)
    : TPdfImage(ADoc, DontAddToFXref) {
  FromBitmap(AImage);
}

// A JPEG whose loaded bytes are still held is stored without being decoded, unless
// fForceJPEGCompression is above zero, in which case a copy is saved again at that setting. Any
// other picture is drawn on a bitmap and stored as pixels.
TPdfImage::TPdfImage(TPdfDocument* ADoc, const TKesPicture& AImage, bool DontAddToFXref)
    : TPdfImage(ADoc, DontAddToFXref) {
  if (AImage.GetImageFormat() == gptJPG && !AImage.LoadedBytes().empty()) {
    std::string bytes = AImage.LoadedBytes();
    if (ADoc->fForceJPEGCompression > 0) {
      THeapMemoryStream s;
      TKesPicture copy;
      copy.Assign(AImage);
      copy.SaveAs(s, gptJPG, ADoc->fForceJPEGCompression);
      bytes.assign(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
    }
    FromJpeg(bytes, AImage.Width(), AImage.Height());
    return;
  }
  platform::TBitmap bitmap(AImage.Width(), AImage.Height());
  AImage.Draw(*bitmap.Canvas, {0, 0, AImage.Width(), AImage.Height()});
  // With 24 bits FromBitmap takes its RGB branch, so a drawn picture needs no palette.
  bitmap.SetPixelBits(24);
  FromBitmap(bitmap);
}

void TPdfImage::FromBitmap(const platform::TBitmap& AImage) {
  fPixelWidth = AImage.Width();
  fPixelHeight = AImage.Height();
  const int bits = AImage.PixelBits();
  TPdfDictionary* a = Attributes();
  TPdfWrite& w = Writer();
  std::vector<uint8_t> row;
  if (bits == 1 || bits == 4 || bits == 8) {
    platform::TBitmap converted;
    const platform::TBitmap* b = &AImage;
    // Images of 1 or 4 bits are widened in a copy, which leaves the caller's bitmap as it was and
    // gives one index per byte for the rows below.
    if (bits != 8) {
      converted.Assign(AImage);
      converted.SetPixelBits(8);
      b = &converted;
    }
    const std::vector<platform::TColor> palette = b->Palette();
    // The colour space below declares 255 as its highest index, so the palette must have exactly
    // 256 entries. Another size is refused before anything is added to the attributes.
    if (palette.size() != kPaletteEntries) throw EPdfInvalidValue("TPdfImage");
    RawUTF8 text = "<";
    // Six hex digits, a space and the terminating zero fill the eight bytes exactly. Red is in the
    // low byte of the colour: 0xFF8000 is written as 0080FF.
    char entry[8];
    for (const platform::TColor c : palette) {
      std::snprintf(entry, sizeof(entry), "%02X%02X%02X ", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
      text += entry;
    }
    text += ">";
    auto* space = TPdfArray::CreateNames(nullptr, {"Indexed", "DeviceRGB"});
    // This is the highest valid index, not the number of entries.
    space->AddItem(new TPdfNumber(255));
    space->AddItem(new TPdfRawText(text));
    a->AddItem("ColorSpace", space);
    // PDF rows carry no padding to four bytes as bitmap rows do: a row of 5 pixels takes 5 bytes
    // here. IndexLine therefore fills a buffer of exactly the pixel width.
    row.resize(static_cast<size_t>(fPixelWidth));
    for (int y = 0; y < fPixelHeight; ++y) {
      b->IndexLine(y, row.data());
      w.Add(row.data(), static_cast<ptrdiff_t>(row.size()));
    }
  } else {
    a->AddItemName("ColorSpace", "DeviceRGB");
    // A colour-key mask of the transparent colour: [r r g g b b] as reals.
    if (AImage.Transparent) {
      const platform::TColor c = AImage.TransparentColor();
      const double r = c & 0xFF, g = (c >> 8) & 0xFF, bl = (c >> 16) & 0xFF;
      // The lower and upper bound of each component are equal, so the mask hides one exact colour
      // and not its neighbours.
      a->AddItem("Mask", TPdfArray::CreateReals(nullptr, {r, r, g, g, bl, bl}));
    }
    row.resize(3 * static_cast<size_t>(fPixelWidth));
    for (int y = 0; y < fPixelHeight; ++y) {
      AImage.RgbLine(y, row.data());
      w.Add(row.data(), static_cast<ptrdiff_t>(row.size()));
    }
  }
  a->AddItem("Width", fPixelWidth);
  a->AddItem("Height", fPixelHeight);
  a->AddItem("BitsPerComponent", 8);
}

// The compressed bytes go in as they are. SetFilter replaces the Flate filter that the stream
// constructor may have set, so the stream does not compress them a second time when written. The
// size comes from the caller and is not compared with the JPEG header.
void TPdfImage::FromJpeg(const std::string& AJpegBytes, int32_t AWidth, int32_t AHeight) {
  fPixelWidth = AWidth;
  fPixelHeight = AHeight;
  Attributes()->AddItemName("ColorSpace", "DeviceRGB");
  SetFilter("DCTDecode");
  Writer().Add(AJpegBytes);
  Attributes()->AddItem("Width", AWidth);
  Attributes()->AddItem("Height", AHeight);
  Attributes()->AddItem("BitsPerComponent", 8);
}

// Walks the marker segments from the start of the file to the first frame header, which holds the
// size and the component count. On false nothing has been stored: the filter, data and attributes
// are set only once that header is found.
bool TPdfImage::FromJpegFile(const std::string& b) {
  // The cast matters where char is signed: without it a byte of 0xFF would read as -1 and fail the
  // comparisons.
  const auto at = [&b](size_t i) { return static_cast<uint8_t>(b[i]); };
  // JPEG numbers have the high byte first: 0x02 0x80 is 640.
  const auto be16 = [&](size_t i) { return static_cast<int32_t>((at(i) << 8) | at(i + 1)); };
  if (b.size() < 4 || at(0) != 0xFF || at(1) != kJpegSOI) return false;
  size_t i = 2;
  // Four bytes must remain, two for the marker and two for a segment length, so the reads in the
  // loop stay inside the string.
  while (i + 4 <= b.size()) {
    if (at(i) != 0xFF) return false;
    const uint8_t marker = at(i + 1);
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker >= kJpegSOF0 && marker <= kJpegSOF3) {
      // Frame header: length, precision, height, width, components.
      if (i + 10 > b.size()) return false;
      // Counted from the 0xFF of the marker, the length is at 2, the precision at 4, the height at
      // 5, the width at 7 and the component count at 9. The check for ten bytes above covers the
      // last of them.
      fPixelHeight = be16(i + 5);
      fPixelWidth = be16(i + 7);
      const int components = at(i + 9);
      SetFilter("DCTDecode");
      Writer().Add(b);
      Attributes()->AddItem("Width", fPixelWidth);
      Attributes()->AddItem("Height", fPixelHeight);
      if (components == 1) Attributes()->AddItemName("ColorSpace", "DeviceGray");
      if (components == 3) Attributes()->AddItemName("ColorSpace", "DeviceRGB");
      Attributes()->AddItem("BitsPerComponent", 8);
      return true;
    }
    // Markers without a length: TEM and the restart markers.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;
      continue;
    }
    // The length counts its own two bytes but not the marker. A segment at 2 with length 16 is
    // followed by the next marker at 20. Even a length of 0 moves on by two, so the walk ends.
    i += 2 + static_cast<size_t>(be16(i + 2));
  }
  return false;
}

TPdfImage* TPdfImage::CreateJpegDirect(TPdfDocument* ADoc, const std::string& aJpegFileName, bool DontAddToFXref) {
  std::ifstream f(aJpegFileName, std::ios::binary);
  // This is tested before the image is created, so a file that cannot be opened leaves no object
  // behind in the cross-reference table.
  if (!f) throw platform::EFOpenError("Cannot open file \"" + aJpegFileName + "\"");
  std::ostringstream s;
  s << f.rdbuf();
  auto* img = new TPdfImage(ADoc, DontAddToFXref);
  img->FromJpegFile(s.str());
  return img;
}

TPdfImage* TPdfImage::CreateJpegDirect(TPdfDocument* ADoc, THeapMemoryStream& aJpegStream,
                                       bool DontAddToFXref) {
  auto* img = new TPdfImage(ADoc, DontAddToFXref);
  img->FromJpegFile(std::string(static_cast<const char*>(aJpegStream.Memory()), static_cast<size_t>(aJpegStream.Size())));
  return img;
}

// ---------------------------------------------------------------- reuse

RawUTF8 TPdfDocument::CreateOrGetImage(const platform::TBitmap* B, const TPdfBox* DrawAt, const TPdfBox* ClipRc) {
  if (B == nullptr) return {};
  // An all-zero hash stands for no reuse. GetXObjectImageName finds nothing for it, so with
  // fForceNoBitmapReuse set a new image is stored on each call.
  std::array<uint32_t, 4> hash{};
  if (!fForceNoBitmapReuse) hash = PixelHash(*B);
  RawUTF8 name = GetXObjectImageName(hash, B->Width(), B->Height());
  if (name.empty()) {
    // The number is the count of XObjects already listed: with three registered the name is
    // KesImg3. Registration lengthens the list, so the next image gets another number.
    name = "KesImg" + std::to_string(FXObjectList->ItemCount());
    TPdfImage* img;
    if (fForceJPEGCompression > 0) {
      TJpegImage jpeg;
      jpeg.Assign(*B);
      THeapMemoryStream s;
      jpeg.SaveAs(s, gptJPG, fForceJPEGCompression);
      // Passing false enters the image in the cross-reference table at once, so RegisterXObject
      // finds it indirect and does not add it again. The other branch passes true and leaves that
      // step to AddXObject.
      img = new TPdfImage(this, false);
      img->FromJpeg(std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size())), B->Width(),
                    B->Height());
      img->fHash = hash;
      RegisterXObject(img, name);
    } else {
      auto owned = std::make_unique<TPdfImage>(this, *B, true);
      // The hash is kept with the image so that a later call with the same pixels and size finds
      // it.
      owned->fHash = hash;
      AddXObject(name, owned.get());
      owned.release();  // the cross-reference table owns it now
    }
  }
  // Without DrawAt the image is stored or found but not drawn, and the caller can use the returned
  // name later.
  if (DrawAt != nullptr) {
    if (ClipRc != nullptr)
      FCanvas->DrawXObjectEx(DrawAt->Left, DrawAt->Top, DrawAt->Width, DrawAt->Height, ClipRc->Left, ClipRc->Top,
                             ClipRc->Width, ClipRc->Height, name);
    else
      FCanvas->DrawXObject(DrawAt->Left, DrawAt->Top, DrawAt->Width, DrawAt->Height, name);
  }
  return name;
}

RawUTF8 TPdfDocument::GetXObjectImageName(const std::array<uint32_t, 4>& Hash, int32_t Width, int32_t Height) const {
  if (Hash == std::array<uint32_t, 4>{}) return {};
  for (int32_t i = 0; i < FXObjectList->ItemCount(); ++i) {
    // The list can hold other XObjects than images; the cast gives null for those and they are
    // passed over.
    auto* img = dynamic_cast<TPdfImage*>(FXObjectList->Items(i));
    if (img != nullptr && img->fHash == Hash && img->fPixelWidth == Width && img->fPixelHeight == Height)
      if (auto* n = img->Attributes()->ValueAs<TPdfName>("Name")) return n->Value();
  }
  return {};
}

// ---------------------------------------------------------------- named images

int32_t TPdfDocument::RegisterXObject(TPdfObject* AObject, const RawUTF8& AName) {
  // Returns the index in the list, or -1 for a stream that already has a Name, which counts as
  // registered and is left alone. The cast accepts null, so it can stand before the null check.
  auto* stream = dynamic_cast<TPdfStream*>(AObject);
  if (AObject == nullptr) throw EPdfInvalidValue("RegisterXObject: no AObject");
  if (stream == nullptr || stream->Attributes()->TypeOf() != "XObject")
    throw EPdfInvalidValue("RegisterXObject: no XObject");
  // The object needs its number before it joins the list, since an indirect object is referred to
  // and a direct one would be written in place.
  if (AObject->ObjectType() != otIndirectObject) FXref->AddObject(AObject);
  if (stream->Attributes()->ValueByName("Name") != nullptr) return -1;
  if (GetXObject(AName) != nullptr) throw EPdfInvalidValue("RegisterXObject: dup name " + AName);
  const int32_t index = FXObjectList->AddItem(AObject);
  // The Name entry is what GetXObject and GetXObjectImageName search by, and it is also the mark
  // that stops a second registration. It is set last, when the object is in the list.
  stream->Attributes()->AddItemName("Name", AName);
  return index;
}

int32_t TPdfDocument::AddXObject(const RawUTF8& AName, TPdfObject* AXObject) {
  // The name and the attributes are checked before the object enters the cross-reference table, so
  // a refused object stays with the caller. RegisterXObject adds to the table before its own name
  // check.
  if (GetXObject(AName) != nullptr) throw EPdfInvalidValue("AddXObject: dup name " + AName);
  auto* stream = dynamic_cast<TPdfStream*>(AXObject);
  if (stream == nullptr || stream->Attributes()->TypeOf() != "XObject" ||
      stream->Attributes()->ValueByName("Subtype") == nullptr)
    throw EPdfInvalidValue("AddXObject: invalid TPdfImage " + AName);
  if (AXObject->ObjectType() != otIndirectObject) FXref->AddObject(AXObject);
  return RegisterXObject(AXObject, AName);
}

// A linear search by exact name. Entries that are not streams or have no Name are skipped, and
// null means the name is free.
TPdfStream* TPdfDocument::GetXObject(const RawUTF8& AName) const {
  for (int32_t i = 0; i < FXObjectList->ItemCount(); ++i) {
    auto* stream = dynamic_cast<TPdfStream*>(FXObjectList->Items(i));
    if (stream == nullptr) continue;
    auto* name = stream->Attributes()->ValueAs<TPdfName>("Name");
    if (name != nullptr && name->Value() == AName) return stream;
  }
  return nullptr;
}

}  // namespace kes
