// The JSON readers on arbitrary bytes, judged by two readers written elsewhere: simdjson says
// whether the text is JSON, RapidJSON what its values are. On JSON text the readers must accept
// it with the same values (numbers as simdjson reads them, strings and names as RapidJSON does):
// a scalar read whole by GetJSONField; an array or object skipped to its
// end, its items or properties counted, and each scalar item (with its name) read in place. On
// text simdjson refuses, a scalar GetJSONField reads whole must use one of the extended forms the
// readers take on purpose (an unknown escape, an unpaired surrogate, a space byte JSON does not
// know, bytes that are not UTF-8); a text ending in the middle never crashes anything.
#include <rapidjson/document.h>
#include <simdjson.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "textlib/KesCommons_JsonRead.h"

using namespace kes;

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_json: %s\n", what);
    std::abort();
  }
}

std::vector<char> buffer(const std::string& text) {
  std::vector<char> b(text.begin(), text.end());
  b.push_back(0);
  return b;
}

bool json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What the readers take beyond RFC 8259: a backslash before a character JSON does not escape,
// a \u surrogate (paired or not: the pair is checked by the value comparison), the bytes 1..32
// that are not JSON's spaces, and bytes that are not UTF-8 (nothing here checks UTF-8).
bool extended_form(const std::string& text) {
  if (!simdjson::validate_utf8(text.data(), text.size())) return true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 1 && c <= 32 && !json_space(static_cast<char>(c))) return true;
    if (c == '\\' && i + 1 < text.size()) {
      const char e = text[i + 1];
      if (std::strchr("\"\\/bfnrtu", e) == nullptr) return true;
      if (e == 'u' && i + 2 < text.size() && (text[i + 2] == 'd' || text[i + 2] == 'D')) return true;
      ++i;
    }
  }
  return false;
}

// Whether the text holds a \u escape of a surrogate: an unpaired one gives U+FFFD here, where
// another reader may give something else.
bool g_surrogates = false;

// A number simdjson refuses for its size alone: beyond the double's range, or an integer of more
// digits than 64 bits hold.
bool out_of_range(const char* number) {
  errno = 0;
  std::strtod(number, nullptr);
  std::size_t digits = 0;
  for (const char* c = number; *c != 0 && *c != '.' && *c != 'e' && *c != 'E'; ++c) digits += *c >= '0' && *c <= '9';
  return errno == ERANGE || digits >= 19;
}

// The scalar RapidJSON read against the one GetJSONField cut out.
void same_scalar(const rapidjson::Value& v, simdjson::dom::element e, const char* got, int len, bool was_string) {
  if (v.IsString()) {
    check(was_string, "a string read as no string");
    if (g_surrogates && got != nullptr && memmem(got, static_cast<std::size_t>(len), "\xEF\xBF\xBD", 3) != nullptr) return;
    check(got != nullptr && static_cast<std::size_t>(len) == v.GetStringLength() &&
              std::memcmp(got, v.GetString(), static_cast<std::size_t>(len)) == 0,
          "a string read with other bytes");
  } else if (v.IsNull()) {
    check(got == nullptr && len == 0, "null read as a value");
  } else if (v.IsBool()) {
    check(got != nullptr && std::string(got, static_cast<std::size_t>(len)) == (v.GetBool() ? "true" : "false"),
          "true or false read as something else");
  } else if (v.IsNumber()) {
    // Numbers are judged by simdjson: RapidJSON as packaged here misreads some ("0e147", or
    // "0.0000184467440737095516155" as 1.65e-24).
    check(got != nullptr && !was_string, "a number not read");
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    if (e.get_int64().get(i) == simdjson::SUCCESS) {
      check(std::strtoll(got, nullptr, 10) == i, "an integer read as another");
    } else if (e.get_uint64().get(u) == simdjson::SUCCESS) {
      check(std::strtoull(got, nullptr, 10) == u, "an integer read as another");
    } else {
      check(e.get_double().get(d) == simdjson::SUCCESS && std::strtod(got, nullptr) == d, "a number read as another");
    }
  }
}

