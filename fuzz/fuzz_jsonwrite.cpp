// The text writer on arbitrary bytes. Escaped as a JSON string, any input gives valid UTF-8
// without a raw control byte, which the library's reader reads back as one string: the input
// itself when the input was UTF-8. Reformatted, any input either fails or gives text that the
// same reformatting leaves as it is, in every format, and whose compact form is that of the
// input. Small buffers make every step cross flushes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "textlib/KesCommons_JsonRead.h"
#include "textlib/KesCommons_TextWriter.h"

using namespace kes;

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_jsonwrite: %s\n", what);
    std::abort();
  }
}

// UTF-8 as RFC 3629 defines it: no over-long form, no surrogate, nothing above U+10FFFF.
bool valid_utf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned c = static_cast<unsigned char>(s[i]);
    size_t n;
    unsigned cp;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07;
    else return false;
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      const unsigned d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

RawUTF8 reformat(const char* text, TTextWriterJSONFormat format, bool& ok) {
  auto W = TTextWriter::CreateOwnedStream(256);
  ok = W->AddJSONReformat(text, format);
  return W->Text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  auto W = TTextWriter::CreateOwnedStream(256);
  W->Add('"');
  W->Add(input, twJSONEscape);
  W->Add('"');
  const RawUTF8 escaped = W->Text();
  check(valid_utf8(escaped), "escaped text is not UTF-8");
  for (char c : escaped) check(static_cast<unsigned char>(c) >= 0x20, "a control byte left unescaped");
  std::vector<char> copy(escaped.begin(), escaped.end());
  copy.push_back(0);
  char* next = nullptr;
  bool wasString = false;
  int len = 0;
  const char* value = GetJSONField(copy.data(), next, &wasString, nullptr, &len);
  check(value != nullptr && wasString, "escaped text is not read back as a string");
  if (valid_utf8(input)) check(std::string(value, static_cast<size_t>(len)) == input, "escaped text reads back changed");

  bool ok = false;
  const RawUTF8 compact = reformat(input.c_str(), jsonCompact, ok);
  if (!ok) return 0;
  for (TTextWriterJSONFormat f : {jsonCompact, jsonHumanReadable, jsonUnquotedPropName, jsonUnquotedPropNameCompact}) {
    bool ok1 = false, ok2 = false, ok3 = false;
    const RawUTF8 once = reformat(input.c_str(), f, ok1);
    check(ok1, "one format fails where compact succeeds");
    const RawUTF8 twice = reformat(once.c_str(), f, ok2);
    check(ok2 && twice == once, "reformatting is not stable");
    check(reformat(once.c_str(), jsonCompact, ok3) == compact && ok3, "a format changes the values");
  }
  return 0;
}
