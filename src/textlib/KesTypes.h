// Text types, the typed argument list of formatted text, the object root and the library's exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace kes {

// The library's text types, decided once for the whole library:
//   RawUTF8        UTF-8 bytes in a std::string.
//   RawByteString  bytes of any encoding in a std::string.
//   WinAnsiString  Windows-1252 bytes in a std::string.
//   AnsiString     bytes of the system code page (the plain text type of this library).
//   KesUnicode     UTF-16 code units in a std::u16string (WideString is the same type).
//   RawUnicode     UTF-16 code units (host order) held in a byte string: a RawUnicode made by
//                  the library has a byte length of twice its character count plus one, so the
//                  extra zero byte and std::string's own terminator form a whole zero code unit.
// A PUTF8Char is a `const char*` to UTF-8 bytes, a PWideChar a `char16_t*`.
using RawUTF8 = std::string;
using RawByteString = std::string;
using WinAnsiString = std::string;
using AnsiString = std::string;
using RawUnicode = std::string;
using KesUnicode = std::u16string;
using WideString = std::u16string;

// The root of the library's objects: every object knows the name of its class, which messages
// (FormatUTF8 with an object argument) show.
class TKesObject {
 public:
  virtual ~TKesObject() = default;
  virtual const char* ClassName() const { return "TKesObject"; }
};

// A class passed as a formatting argument: shown by its name.
struct TKesClass {
  const char* name;
};

// A currency value passed as a formatting argument: the amount times 10,000.
struct TCurr64 {
  int64_t value;
};

// Kind codes of one formatting argument; the numbers are those of the classic variant record.
enum TVarKind : uint8_t {
  vtInteger = 0,
  vtBoolean = 1,
  vtChar = 2,
  vtExtended = 3,
  vtString = 4,
  vtPointer = 5,
  vtPChar = 6,
  vtObject = 7,
  vtClass = 8,
  vtWideChar = 9,
  vtPWideChar = 10,
  vtAnsiString = 11,
  vtCurrency = 12,
  vtVariant = 13,
  vtInterface = 14,
  vtWideString = 15,
  vtInt64 = 16,
};

// One argument of an "array of const": the kind and a view of the value. The argument list
// only lives for the call it is passed to (text arguments are referenced, not copied).
struct TVarRec {
  uint8_t VType = vtPointer;
  union {
    int32_t VInteger;
    bool VBoolean;
    char VChar;
    double VExtended;
    const void* VPointer;
    const char* VPChar;
    const TKesObject* VObject;
    const char* VClassName;
    char16_t VWideChar;
    const char16_t* VPWideChar;
    const std::string* VAnsiString;
    const std::u16string* VWideString;
    const std::string_view* VString;
    int64_t VCurrency;
    int64_t VInt64;
  };

  TVarRec(int v) : VType(vtInteger), VInteger(v) {}
  TVarRec(unsigned v) : VType(vtInt64), VInt64(v) {}
  TVarRec(long v) : VType(vtInt64), VInt64(v) {}
  TVarRec(unsigned long v) : VType(vtInt64), VInt64(static_cast<int64_t>(v)) {}
  TVarRec(long long v) : VType(vtInt64), VInt64(v) {}
  TVarRec(unsigned long long v) : VType(vtInt64), VInt64(static_cast<int64_t>(v)) {}
  TVarRec(bool v) : VType(vtBoolean), VBoolean(v) {}
  TVarRec(char v) : VType(vtChar), VChar(v) {}
  TVarRec(double v) : VType(vtExtended), VExtended(v) {}
  TVarRec(const std::string_view& v) : VType(vtString), VString(&v) {}
  TVarRec(const char* v) : VType(vtPChar), VPChar(v) {}
  TVarRec(const std::string& v) : VType(vtAnsiString), VAnsiString(&v) {}
  TVarRec(char16_t v) : VType(vtWideChar), VWideChar(v) {}
  TVarRec(const char16_t* v) : VType(vtPWideChar), VPWideChar(v) {}
  TVarRec(const std::u16string& v) : VType(vtWideString), VWideString(&v) {}
  TVarRec(const TKesObject* v) : VType(vtObject), VObject(v) {}
  TVarRec(TKesClass v) : VType(vtClass), VClassName(v.name) {}
  TVarRec(TCurr64 v) : VType(vtCurrency), VCurrency(v.value) {}
  TVarRec(const void* v) : VType(vtPointer), VPointer(v) {}
  TVarRec(std::nullptr_t) : VType(vtPointer), VPointer(nullptr) {}

  // An argument of an explicit kind, for kinds without a C++ type of their own (an interface
  // reference, or a kind code this library does not know).
  static TVarRec OfKind(uint8_t kind, const void* p) {
    TVarRec r(p);
    r.VType = kind;
    return r;
  }
};

using TVarRecs = std::span<const TVarRec>;

// The library's exception; the message is UTF-8.
class EKesException : public std::exception, public TKesObject {
 public:
  explicit EKesException(RawUTF8 msg) : fMessage(std::move(msg)) {}
  // The message built by FormatUTF8 from a pattern and its arguments.
  static EKesException CreateUTF8(const RawUTF8& format, std::initializer_list<TVarRec> args);
  const char* what() const noexcept override { return fMessage.c_str(); }
  const char* ClassName() const override { return "EKesException"; }
  const RawUTF8& Message() const { return fMessage; }
  // Where the exception was raised, when the raiser records it (nothing here does).
  const void* RaisedAt() const { return fRaisedAt; }
  void SetRaisedAt(const void* at) { fRaisedAt = at; }
  // Lets a log writer add its own text through TKesLogExceptionToStrCustom, else
  // DefaultKesLogExceptionToStr; False when neither hook is set.
  virtual bool CustomLog(void* WR, const void* Context) const;

 private:
  RawUTF8 fMessage;
  const void* fRaisedAt = nullptr;
};

// Hooks of EKesException::CustomLog: WR is the log's text writer. Unset unless a log installs them.
using TKesLogExceptionToStr = bool (*)(void* WR, const EKesException& E, const void* Context);
extern TKesLogExceptionToStr TKesLogExceptionToStrCustom;
extern TKesLogExceptionToStr DefaultKesLogExceptionToStr;

}  // namespace kes