// Reads the item at p: a scalar in place (compared with v), an array or object skipped. Answers
// the position after its separator (nil at the end), the separator in `end`.
char* read_item(char* p, const rapidjson::Value& v, simdjson::dom::element e, char& end) {
  if (v.IsArray() || v.IsObject()) {
    const char* after = GotoNextJSONObjectOrArray(p);
    check(after != nullptr, "a nested array or object not skipped");
    while (json_space(*after)) ++after;
    end = *after;
    check(end == ',' || end == ']' || end == '}', "no separator after a nested item");
    return p + (after - p) + 1;
  }
  char* next = nullptr;
  bool was = false;
  int len = 0;
  const char* got = GetJSONField(p, next, &was, &end, &len);
  same_scalar(v, e, got, len, was);
  return next;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));  // the readers take zero-terminated text

  // Whatever the text, nothing reads past it.
  {
    std::vector<char> b = buffer(text);
    GotoNextJSONObjectOrArray(b.data());
    JSONArrayCount(b.data());
    JSONObjectPropCount(b.data());
    GotoNextJSONItem(b.data(), 3);
    const char* q = b.data();
    RawUTF8 item;
    GetJSONItemAsRawJSON(q, item);
    q = b.data();
    GetJSONPropName(q, item);
    char* p = b.data();
    GetJSONPropName(p);
  }

  simdjson::dom::parser parser;
  simdjson::dom::element element;
  const bool valid = !parser.parse(text.data(), text.size()).get(element);
  rapidjson::Document doc;
  if (valid) doc.Parse(text.data(), text.size());  // its numbers are not used: see same_scalar
  const bool rapid = valid && !doc.HasParseError();

  g_surrogates = text.find("\\ud") != std::string::npos || text.find("\\uD") != std::string::npos;
  std::vector<char> b = buffer(text);
  char* p = b.data();
  while (json_space(*p)) ++p;
  if (!valid) {
    // A scalar read whole (no separator after it) by GetJSONField that simdjson refuses must
    // use an extended form.
    if (*p == '[' || *p == '{') return 0;
    char* next = nullptr;
    char end = 1;
    bool was = false;
    const char* got = GetJSONField(p, next, &was, &end, nullptr);
    if (got == nullptr || end != 0) return 0;
    if (!was && (*got == '-' || (*got >= '0' && *got <= '9')) && out_of_range(got)) return 0;
    check(extended_form(text), "a scalar that is no JSON read whole");
    return 0;
  }
  if (!rapid) return 0;  // beyond what RapidJSON reads (a number out of the double's range)

  if (!doc.IsArray() && !doc.IsObject()) {
    char* next = reinterpret_cast<char*>(1);
    char end = 1;
    bool was = false;
    int len = 0;
    const char* got = GetJSONField(p, next, &was, &end, &len);
    check(next == nullptr && end == 0, "a lone scalar read with a separator");
    same_scalar(doc, element, got, len, was);
    return 0;
  }

  const char* after = GotoNextJSONObjectOrArray(p);
  check(after != nullptr, "JSON text not skipped");
  while (json_space(*after)) ++after;
  check(*after == 0, "skipping stopped before the end");
  const rapidjson::SizeType n = doc.IsArray() ? doc.Size() : doc.MemberCount();
  const int counted = doc.IsArray() ? JSONArrayCount(p + 1) : JSONObjectPropCount(p + 1);
  check(counted == static_cast<int>(n), "items or properties miscounted");

  // Each item, and each property's name, read in place.
  char* q = p + 1;
  char end = 0;
  if (doc.IsArray()) {
    simdjson::dom::array items = element.get_array().value();
    auto it = items.begin();
    for (const rapidjson::Value& v : doc.GetArray()) {
      q = read_item(q, v, *it, end);
      ++it;
      check(q != nullptr || end == ']', "an item not read");
    }
  } else {
    simdjson::dom::object fields = element.get_object().value();
    auto field_it = fields.begin();
    // (by index: C++20 finds RapidJSON's member iterators' comparison ambiguous)
    for (rapidjson::SizeType i = 0; i < n; ++i) {
      const auto& m = *(doc.MemberBegin() + static_cast<int>(i));
      int len = 0;
      const char* name = GetJSONPropName(q, &len);
      check(name != nullptr, "a property name not read");
      const bool replaced = g_surrogates && memmem(name, static_cast<std::size_t>(len), "\xEF\xBF\xBD", 3) != nullptr;
      check(replaced || (static_cast<std::size_t>(len) == m.name.GetStringLength() &&
                         std::memcmp(name, m.name.GetString(), static_cast<std::size_t>(len)) == 0),
            "a property name read wrong");
      q = read_item(q, m.value, (*field_it).value, end);
      ++field_it;
    }
  }
  check(n == 0 || end == (doc.IsArray() ? ']' : '}'), "the last item not closed");
  return 0;
}
