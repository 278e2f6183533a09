// Dates and times as ISO-8601 text, the calendar split of a date-time value and the system clock.
#pragma once

#include <cstdint>
#include <string>

#include "textlib/KesTypes.h"

namespace kes {

// Days since 30 December 1899; the fraction is the time of day. A negative value counts its
// whole part backwards and its fraction forwards (-1.25 is 29 December 1899, 06:00).
using TDateTime = double;

// Milliseconds in one day.
constexpr int64_t kMSecsPerDay = 86'400'000;

// Calendar fields of a date-time value, in the platform's system-time layout.
struct TKesSystemTime {
  uint16_t Year = 0, Month = 0, DayOfWeek = 0, Day = 0;
  uint16_t Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;

  // Gregorian year, month and day of Trunc(dt); DayOfWeek := 0; time fields untouched. A day
  // before 1 March of year 0 gives all four fields 0.
  void FromDate(TDateTime dt);
  // Round(|dt| x 86,400,000) mod 86,400,000 through FromMS: a time that rounds up to a whole
  // day reads 00:00:00.000 (the date writers carry that day, see DateTimeToIso8601).
  void FromTime(TDateTime dt);
  void FromMS(uint32_t ms);
};

// A date and time packed into bit fields: bits 0-5 seconds, 6-11 minutes, 12-16 hours,
// 17-21 day - 1, 22-25 month - 1, 26 and above the year; 0 means no value.
struct TTimeLogBits {
  int64_t Value = 0;
  // Writes the value (nothing for 0; the date alone when the time bits are 0; else the date
  // when the date bits are set, then the time after FirstTimeChar) and returns its length.
  int Text(char* Dest, bool Expanded, char FirstTimeChar = 'T') const;
};

// The writers below write forward at P and return the position after the text.

// Four digits of Y (a year above 9999 keeps its last four digits).
char* YearToPChar(uint32_t Y, char* P);
// 2024-03-05 when Expanded, else 20240305.
char* DateToIso8601PChar(char* P, bool Expanded, uint32_t Y, uint32_t M, uint32_t D);
// FirstChar (when not 0), then 14:07:09 when Expanded, else 140709; with WithMS ".mmm".
char* TimeToIso8601PChar(char* P, bool Expanded, uint32_t H, uint32_t M, uint32_t S, uint32_t MS, char FirstChar,
                         bool WithMS);
char* DateToIso8601PChar(TDateTime Date, char* P, bool Expanded);
char* TimeToIso8601PChar(TDateTime Time, char* P, bool Expanded, char FirstChar, bool WithMS);

// Room a date-time text may need, terminator included (25 characters at most).
constexpr int kIso8601MaxLen = 32;

// QuotedChar (when not 0), the date, FirstChar, the time, QuotedChar: the number of characters
// written (at most 25). A time that rounds up to a whole day is written as 00:00:00 of the next
// day.
int DateTimeToIso8601(char* P, TDateTime D, bool Expanded, char FirstChar, bool WithMS, char QuotedChar);
RawUTF8 DateTimeToIso8601(TDateTime D, bool Expanded, char FirstChar = 'T', bool WithMS = false,
                          char QuotedChar = 0);
RawUTF8 DateToIso8601(TDateTime Date, bool Expanded);
RawUTF8 TimeToIso8601(TDateTime Time, bool Expanded, char FirstChar = 'T', bool WithMS = false);
// Always expanded: empty for 0, the date alone for a whole number, the time alone (after
// FirstChar) for a value below one day, else both.
void DateTimeToIso8601TextVar(TDateTime DT, char FirstChar, RawUTF8& result, bool WithMS = false);

// Reads ISO-8601 text (date, date and time, or a time after "T"; "-", "/", ":" separators
// optional; optionally in single quotes) of L characters (0: up to the zero byte). Anything it
// cannot read gives 0; a date followed by an unreadable time gives the date alone. Never reads
// beyond the L characters.
void Iso8601ToDateTimePUTF8CharVar(const char* P, int L, TDateTime& result);
TDateTime Iso8601ToDateTime(const RawUTF8& S);

// The day number of a Gregorian date (no range check; see Iso8601ToDateTimePUTF8CharVar).
TDateTime EncodeDateKes(uint32_t Year, uint32_t Month, uint32_t Day);
bool IsLeapYear(uint32_t Year);

// A count of 100-nanosecond units since 1 January 1601 UTC, as two 32-bit halves.
struct FILETIME {
  uint32_t dwLowDateTime = 0;
  uint32_t dwHighDateTime = 0;
};
// 100-nanosecond units from 1601 to 1970.
constexpr int64_t kUnixEpochFileTime = 116'444'736'000'000'000;

// Milliseconds since 1 January 1970 UTC.
int64_t FileTimeToUnixMSTime(const FILETIME& FT);
// The current system time, milliseconds since 1 January 1970 UTC.
int64_t UnixMSTimeUTCFast();
// The file's last-write time in local time; 0 when the file cannot be queried.
TDateTime FileAgeToDateTime(const std::string& FileName);

}  // namespace kes
