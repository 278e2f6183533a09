// The text conversions on arbitrary bytes, judged against the C library's iconv: UTF-8 decoding
// agrees with iconv on valid text and round-trips through UTF-16; every code page's bytes decode
// as iconv decodes them where iconv takes them whole; the fixed-width pages' byte answers
// (WideCharToAnsiChar, IsValidAnsiU8Bit) agree with their own decoding.
#include <iconv.h>

#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "textlib/KesCommons.h"

using namespace kes;

namespace {

std::optional<std::u16string> iconv_decode(const char* name, const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-16LE", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::u16string out(bytes.size() * 2 + 8, u'\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inleft = bytes.size();
  char* o = reinterpret_cast<char*>(out.data());
  size_t room = out.size() * 2;
  const bool ok = iconv(cd, &in, &inleft, &o, &room) != static_cast<size_t>(-1) &&
                  iconv(cd, nullptr, nullptr, &o, &room) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(static_cast<size_t>(reinterpret_cast<char16_t*>(o) - out.data()));
  return out;
}

struct Page {
  uint32_t cp;
  const char* iconv_name;
};
constexpr Page pages[] = {
    {1250, "CP1250"},      {1251, "CP1251"},     {1252, "CP1252"},      {1253, "CP1253"},
    {1254, "CP1254"},      {1257, "CP1257"},     {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"},
    {28605, "ISO-8859-15"}, {20866, "KOI8-R"},   {10000, "MACINTOSH"},  {37, "IBM037"},
    {500, "IBM500"},       {65000, "UTF-7"},     {50220, "ISO-2022-JP"}, {932, "CP932"},
    {54936, "GB18030"},    {949, "CP949"},       {866, "CP866"},
};

void utf8_side(const std::string& text) {
  // Decoding stops at the first malformed sequence; whatever it took re-encodes to the same bytes
  // when iconv takes the whole text as UTF-8 (it refuses surrogates and forms above U+10FFFF).
  std::u16string wide(text.size() + 1, u'\0');
  const int bytes = UTF8ToWideChar(wide.data(), text.data(), static_cast<ptrdiff_t>(text.size()), false);
  FUZZ_CHECK(bytes >= 0 && bytes % 2 == 0 && static_cast<size_t>(bytes / 2) <= text.size());
  wide.resize(static_cast<size_t>(bytes / 2));
  if (const auto reference = iconv_decode("UTF-8", text)) {
    if (text.find('\0') == std::string::npos) FUZZ_CHECK(wide == *reference);
    std::string back(wide.size() * 3 + 1, '\0');
    const int n = RawUnicodeToUtf8(back.data(), static_cast<ptrdiff_t>(back.size()), wide.data(),
                                   static_cast<ptrdiff_t>(wide.size()), TCharConversionFlags::ccfNoTrailingZero);
    back.resize(static_cast<size_t>(n));
    if (text.find('\0') == std::string::npos) FUZZ_CHECK(back == text);
  }
}

void page_side(const Page& page, const std::string& bytes) {
  const TKesAnsiConvert& conv = *TKesAnsiConvert::Engine(page.cp);
  std::u16string wide(bytes.size() + 1, u'\0');
  char16_t* end = conv.AnsiBufferToUnicode(wide.data(), bytes.data(), bytes.size(), true);
  FUZZ_CHECK(end >= wide.data() && end <= wide.data() + bytes.size());
  wide.resize(static_cast<size_t>(end - wide.data()));
  // The fixed-width pages give bytes the page leaves undefined the C1 control of their value,
  // where iconv refuses them; every other page is held to iconv wherever iconv takes the text.
  if (const auto reference = iconv_decode(page.iconv_name, bytes)) FUZZ_CHECK(wide == *reference, page.iconv_name);
  // Back to the page: what came from the page goes back to text that decodes the same.
  const std::string again = conv.UnicodeBufferToAnsi(wide.data(), wide.size());
  std::u16string twice(again.size() + 1, u'\0');
  end = conv.AnsiBufferToUnicode(twice.data(), again.data(), again.size(), true);
  twice.resize(static_cast<size_t>(end - twice.data()));
  if (wide.find(u'?') == std::u16string::npos && twice.find(u'?') == std::u16string::npos)
    FUZZ_CHECK(twice == wide, page.iconv_name);
  // UTF-8 by way of the page and by way of UTF-16 agree.
  std::string utf8(wide.size() * 3 + 1, '\0');
  utf8.resize(static_cast<size_t>(RawUnicodeToUtf8(utf8.data(), static_cast<ptrdiff_t>(utf8.size()), wide.data(),
                                                   static_cast<ptrdiff_t>(wide.size()),
                                                   TCharConversionFlags::ccfNoTrailingZero)));
  FUZZ_CHECK(conv.AnsiToUTF8(bytes) == utf8, page.iconv_name);

  if (auto* fixed = dynamic_cast<const TKesAnsiFixedWidth*>(&conv)) {
    // The byte of a code unit holds that unit; IsValidAnsiU8Bit takes exactly the texts whose
    // code points are below 256 and on the page.
    bool valid = true;
    std::string text;
    for (char16_t u : wide) {
      if (u == 0) break;
      const int b = fixed->WideCharToAnsiChar(u);
      if (b >= 0) FUZZ_CHECK(fixed->AnsiToWide()[static_cast<size_t>(b)] == u);
      valid = valid && u < 256 && b >= 0;
      char buf[8];
      text.append(buf, static_cast<size_t>(UCS4ToUTF8(u, buf)));
    }
    FUZZ_CHECK(fixed->IsValidAnsiU8Bit(text.c_str()) == valid);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  utf8_side(rest);
  page_side(pages[data[0] % (sizeof pages / sizeof pages[0])], rest);
  return 0;
}
