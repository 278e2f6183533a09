// Base64 text and back, hexadecimal text to bytes, GUID text; Python's base64 and uuid and
// coreutils base64 as second opinions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/Command.h"
#include "textlib/KesCommons.h"

using namespace kes;

namespace {

// Folds both results of Base64ToBinSafe into one string: the bytes when it answers true,
// "<refused:...>" around whatever r holds when it answers false. r starts as "stale", so a refusal
// that left the old result in place would show up as "<refused:stale>" instead of the expected
// "<refused:>".
std::string decoded(const char* text) {
  RawByteString r = "stale";
  return Base64ToBinSafe(text, static_cast<ptrdiff_t>(std::strlen(text)), r) ? r : "<refused:" + r + ">";
}

std::string run(const std::string& cmd) { return testsupport::run_command(cmd); }

// Two lower-case digits per byte, the form in which bytes travel to the Python script and back. An
// empty input gives an empty text.
std::string hex(const std::string& s) {
  std::string h;
  BinToHexLower(s.data(), s.size(), h);
  return h;
}

// The request file is named after the test: ctest runs the tests of this file side by side.
std::vector<std::string> python_answers(const std::string& requests) {
  // current_test_info() is null while no test is running, so this helper may be called only from
  // inside a test body. The process id keeps two runs of the same test apart when they share a
  // temporary directory.
  const std::string path = ::testing::TempDir() + "kes_codec_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                           std::to_string(getpid()) + ".txt";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file. The script started on the next line needs it complete; a named stream would still be
  // holding text in its buffer.
  std::ofstream(path) << requests;
  std::istringstream out(run("/usr/bin/python3 " KES_SOURCE_DIR "/tests/textlib/codec_check.py " + path));
  std::vector<std::string> lines;
  // One element per line, in the order of the requests. The callers find an answer by its
  // position, so they compare the number of lines with the number of requests before they index.
  for (std::string l; std::getline(out, l);) lines.push_back(l);
  return lines;
}

}  // namespace

// The count is three bytes per group of four characters, less one for each "=" at the end:
// "TWFuTQ==" gives 2 x 3 - 2 = 4. A length that is no multiple of four gives 0, as "TWE" does. The
// "=" inside "TW=u" takes nothing off, so a count above zero does not say that the text is valid.
TEST(Base64ToBinLength, CountsOnlyEqualsSignsAsPadding) {
  struct Case { const char* text; int len; } cases[] = {
      {"TWE=", 2}, {"TQ==", 1}, {"TWFu", 3}, {"TWE", 0}, {"", 0},
      {"TW!u", 3},  // changed: "!" is not padding, the decoder then refuses it
      {"TW=u", 3}, {"TWFuTQ==", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.len, Base64ToBinLength(c.text, static_cast<ptrdiff_t>(std::strlen(c.text))));
  }
}

