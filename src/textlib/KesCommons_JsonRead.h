// Reading JSON text without building a tree: one value cut out in place, property names, items,
// objects and arrays skipped, items and properties counted.
//
// Every routine works on zero-terminated UTF-8 text; "spaces" are the bytes 1..32. Besides
// RFC 8259 JSON the readers take the library's extended forms: property names in single quotes
// or without quotes ("=" may follow a name without quotes), function-call values such as
// name("text") and /pattern/ values. A string's unknown escape stands for the character escaped.
// Nothing raises: malformed text gives nil, -1 or false.
#pragma once

#include <string>

#include "textlib/KesTypes.h"

namespace kes {

// The deepest nesting of arrays and objects the readers follow; deeper text is malformed.
constexpr int kJsonMaxDepth = 512;
// The longest property name the copying GetJSONPropName hands out (a short text's room).
constexpr std::size_t kJsonShortNameMax = 255;

// Reads the value at P in place and answers its text, or nil. A string is unescaped where it
// lies (\u0000 gives a zero byte inside it, an unpaired surrogate U+FFFD) and `wasString` is set;
// a number (RFC 8259 form), true or false is answered as written; null answers nil with `Len` 0.
// The value is zero-terminated in the text, and so is the separator after it (only spaces may
// lie between: "," ":" "]" or "}"), which goes to `EndOfObject`; `PDest` receives the byte after
// the separator, or nil where the text ends without one, and on error. `Len` is the value's
// length in bytes.
char* GetJSONField(char* P, char*& PDest, bool* wasString = nullptr, char* EndOfObject = nullptr,
                   int* Len = nullptr);

// Reads the property name at P in place: in double quotes (unescaped, then ":"), in single quotes
// (no byte below 32 inside, then ":"), or an identifier followed by spaces and ":" or "=". The name
// is zero-terminated in the text and P moves to the byte after the ":" or "=". Answers the name,
// or nil with P nil.
char* GetJSONPropName(char*& P, int* Len = nullptr);
// The same without touching the text: the name is copied into PropName (at most
// kJsonShortNameMax bytes; a longer one fails). On failure PropName is empty and P nil.
void GetJSONPropName(const char*& P, RawUTF8& PropName);

// The position of the value after the property name at P (the name and its ":" or "=" passed,
// spaces skipped), or nil.
const char* GotoNextJSONPropName(const char* P);

// The position after the item at P, with the spaces after it skipped, or nil. A string, array or
// object is skipped whole; otherwise `strict` accepts only a number, true, false or null, and the
// loose form any text up to the next "," ":" "]" "}" or the end.
const char* GotoEndJSONItem(const char* P, bool strict = false);

// The position after NumberOfItemsToJump items from P and the separator after each, or nil; the
// last separator goes to EndOfObject. A "]" or "}" may only close the last item jumped.
const char* GotoNextJSONItem(const char* P, int NumberOfItemsToJump = 1, char* EndOfObject = nullptr);

// The position after the array or object that starts at P (spaces first skipped), or nil.
const char* GotoNextJSONObjectOrArray(const char* P);
// The position after the closing EndChar ("]" or "}") of the array or object whose opening
// character lies just before P, or nil.
const char* GotoNextJSONObjectOrArray(const char* P, char EndChar);
// As the first form, reading nothing at or after PMax.
const char* GotoNextJSONObjectOrArrayMax(const char* P, const char* PMax);
// Does the work of the three: from just after the opening character up to and past the closing
// EndChar, reading nothing at or after PMax (nil: up to the zero byte).
const char* GotoNextJSONObjectOrArrayInternal(const char* P, const char* PMax, char EndChar);

// Copies the JSON text of the item at P (spaces around it left out) into Item and moves P past
// the separator after it (to nil at the end of the text or on error, Item then empty); the
// separator goes to EndOfObject.
void GetJSONItemAsRawJSON(const char*& P, RawUTF8& Item, char* EndOfObject = nullptr);

// The number of items of the array whose "[" lies just before P, or -1 when the text does not
// stop at its "]" (or reaches PMax first).
int JSONArrayCount(const char* P);
int JSONArrayCount(const char* P, const char* PMax);
// The number of properties of the object whose "{" lies just before P, or -1.
int JSONObjectPropCount(const char* P);

// True when the zero-terminated P is a name that needs no quotes: an identifier's first
// character ($ 0-9 A-Z _ a-z) followed only by . 0-9 A-Z [ ] _ a-z.
bool JsonPropNameValid(const char* P);

// Reads a run of identifier characters (0-9 A-Z _ a-z) at P into Prop, skipping the spaces before
// and after it; false when there is none.
bool GetNextFieldProp(const char*& P, RawUTF8& Prop);

}  // namespace kes
