// The compact binary form of records and managed values, written by walking their descriptions.
//
// Form of a record: its fields in order of offset, each plain field as its bytes in memory,
// each managed field replaced by its binary form; the bytes between fields and after the last
// one up to the record's size (padding) are written as zeros. Binary forms:
//   8-bit string   varint(byte length), the bytes (an empty string is the single byte 00)
//   wide string    varint(2 x code units), the UTF-16LE units
//   variant        u16 type code, then the value (see VariantSave)
//   static array   each element's form (a plain element is its bytes)
//   record         the nested record's form
//   dynamic array  varint(element size), u8 element kind (0 for plain elements),
//                  varint(count), then when count > 0: u32 Hash32 of the item bytes, the items
//                  (plain items without a description as their bytes)
// varint: 7 bits a byte, the lowest group first, the high bit set when more bytes follow.
// Memory sizes are this program's (sizeof). Class, interface, pointer and method fields cannot
// be saved: a record holding one has no binary form (length 0, writer nullptr). Managed items
// without a description cannot be saved either.
//
// The readers take the form back from Source, reading no byte at or past SourceMax: every length
// and count is checked against the bytes at hand, an array's storage against 1 GiB, each array's
// items against their Hash32, each enumeration against its named values, a variant's type code
// against the kinds above (a custom type's JSON text must give a value of that type). They answer
// the position after the form, or nullptr when the bytes are not the form of the value's type;
// the value is then left as it was (the form is checked whole before anything is stored).
// Padding and the spare bytes of an extended value are skipped, not checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "textlib/KesCommons_TypeInfo.h"
#include "textlib/KesCommons_Variant.h"
#include "textlib/KesTypes.h"

namespace kes {

// Writes the varint of Value; the position after it.
uint8_t* ToVarUInt32(uint32_t Value, uint8_t* Dest);
// The bytes the varint of Value takes (1 to 5).
int ToVarUInt32Length(uint32_t Value);
// varint(length) then the bytes; a text of 2^32 bytes or more raises EKesException (a length
// is never truncated).
uint8_t* ToVarString(std::string_view Value, uint8_t* Dest);

// The binary size of one managed value at data (an 8-bit or wide string, a variant, a static
// array, a record or a dynamic array); len receives its size in memory. 0 for a kind that cannot
// be saved (or a static array or record holding one).
size_t ManagedTypeSaveLength(const void* data, const TTypeInfo* info, int32_t& len);
// Writes that form at dest; the position after it, or nullptr for a kind that cannot be saved.
// len as above.
char* ManagedTypeSave(const void* data, char* dest, const TTypeInfo* info, int32_t& len);

// The binary size of a record; 0 for nullptr arguments, a description that is not a record's,
// or a field that cannot be saved. Len receives the record's memory size.
size_t RecordSaveLength(const void* Rec, const TTypeInfo* TypeInfo, int32_t* Len = nullptr);
// Writes the record's form at Dest, exactly RecordSaveLength bytes (both walk the same code);
// the position after it, or nullptr (nothing written) when it cannot be saved. A field table
// that does not fit the record raises EKesException "RecordSave offset<0".
char* RecordSave(const void* Rec, char* Dest, const TTypeInfo* TypeInfo, int32_t& Len);
// The record's form as bytes; empty when it cannot be saved.
RawByteString RecordSave(const void* Rec, const TTypeInfo* TypeInfo);

// The form of the first aCount items of an array that aInfo describes (its storage at aValue);
// 0 or nullptr when its items cannot be saved. DynArraySave writes DynArraySaveLength bytes.
size_t DynArraySaveLength(const TDynArrayTypeInfo& aInfo, const void* aValue, size_t aCount);
char* DynArraySave(const TDynArrayTypeInfo& aInfo, const void* aValue, size_t aCount, char* Dest);

// Reads a record's form into Rec.
const char* RecordLoad(void* Rec, const char* Source, const char* SourceMax, const TTypeInfo* TypeInfo);
// Reads an array's form: once it is checked, aMakeItems is asked for the storage of its count
// of items (it answers the first slot) and the items are read into it.
const char* DynArrayLoad(const TDynArrayTypeInfo& aInfo, const char* Source, const char* SourceMax,
                         const std::function<char*(size_t aCount)>& aMakeItems);

// The binary form of a variant: the u16 type code (without the by-reference flag: a reference
// is saved as its target), then nothing for empty and null; 1 byte for short integer and byte;
// 2 for small integer, word and boolean (0 or 0xFFFF); 4 for integer, single and long word; 8
// for double, currency, date, Int64 and UInt64; varint(byte length) and the bytes for 8-bit and
// wide strings; any other value as its JSON text (VariantCustomToUTF8) in the same form.
size_t VariantSaveLength(const TVariant& Value);
char* VariantSave(const TVariant& Value, char* Dest);

}  // namespace kes