// Refused are a foreign character, "=" before the end, more than two "=", two padded texts joined
// together, a missing "=", a line break and the empty text. Since empty input is refused and not
// decoded to zero bytes, a caller that expects empty values must test for them before it takes
// false to mean malformed text.
TEST(Base64ToBinSafe, DecodesOrRefusesWithAnEmptyResult) {
  struct Case { const char* text; std::string expected; } cases[] = {
      {"TWFu", "Man"}, {"TWE=", "Ma"}, {"TQ==", "M"}, {"TWFuTWFu", "ManMan"},
      {"T!Fu", "<refused:>"},
      {"TW!u", "<refused:>"},  // changed: was "M" and True, any non-digit counting as padding
      {"TW=u", "<refused:>"}, {"T===", "<refused:>"}, {"====", "<refused:>"}, {"TQ==TQ==", "<refused:>"},
      {"TWE", "<refused:>"}, {"", "<refused:>"}, {"TW\nu", "<refused:>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.expected, decoded(c.text));
  }
}

// The last argument counts characters, not bytes, and the size of out is not passed, so the caller
// must provide the room. Six characters are one group of three bytes plus one byte from the two
// left over, 4 in all; seven characters give 3 + 2 = 5.
TEST(Base64AnyDecode, RemaindersGiveTheirBytesAndAnInvalidCharacterFails) {
  char out[8] = {};
  EXPECT_TRUE(Base64AnyDecode(ConvertBase64ToBin, "TWFuTQ", out, 6));
  EXPECT_EQ(std::string("ManM"), std::string(out, 4));
  // Cleared before each of the next decodes, so that bytes left by the previous call cannot
  // satisfy the comparison.
  std::memset(out, 0, sizeof out);
  EXPECT_TRUE(Base64AnyDecode(ConvertBase64ToBin, "TWFuTWE", out, 7));
  EXPECT_EQ(std::string("ManMa"), std::string(out, 5));
  std::memset(out, 0, sizeof out);
  EXPECT_TRUE(Base64AnyDecode(ConvertBase64ToBin, "TWFuT", out, 5));  // one character gives nothing
  // The length 4 takes the zero byte into the comparison: the fourth byte must still be zero,
  // because the lone "T" holds 6 bits and a byte needs 8.
  EXPECT_EQ(std::string("Man\0", 4), std::string(out, 4));
  // The table passed in chooses the alphabet: "-" and "_" fail with the standard table and are the
  // digits 62 and 63 with the URI one.
  EXPECT_FALSE(Base64AnyDecode(ConvertBase64ToBin, "TWFu-_", out, 6));
  EXPECT_TRUE(Base64AnyDecode(ConvertBase64URIToBin, "-_-_", out, 4));
  // The digits 62, 63, 62, 63 are the bits 111110 111111 111110 111111, which regroup into FB FF
  // BF.
  EXPECT_EQ("\xFB\xFF\xBF", std::string(out, 3));
}

TEST(Base64EncodeMain, WritesWholeGroupsOnly) {
  char out[16];
  // The "#" filling shows where writing stopped. Seven bytes hold two whole groups, so the answer
  // is 2, eight characters are written and the ninth is still "#". The seventh byte, "!", is left
  // for the caller to encode.
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(2, Base64EncodeMain(out, "ManMan!", 7));
  EXPECT_EQ("TWFuTWFu#", std::string(out, 9));
}

TEST(BinToBase64, RoundTripsEveryLengthThroughBothAlphabets) {
  // A fixed seed gives the same bytes on every run, so a failing length can be reproduced.
  std::mt19937 rng(43);
  for (size_t len = 0; len < 200; ++len) {
    SCOPED_TRACE(len);
    std::string data(len, '\0');
    // The cast keeps the low byte of each random number, so zero bytes and bytes from 0x80 can
    // occur too.
    for (char& c : data) c = static_cast<char>(rng());
    const RawUTF8 t = BinToBase64(data.data(), data.size());
    // Each group begun costs four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    ASSERT_EQ((len + 2) / 3 * 4, t.size());
    RawByteString back;
    // Length 0 is the exception: the encoder writes an empty text and the decoder refuses it. back
    // is empty then, so the comparison with data on the next line holds for this length as well.
    EXPECT_EQ(len != 0, Base64ToBinSafe(t.data(), static_cast<ptrdiff_t>(t.size()), back));
    EXPECT_EQ(data, back);
    const RawUTF8 u = BinToBase64URI(data.data(), data.size());
    // The URI form has neither the two signs that differ between the alphabets nor padding; its
    // decoder works out the remainder from the length.
    EXPECT_EQ(std::string::npos, u.find_first_of("+/="));
    // back still holds the result of the first decode here, so this call has to replace it and not
    // append to it.
    EXPECT_EQ(len != 0, Base64uriToBinSafe(u.data(), static_cast<ptrdiff_t>(u.size()), back));
    EXPECT_EQ(data, back);
  }
}

// "TWFuT" leaves one character over, whose 6 bits make no byte. Base64AnyDecode accepts that text
// and drops the character, while this function refuses it. Padding is refused as well: "TQ" alone
// stands for "M", and "TQ==" fails.
TEST(Base64uriToBinSafe, RefusesALoneCharacterAndTheStandardSigns) {
  RawByteString r;
  EXPECT_FALSE(Base64uriToBinSafe("TWFuT", 5, r));
  EXPECT_FALSE(Base64uriToBinSafe("TW+u", 4, r));
  EXPECT_FALSE(Base64uriToBinSafe("TQ==", 4, r));
  EXPECT_TRUE(Base64uriToBinSafe("TQ", 2, r));
  EXPECT_EQ("M", r);
}

TEST(Base64MagicCheckAndDecode, NeedsTheMagicPrefix) {
  RawByteString r;
  const std::string tagged = std::string(JSON_BASE64_MAGIC_TEXT) + "TWFu";
  EXPECT_TRUE(Base64MagicCheckAndDecode(tagged.data(), static_cast<ptrdiff_t>(tagged.size()), r));
  EXPECT_EQ("Man", r);
  EXPECT_FALSE(Base64MagicCheckAndDecode("TWFu", 4, r));
  // A text without the prefix leaves an empty result, not the "Man" of the call before.
  EXPECT_EQ("", r);
  // With a length of 3 the text is the prefix alone; with nothing after it to decode, the call is
  // refused.
  EXPECT_FALSE(Base64MagicCheckAndDecode(JSON_BASE64_MAGIC_TEXT, 3, r));
  uint32_t magic = 0;
  // The prefix is three bytes long, so the fourth byte of magic must be zero beforehand. The
  // comparison pins the text constant and the integer constant to each other as a little-endian
  // machine reads them.
  std::memcpy(&magic, JSON_BASE64_MAGIC_TEXT, 3);
  EXPECT_EQ(JSON_BASE64_MAGIC, magic);
}

// What Python's base64 (validate=True, both alphabets) or coreutils refuse, we refuse; what we
// accept decodes to their bytes. Random lengths 0..4096 and corrupted texts.
TEST(Base64ToBinSafe, AgreesWithPythonAndCoreutils) {
  if (std::system("/usr/bin/python3 -c 'import base64' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 missing";
  std::mt19937 rng(4107);
  std::vector<std::string> texts;
  for (int i = 0; i < 120; ++i) {
    std::string data(rng() % 4097, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    // The parity of i chooses the alphabet and also limits which damage below can meet it. Cases
    // 0, 2 and 4 get standard texts, so the changed byte and the stray "=" land in those; cases 1,
    // 3 and 5 get URI texts, so the cut and the line break land in these.
    std::string t = i % 2 == 0 ? BinToBase64(data.data(), data.size()) : BinToBase64URI(data.data(), data.size());
    switch (i % 6) {
      case 0:
      case 1: break;
      // data may have length 0, which gives an empty text. Without the test for it, the remainder
      // by t.size() would divide by zero.
      case 2: if (!t.empty()) t[rng() % t.size()] = static_cast<char>(rng()); break;  // one byte changed
      case 3: if (!t.empty()) t.pop_back(); break;                                  // cut by one
      case 4: if (!t.empty()) t[rng() % t.size()] = '='; break;                     // stray padding
      case 5: t.insert(t.size() / 2, "\n"); break;                                  // a line break
    }
    texts.push_back(t);
  }
  // Short texts at the edges of the rules. "TR==" differs from "TQ==" only in the four bits that
  // lie beyond the single byte "M", so a decoder that ignores those bits reads both alike.
  for (const char* t : {"TW!u", "TW=u", "TWE", "TR==", "TQ=", "T", "", "TQ==TQ==", "=TQ=", "TWFu\n"}) texts.push_back(t);
  std::string requests;
  // Hexadecimal carries line breaks and bytes that are no text through a request file that is
  // split into lines.
  for (const auto& t : texts) requests += "b64 " + hex(t) + "\n";
  const auto answers = python_answers(requests);
  ASSERT_EQ(texts.size(), answers.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i].substr(0, 40) + " (" + std::to_string(texts[i].size()) + " chars)");
    std::istringstream a(answers[i]);
    std::string py, pyurl, core;
    // Three words per answer: Python with the standard alphabet, Python with the URI alphabet, and
    // coreutils. "-" stands for a refusal and "=" for an empty result. Without a sign for the
    // empty result, >> would skip the gap and shift the later words into the wrong variable.
    a >> py >> pyurl >> core;
    RawByteString ours;
    // What is accepted here must match both outside decoders; what is refused must leave the
    // result empty. The check after the URI decoding covers the other direction, texts that must
    // not be refused.
    if (Base64ToBinSafe(texts[i].data(), static_cast<ptrdiff_t>(texts[i].size()), ours)) {
      EXPECT_EQ(py, hex(ours).empty() ? "=" : hex(ours));
      EXPECT_EQ(core, py);
    } else {
      EXPECT_TRUE(ours.empty());
    }
    if (Base64uriToBinSafe(texts[i].data(), static_cast<ptrdiff_t>(texts[i].size()), ours)) {
      EXPECT_EQ(pyurl, hex(ours).empty() ? "=" : hex(ours));
    }
    // Every valid text decodes: the encoder's own output of every length is accepted.
    if (py != "-" && !texts[i].empty() && texts[i].find_first_of("-_") == std::string::npos) {
      // The empty text is exempt because Base64ToBinSafe refuses it, and texts with "-" or "_"
      // because these do not belong to the standard alphabet.
      EXPECT_TRUE(Base64ToBinSafe(texts[i].data(), static_cast<ptrdiff_t>(texts[i].size()), ours));
    }
  }
}

TEST(HexToBin, ReadsBothCasesAndWritesOnlyOnSuccess) {
  struct Case { const char* caption; const char* text; int bytes; bool ok; const char* expected; } cases[] = {
      {"both cases", "0aFf", 2, true, "\x0A\xFF\xCC\xCC"},
      {"invalid digit", "0g", 1, false, "\xCC\xCC\xCC\xCC"},
      // changed: the bytes before an invalid character are no longer written
      {"invalid later", "0a0g", 2, false, "\xCC\xCC\xCC\xCC"},
      // changed: the text ends before 2 x BinBytes characters; nothing past it is read
      {"short text", "0a", 2, false, "\xCC\xCC\xCC\xCC"},
      {"no bytes", "zz", 0, true, "\xCC\xCC\xCC\xCC"},
      {"longer text", "0102ff", 2, true, "\x01\x02\xCC\xCC"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    uint8_t bin[4];
    // The 0xCC filling makes each written byte visible. Four bytes are compared even when fewer
    // were asked for, so a write past BinBytes would be seen too.
    std::memset(bin, 0xCC, sizeof bin);
    EXPECT_EQ(c.ok, HexToBin(c.text, bin, c.bytes));
    EXPECT_EQ(std::string(c.expected, 4), std::string(reinterpret_cast<char*>(bin), 4));
    // A null destination gives the same verdict without storing anything, so a caller can check a
    // text before it has a buffer for it.
    EXPECT_EQ(c.ok, HexToBin(c.text, nullptr, c.bytes));
  }
  // Null text is refused only when bytes are wanted from it; zero bytes can be read from nothing.
  EXPECT_FALSE(HexToBin(nullptr, nullptr, 1));
  EXPECT_TRUE(HexToBin(nullptr, nullptr, 0));
  // The counted form reads only HexLen characters of text that has no terminator.
  const char unterminated[3] = {'0', 'a', 'f'};
  uint8_t one[2] = {};
  // Two bytes need four digits and HexLen is three, so the call must refuse without looking for a
  // fourth character.
  EXPECT_FALSE(HexToBin(unterminated, sizeof unterminated, one, 2));
  EXPECT_TRUE(HexToBin(unterminated, 2, one, 1));
  EXPECT_EQ(0x0A, one[0]);
}

// The text shows the highest byte first, as a number is written, so its first pair of digits goes
// to the last byte: "0102" becomes 02 01 in memory.
TEST(HexDisplayToBin, FillsFromTheLastByte) {
  uint8_t bin[2] = {};
  EXPECT_TRUE(HexDisplayToBin("0102", bin, 2));
  EXPECT_EQ(0x02, bin[0]);
  EXPECT_EQ(0x01, bin[1]);
  EXPECT_FALSE(HexDisplayToBin("01x2", bin, 2));
  EXPECT_EQ(0x02, bin[0]);
  EXPECT_FALSE(HexDisplayToBin(nullptr, bin, 2));
  // BinToHexDisplay goes the opposite way; the 8 is a number of bytes in both calls.
  const uint64_t v = 0x0123456789ABCDEFull;
  const RawUTF8 text = BinToHexDisplay(&v, 8);
  uint64_t back = 0;
  EXPECT_TRUE(HexDisplayToBin(text.c_str(), reinterpret_cast<uint8_t*>(&back), 8));
  EXPECT_EQ(v, back);
}

TEST(TextToGUID, RefusesMisplacedSeparatorsAndLeavesTheGUIDAlone) {
  // Each byte of the value is different, so two fields or bytes exchanged in the text would show.
  const TGUID g{0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
  EXPECT_EQ("00112233-4455-6677-8899-AABBCCDDEEFF", GUIDToRawUTF8(g));
  struct Case { const char* caption; const char* text; } bad[] = {
      {"underscore for a dash", "00112233_4455-6677-8899-AABBCCDDEEFF"},
      {"last dash", "00112233-4455-6677-8899_AABBCCDDEEFF"},
      {"digit in place of a dash", "001122330-455-6677-8899-AABBCCDDEEFF"},
      {"a bad last digit", "00112233-4455-6677-8899-AABBCCDDEEFG"},
      {"cut short", "00112233-4455-6677-8899-AABBCCDDEEF"},
      {"braces", "{00112233-4455-6677-8899-AABBCCDDEEFF}"},
      {"empty", ""}};
  for (const auto& c : bad) {
    SCOPED_TRACE(c.caption);
    TGUID out = g;
    // D1 gets a value that none of the texts holds, which reveals a D1 stored before the error
    // further along was found.
    out.D1 = 7;
    EXPECT_EQ(nullptr, TextToGUID(c.text, out));
    EXPECT_EQ(7u, out.D1);  // changed: no longer half-written
    EXPECT_EQ(g.D4[7], out.D4[7]);
  }
  const char* text = "00112233-4455-6677-8899-aabbccddeeff and more";
  TGUID out{};
  // The answer points just past the 36 characters, 32 digits and 4 dashes. What follows is left to
  // the caller and does not make the text invalid.
  EXPECT_EQ(text + 36, TextToGUID(text, out));
  EXPECT_EQ(g, out);
}

// Python's uuid reads and writes the same text for the same 16 bytes (bytes_le), in any case.
TEST(GUIDToText, AgreesWithPythonUuid) {
  if (std::system("/usr/bin/python3 -c 'import uuid' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 missing";
  std::mt19937 rng(4108);
  std::vector<TGUID> guids(64);
  std::string requests;
  std::vector<std::string> mixed;
  for (TGUID& g : guids) {
    // The structure is filled byte by byte in memory order, the order in which Python's bytes_le
    // holds a GUID.
    for (size_t i = 0; i < sizeof g; ++i) reinterpret_cast<uint8_t*>(&g)[i] = static_cast<uint8_t>(rng());
    requests += "guid " + hex(std::string(reinterpret_cast<const char*>(&g), sizeof g)) + "\n";
    std::string t = GUIDToRawUTF8(g);
    // Lower-cases about half the characters to get texts of mixed case; digits and dashes stay as
    // they are. The cast to unsigned char is needed because tolower is undefined for negative
    // values other than EOF.
    for (char& c : t)
      if (rng() % 2 != 0) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    mixed.push_back(t);
    // Each GUID makes two requests, so the answers for number i stand at 2 * i (bytes to text) and
    // 2 * i + 1 (text to bytes).
    requests += "text " + t + "\n";
  }
  const auto answers = python_answers(requests);
  ASSERT_EQ(guids.size() * 2, answers.size());
  for (size_t i = 0; i < guids.size(); ++i) {
    SCOPED_TRACE(mixed[i]);
    EXPECT_EQ(answers[2 * i], GUIDToRawUTF8(guids[i]));
    TGUID back{};
    ASSERT_NE(nullptr, TextToGUID(mixed[i].c_str(), back));
    EXPECT_EQ(guids[i], back);
    EXPECT_EQ(answers[2 * i + 1], hex(std::string(reinterpret_cast<const char*>(&back), sizeof back)));
  }
}
