// String comparison, case folding, search, sorted arrays and the comparers of dynamic arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "textlib/KesTypes.h"

namespace kes {

// Case-folding tables, indexed by a byte. NormToUpper folds the Windows-1252 letters with
// diacritics to their unaccented capital (é and É both give E); NormToLower is NormToUpper with
// A..Z turned back into a..z (so Æ stays Æ).
extern const uint8_t NormToNorm[256];
extern const uint8_t NormToUpperAnsi7[256];
extern const uint8_t NormToUpper[256];
extern const uint8_t NormToLower[256];

// Comparison of zero-terminated texts: negative, zero or positive. nullptr sorts below any
// text; two equal pointers are equal without reading.
using TUTF8Compare = int (*)(const char* Str1, const char* Str2);
// Copies at most 248 bytes upper-cased (a..z only); returns dest + the bytes copied.
using TUpperCopy255Buf = char* (*)(char* dest, const char* source, ptrdiff_t sourceLen);

// Routine references, set by the library start-up.
extern TUTF8Compare StrComp;
extern TUpperCopy255Buf UpperCopy255Buf;

// Removes leading and trailing bytes 0..32.
RawUTF8 Trim(const RawUTF8& S);
// The text without its leading run of a..z (sllInfo gives Info); whole text when it is all
// lower-case or does not start lower-case; nullptr gives the empty text.
RawUTF8 TrimLeftLowerCaseShort(const std::string* V);
void UpperCaseCopy(const char* Text, ptrdiff_t Len, RawUTF8& result);
void UpperCaseSelf(RawUTF8& S);
void LowerCaseSelf(RawUTF8& S);
// Never reads beyond sourceLen bytes nor writes beyond the bytes copied.
char* UpperCopy255BufPas(char* dest, const char* source, ptrdiff_t sourceLen);
// At most 250 code units: a unit above 254 becomes "?", others go through NormToUpperAnsi7.
char* UpperCopy255W(char* dest, const WideString& source);
char* UpperCopy255W(char* dest, const char16_t* source, ptrdiff_t L);

size_t StrLenW(const char16_t* S);
size_t StrLenPas(const void* S);

int StrCompFast(const char* Str1, const char* Str2);
// ASCII case ignored: bytes differing only in bit 5 are equal when they are letters.
int StrIComp(const char* Str1, const char* Str2);
// UTF-16, ASCII case ignored; units above 255 compare as they are.
int AnsiICompW(const char16_t* u1, const char16_t* u2);
// Code point by code point, Windows-1252 letters folded by NormToUpper (accents and case
// ignored); invalid sequences read as 0.
int UTF8IComp(const char* u1, const char* u2);
// True when p begins with up (up in upper case); p nullptr gives False, up nullptr True.
bool IdemPChar(const char* p, const char* up);
// Index of the first entry p begins with, or -1. Every entry has at least two characters.
int IdemPCharArray(const char* p, std::span<const char* const> upArray);
int IdemPCharArray(const char* p, std::initializer_list<const char*> upArray);
// Equal length and equal bytes, the ASCII letters compared without case (identifiers of letters,
// digits and "_"). Only letters fold: "@" and "`", "[" and "{" stay apart.
bool IdemPropNameU(const RawUTF8& P1, const RawUTF8& P2);
bool IdemPropNameUSameLen(const char* P1, const char* P2, ptrdiff_t P1P2Len);

// 1-based position of SubStr in S from Offset on, or 0.
ptrdiff_t PosEx(const RawUTF8& SubStr, const RawUTF8& S, size_t Offset = 1);
// The routine the start-up picks for searches in texts: PosEx on every processor.
using TPosExString = ptrdiff_t (*)(const RawUTF8& SubStr, const RawUTF8& S, size_t Offset);
extern TPosExString PosExString;
const uint32_t* IntegerScan(const uint32_t* P, ptrdiff_t Count, uint32_t Value);
ptrdiff_t IntegerScanIndex(const uint32_t* P, ptrdiff_t Count, uint32_t Value);
bool IntegerScanExists(const uint32_t* P, ptrdiff_t Count, uint32_t Value);
// Index of the first entry equal to Value, or -1; an empty Value finds the first empty entry.
ptrdiff_t FindRawUTF8(const RawUTF8* Values, const RawUTF8& Value, ptrdiff_t ValuesCount, bool CaseSensitive);
bool AddRawUTF8(std::vector<RawUTF8>& Values, const RawUTF8& Value, bool NoDuplicates, bool CaseSensitive);
bool IsZero(const void* P, ptrdiff_t Length);

// Binary search over indexes 0..R of an array sorted by Compare; index or -1.
ptrdiff_t FastFindPUTF8CharSorted(const char* const* P, ptrdiff_t R, const char* Value, TUTF8Compare Compare);
// Byte-wise; nullptr entries sort first.
ptrdiff_t FastFindPUTF8CharSorted(const char* const* P, ptrdiff_t R, const char* Value);
// Sorts the first ValuesCount strings by Compare (StrComp when nullptr), applying every swap to
// CoValues too when given.
void QuickSortRawUTF8(std::vector<RawUTF8>& Values, ptrdiff_t ValuesCount, std::vector<int32_t>* CoValues,
                      TUTF8Compare Compare);
ptrdiff_t FastFindWordSorted(const uint16_t* P, ptrdiff_t R, uint16_t Value);
// -(index + 1) when Value is present, else the index where it belongs.
ptrdiff_t FastLocateWordSorted(const uint16_t* P, ptrdiff_t R, uint16_t Value);

// Sorted set of 16-bit values; Values.size() is the capacity, Count the entries used.
struct TSortedWordArray {
  std::vector<uint16_t> Values;
  ptrdiff_t Count = 0;
  // The new index, or -(index + 1) of the value already present.
  ptrdiff_t Add(uint16_t aValue);
};

// The next capacity of a growing array.
ptrdiff_t NextGrow(ptrdiff_t capacity);

// Comparers of dynamic-array elements (A and B point at elements): -1, 0 or 1 unless said.
int SortDynArrayInteger(const void* A, const void* B);
int SortDynArrayCardinal(const void* A, const void* B);
int SortDynArrayPointer(const void* A, const void* B);
int SortDynArrayInt64(const void* A, const void* B);
int SortDynArrayQWord(const void* A, const void* B);
// RawUTF8 elements: a differing first byte gives -1 or 1, a later one the byte difference,
// equal prefixes the length difference.
int SortDynArrayAnsiString(const void* A, const void* B);
int SortDynArrayRawByteString(const void* A, const void* B);
int SortDynArrayAnsiStringI(const void* A, const void* B);
// Equal or unordered (not-a-number) values give 0.
int SortDynArrayDouble(const void* A, const void* B);
int SortDynArraySingle(const void* A, const void* B);

// P points at an opening quote; Value gets the text up to the matching quote with doubled
// quotes undoubled. Returns the position after the closing quote, or nullptr.
const char* UnQuoteSQLStringVar(const char* P, RawUTF8& Value);
std::string GetFileNameWithoutExt(const std::string& FileName, std::string* Extension = nullptr);

}  // namespace kes
