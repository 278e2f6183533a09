// The library's second unit: UTF-8 validity checks, the marker of dates in JSON text, the emoji
// tables, and the JSON layouts of the disk-partition and system-use records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textlib/KesCommons_TypeInfo.h"
#include "textlib/KesTypes.h"

namespace kes {

// The UTF-8 form of U+FFF1 that marks a date in JSON text.
constexpr std::string_view JSON_SQLDATE_MAGIC_TEXT = "\xEF\xBF\xB1";

// True when every byte of 128 or more is a lead byte with a known count of continuation bytes
// (UTF8_EXTRABYTES), each in 0x80..0xBF; nullptr is valid. The first form stops at the zero
// byte; the length form also rejects a zero byte and a sequence cut by the end.
bool IsValidUTF8Pas(const char* source);
bool IsValidUTF8LenPas(const char* source, ptrdiff_t sourcelen);

using TIsValidUTF8 = bool (*)(const char* source);
using TIsValidUTF8Len = bool (*)(const char* source, ptrdiff_t sourcelen);
// The checkers in use.
extern TIsValidUTF8 DoIsValidUTF8;
extern TIsValidUTF8Len DoIsValidUTF8Len;

// An emoji of the Unicode block of emoticons: value n (1 to 80) is code point U+1F5FF + n, eNone
// is none. Only the values the library reads by name are named here (after their common short
// names: smiley is U+1F603).
enum TEmoji : uint8_t {
  eNone = 0,
  eSmiley = 0x04,
  eLaughing = 0x07,
  eYum = 0x0C,
  eExpressionless = 0x12,
  eConfused = 0x16,
  eFrowning = 0x27,
  eOpen_mouth = 0x2F,
  eScream = 0x32,
  eOk_woman = 0x47,
};
// Emojis after eNone.
constexpr int kEmojiCount = 80;
// The first code point, that of value 1.
constexpr uint32_t kFirstEmoji = 0x1F600;

namespace emoji_detail {
// The four UTF-8 bytes of each emoji after eNone, in order.
inline constexpr std::array<char, 4 * kEmojiCount> kBytes = [] {
  std::array<char, 4 * kEmojiCount> r{};
  for (int i = 0; i < kEmojiCount; ++i) {
    const uint32_t cp = kFirstEmoji + static_cast<uint32_t>(i);
    r[4 * i] = static_cast<char>(0xF0 | (cp >> 18));
    r[4 * i + 1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    r[4 * i + 2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    r[4 * i + 3] = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return r;
}();
}  // namespace emoji_detail

// The UTF-8 form of each emoji; empty for eNone. Made by the compiler: no start-up code can
// find it unfilled.
inline constexpr std::array<std::string_view, kEmojiCount + 1> EMOJI_UTF8 = [] {
  std::array<std::string_view, kEmojiCount + 1> r{};
  for (int i = 1; i <= kEmojiCount; ++i) r[static_cast<size_t>(i)] = {emoji_detail::kBytes.data() + 4 * (i - 1), 4};
  return r;
}();

// The emoji a character stands for after a colon in text smileys (":)" is eSmiley), indexed by
// the character from "(" to "|"; eNone for the others.
constexpr char kEmojiAfterDotsFirst = '(';
constexpr char kEmojiAfterDotsLast = '|';
inline constexpr std::array<TEmoji, kEmojiAfterDotsLast - kEmojiAfterDotsFirst + 1> EMOJI_AFTERDOTS = [] {
  std::array<TEmoji, kEmojiAfterDotsLast - kEmojiAfterDotsFirst + 1> r{};
  const struct {
    char c;
    TEmoji e;
  } afterDots[] = {{'(', eFrowning}, {')', eSmiley}, {'/', eConfused}, {'|', eExpressionless}, {'D', eLaughing},
                   {'O', eOpen_mouth}, {'o', eOpen_mouth}, {'P', eYum}, {'p', eYum}, {'S', eScream}, {'s', eScream}};
  for (const auto& a : afterDots) r[static_cast<size_t>(a.c - kEmojiAfterDotsFirst)] = a.e;
  return r;
}();
// The emoji after a colon for character c, eNone outside "(" to "|".
constexpr TEmoji EmojiAfterDots(char c) {
  if (c < kEmojiAfterDotsFirst || c > kEmojiAfterDotsLast) return eNone;
  return EMOJI_AFTERDOTS[static_cast<size_t>(c - kEmojiAfterDotsFirst)];
}

// Sets the UTF-8 checkers (the emoji tables above are constants).
void InitInternalTables();

// One mounted file system, as JSON "name:RawUTF8 mounted:string size:QWord".
struct TDiskPartition {
  RawUTF8 name;
  RawUTF8 mounted;
  uint64_t size = 0;
};
// The processor and memory use of a moment, as JSON "Timestamp:TDateTime Kernel,User:single
// WorkDB,VirtualKB:cardinal".
struct TSystemUseData {
  double Timestamp = 0;  // TDateTime
  float Kernel = 0;
  float User = 0;
  uint32_t WorkDB = 0;
  uint32_t VirtualKB = 0;
};

template <>
struct TypeInfoTraits<TDiskPartition> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TDiskPartition, name), KES_FIELD(TDiskPartition, mounted),
                                          KES_FIELD(TDiskPartition, size)};
  static constexpr TTypeInfo info = RecordTypeInfo<TDiskPartition>("TDiskPartition", fields);
};
template <>
struct TypeInfoTraits<TSystemUseData> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TSystemUseData, Timestamp), KES_FIELD(TSystemUseData, Kernel),
                                          KES_FIELD(TSystemUseData, User), KES_FIELD(TSystemUseData, WorkDB),
                                          KES_FIELD(TSystemUseData, VirtualKB)};
  static constexpr TTypeInfo info = RecordTypeInfo<TSystemUseData>("TSystemUseData", fields);
};
static_assert(RecordLayoutIsSound(TypeInfoTraits<TDiskPartition>::info));
static_assert(RecordLayoutIsSound(TypeInfoTraits<TSystemUseData>::info));

// The unit's start-up, run once by the library's (after its own): the internal tables, then the
// JSON layouts of TDiskPartition and TSystemUseData.
void InitKesTable();

}  // namespace kes
