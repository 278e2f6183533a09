// Documents parsed from arbitrary bytes. Nothing may crash or read past the text; a text the parser
// takes is written back as JSON that RapidJSON accepts, that parses again to the same text
// (written twice, the same bytes), and whose item count is kept. Strict JSON that RapidJSON takes
// as an array or object (within the nesting bound) must be taken here too. The first byte chooses
// the options.
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "textlib/KesCommons_DocVariant.h"
#include "textlib/KesCommons_JsonRead.h"

using namespace kes;

namespace {

void check(bool ok, const char* what, const std::string& text) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_docvariant: %s\n%s\n", what, text.c_str());
    std::abort();
  }
}

// The deepest nesting of the text's brackets outside strings.
int depth_of(const std::string& text) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  TDocVariantOptions opts = TDocVariantOptions::None;
  if (flags & 1) opts = opts | TDocVariantOptions::dvoAllowDoubleValue;
  if (flags & 2) opts = opts | TDocVariantOptions::dvoJSONObjectParseWithinString;
  if (flags & 4) opts = opts | TDocVariantOptions::dvoCheckForDuplicatedNames;
  if (flags & 8) opts = opts | TDocVariantOptions::dvoInternNames | TDocVariantOptions::dvoInternValues;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  TDocVariantData doc;
  const bool ours = doc.InitJSON(text, opts);

  rapidjson::Document anchor;
  anchor.Parse<rapidjson::kParseStopWhenDoneFlag>(text.c_str(), text.size());
  const bool strictContainer = !anchor.HasParseError() && (anchor.IsArray() || anchor.IsObject());
  // RapidJSON passes over the bytes of a byte-order mark at the start (even one of them alone,
  // 0xEF, 0xBB or 0xBF), which the document parser does not take: no JSON text starts with a byte
  // above 0x7F.
  const bool bom = !text.empty() && static_cast<unsigned char>(text[0]) >= 0x80;
  if (strictContainer && !bom && !(flags & 4) && depth_of(text) <= kJsonMaxDepth &&
      text.find('\0') == std::string::npos) {
    // Only spaces may follow the value for InitJSON: the whole text must be JSON.
    rapidjson::Document whole;
    whole.Parse(text.c_str(), text.size());
    if (!whole.HasParseError()) check(ours, "strict JSON refused", text);
  }
  if (!ours) return 0;

  const RawUTF8 written = doc.ToJSON();
  rapidjson::Document back;
  back.Parse(written.c_str(), written.size());
  check(!back.HasParseError() || written == "null", "written text is not JSON", written);
  // Options that change what a string becomes are left out of the second reading.
  const TDocVariantOptions again = Without(opts, TDocVariantOptions::dvoJSONObjectParseWithinString);
  TDocVariantData reread;
  check(reread.InitJSON(written, again), "written text does not parse again", written);
  check(reread.Count() == doc.Count(), "item count changed", written);
  if (!(opts & TDocVariantOptions::dvoJSONObjectParseWithinString))
    check(reread.ToJSON() == written, "written twice, different texts", written);
  return 0;
}
