// Dates and times as ISO-8601 text, the calendar split of a date-time value and the system clock.
#include "textlib/KesCommons_Dates.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <ctime>

#include "textlib/KesCommons_Numbers.h"
#include "textlib/KesCommons_Tables.h"

namespace kes {

namespace {

// Day number of 1 March of year 0 counted from 30 December 1899, as the day formula gives it.
constexpr int64_t kDayOffset = 693900;

// Row 0 is a common year and row 1 a leap year, so the result of IsLeapYear serves as the row
// index; the column is the month less one.
constexpr uint8_t kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                       {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// The remainder keeps the table index below 100, so 123 writes "23". No terminator follows: the
// writers built on this pass the position on, or turn it into a length.
inline char* two(char* P, uint32_t v) {
  std::memcpy(P, TwoDigitLookup[v % 100], 2);
  return P + 2;
}

// The whole day and the milliseconds of the day of a date-time value, with a time that rounds
// up to a whole day carried into the next day.
struct DayAndMS {
  // Whole number of days, negative before 30 December 1899.
  TDateTime day;
  // Stays below 86,400,000, the range FromMS needs for an hour of at most 23.
  uint32_t ms;
};

// Rounds the complete value to milliseconds first and takes the whole days off afterwards, which
// makes a carry visible. 1.9999999999 gives 172,800,000 - 86,400,000 = 86,400,000 ms, which
// becomes day 2 with 0 ms. For -1.25 the absolute values give 108,000,000 - 86,400,000 =
// 21,600,000 ms, 06:00 of day -1.
DayAndMS split_carry(TDateTime dt) {
  TDateTime day = std::trunc(dt);
  const double total = std::nearbyint(std::fabs(dt) * static_cast<double>(kMSecsPerDay));
  const double whole = std::fabs(day) * static_cast<double>(kMSecsPerDay);
  double ms = total - whole;
  if (ms >= static_cast<double>(kMSecsPerDay)) {
    ms -= static_cast<double>(kMSecsPerDay);
    // Adding one is right for negative days too, since the fraction runs forwards there as well:
    // the day after -1 is 0.
    day += 1;
  }
  if (ms < 0) ms = 0;
  return {day, static_cast<uint32_t>(ms)};
}

}  // namespace

// 2000 is a leap year and 1900 is not; year 0 counts as one because it divides by 400.
bool IsLeapYear(uint32_t Year) { return (Year % 4 == 0) && ((Year % 100 != 0) || (Year % 400 == 0)); }

// Counts in years that begin on 1 March, which puts the leap day last. Day 0 gives t = 2,775,599,
// century 18 and year 99 in it, then u = 1525 and m = 9, so 30 December 1899. NaN fails the
// comparison below, which is why that test is written negated, and ends with zero fields.
void TKesSystemTime::FromDate(TDateTime dt) {
  const double d = std::trunc(dt);
  // Far outside the calendar the day number does not fit: treat it as before year 0.
  if (!(d > -kDayOffset) || d > 3.0e9) {
    Year = Month = DayOfWeek = Day = 0;
    return;
  }
  const int64_t t = (static_cast<int64_t>(d) + kDayOffset) * 4 - 1;
  if (t < 0) {
    Year = Month = DayOfWeek = Day = 0;
    return;
  }
  // t counts quarter days, so 146,097, the days of 400 years, is here the length of one average
  // century.
  const int64_t c = t / 146097;
  // Clearing the low two bits leaves four times a whole day number within the century.
  const int64_t r = (t - c * 146097) & ~int64_t{3};
  const int64_t y = (r + 3) / 1461;
  int64_t year = c * 100 + y;
  // Five times the day of the March-based year, counted from 1: 30 December is day 305 and gives
  // 1525.
  const int64_t u = ((r + 7 - y * 1461) >> 2) * 5;
  // Five months from March on have 153 days, so with u scaled by five this yields the month, 0
  // being March.
  const int64_t m = (u - 3) / 153;
  Day = static_cast<uint16_t>((u + 2 - m * 153) / 5);
  if (m < 10) {
    Month = static_cast<uint16_t>(m + 3);
  } else {
    // Months 10 and 11 are January and February, which belong to the next calendar year.
    Month = static_cast<uint16_t>(m - 9);
    ++year;
  }
  Year = static_cast<uint16_t>(year);
  DayOfWeek = 0;
}

// The remainder is taken in floating point because the milliseconds of a present-day value exceed
// 32 bits; it has to come before the conversion.
void TKesSystemTime::FromTime(TDateTime dt) {
  const double total = std::nearbyint(std::fabs(dt) * static_cast<double>(kMSecsPerDay));
  FromMS(static_cast<uint32_t>(std::fmod(total, static_cast<double>(kMSecsPerDay))));
}

// Takes off hours, then minutes, then seconds: 51,629,250 gives 14:20:29.250. The input should be
// below one day, as the hour is not wrapped.
void TKesSystemTime::FromMS(uint32_t ms) {
  Hour = static_cast<uint16_t>(ms / 3'600'000);
  ms %= 3'600'000;
  Minute = static_cast<uint16_t>(ms / 60'000);
  ms %= 60'000;
  Second = static_cast<uint16_t>(ms / 1000);
  MilliSecond = static_cast<uint16_t>(ms % 1000);
}

char* YearToPChar(uint32_t Y, char* P) {
  Y %= 10000;
  P = two(P, Y / 100);
  return two(P, Y % 100);
}

char* DateToIso8601PChar(char* P, bool Expanded, uint32_t Y, uint32_t M, uint32_t D) {
  P = YearToPChar(Y, P);
  if (Expanded) *P++ = '-';
  P = two(P, M);
  if (Expanded) *P++ = '-';
  return two(P, D);
}

char* TimeToIso8601PChar(char* P, bool Expanded, uint32_t H, uint32_t M, uint32_t S, uint32_t MS, char FirstChar,
                         bool WithMS) {
  if (FirstChar != 0) *P++ = FirstChar;
  P = two(P, H);
  if (Expanded) *P++ = ':';
  P = two(P, M);
  if (Expanded) *P++ = ':';
  P = two(P, S);
  if (WithMS) {
    // Keeps the hundreds a single digit; 7 is then written as ".007".
    MS %= 1000;
    *P++ = '.';
    *P++ = static_cast<char>('0' + MS / 100);
    P = two(P, MS % 100);
  }
  return P;
}

// Takes the day by truncation, so a time that rounds up to midnight does not move the date here,
// unlike in DateTimeToIso8601.
char* DateToIso8601PChar(TDateTime Date, char* P, bool Expanded) {
  TKesSystemTime t;
  t.FromDate(Date);
  return DateToIso8601PChar(P, Expanded, t.Year, t.Month, t.Day);
}

char* TimeToIso8601PChar(TDateTime Time, char* P, bool Expanded, char FirstChar, bool WithMS) {
  TKesSystemTime t;
  t.FromTime(Time);
  return TimeToIso8601PChar(P, Expanded, t.Hour, t.Minute, t.Second, t.MilliSecond, FirstChar, WithMS);
}

int DateTimeToIso8601(char* P, TDateTime D, bool Expanded, char FirstChar, bool WithMS, char QuotedChar) {
  char* const start = P;
  if (QuotedChar != 0) *P++ = QuotedChar;
  // Date and time must come from one split. Converted separately, 1.9999999999 would show the old
  // day with 00:00:00; this way it reads 1900-01-01T00:00:00.
  const DayAndMS dm = split_carry(D);
  TKesSystemTime t;
  t.FromDate(dm.day);
  t.FromMS(dm.ms);
  P = DateToIso8601PChar(P, Expanded, t.Year, t.Month, t.Day);
  P = TimeToIso8601PChar(P, Expanded, t.Hour, t.Minute, t.Second, t.MilliSecond, FirstChar, WithMS);
  if (QuotedChar != 0) *P++ = QuotedChar;
  return static_cast<int>(P - start);
}

RawUTF8 DateTimeToIso8601(TDateTime D, bool Expanded, char FirstChar, bool WithMS, char QuotedChar) {
  // The longest text is two quotes, ten characters of date, FirstChar and twelve of time, 25
  // together.
  char buf[kIso8601MaxLen];
  return RawUTF8(buf, static_cast<size_t>(DateTimeToIso8601(buf, D, Expanded, FirstChar, WithMS, QuotedChar)));
}

RawUTF8 DateToIso8601(TDateTime Date, bool Expanded) {
  char buf[kIso8601MaxLen];
  return RawUTF8(buf, DateToIso8601PChar(Date, buf, Expanded));
}

RawUTF8 TimeToIso8601(TDateTime Time, bool Expanded, char FirstChar, bool WithMS) {
  char buf[kIso8601MaxLen];
  return RawUTF8(buf, TimeToIso8601PChar(Time, buf, Expanded, FirstChar, WithMS));
}

void DateTimeToIso8601TextVar(TDateTime DT, char FirstChar, RawUTF8& result, bool WithMS) {
  if (DT == 0) {
    result.clear();
    return;
  }
  char buf[kIso8601MaxLen];
  char* P = buf;
  if (std::trunc(DT) == DT) {
    P = DateToIso8601PChar(DT, P, true);
  } else if (std::trunc(DT) == 0) {
    // Values between -1 and 1 arrive here, negative ones included: 0.25 and -0.25 both write
    // 06:00:00.
    P = TimeToIso8601PChar(DT, P, true, FirstChar, WithMS);
  } else {
    P = buf + DateTimeToIso8601(buf, DT, true, FirstChar, WithMS, 0);
  }
  result.assign(buf, P);
}

int TTimeLogBits::Text(char* Dest, bool Expanded, char FirstTimeChar) const {
  if (Value == 0) return 0;
  const uint64_t v = static_cast<uint64_t>(Value);
  const uint32_t year = static_cast<uint32_t>(v >> 26);
  // Month and day are stored less one, so 1 January has zero bits in both.
  const uint32_t month = 1 + static_cast<uint32_t>((v >> 22) & 15);
  const uint32_t day = 1 + static_cast<uint32_t>((v >> 17) & 31);
  char* P = Dest;
  // The low 17 bits hold hours, minutes and seconds; a value at midnight is therefore written as a
  // date alone.
  if ((v & ((1u << 17) - 1)) == 0) {
    P = DateToIso8601PChar(P, Expanded, year, month, day);
  } else {
    if ((v >> 17) != 0) P = DateToIso8601PChar(P, Expanded, year, month, day);
    P = TimeToIso8601PChar(P, Expanded, static_cast<uint32_t>((v >> 12) & 31), static_cast<uint32_t>((v >> 6) & 63),
                           static_cast<uint32_t>(v & 63), 0, FirstTimeChar, false);
  }
  return static_cast<int>(P - Dest);
}

// Reverse of FromDate, with the same March-based year. For 30 December 1899 the terms are 657,436
// + 36,159 + 275 + 30 = 693,900, which the offset brings to 0.
TDateTime EncodeDateKes(uint32_t Year, uint32_t Month, uint32_t Day) {
  // Signed, since January and February of year 0 step back to year -1.
  int64_t y = Year;
  int64_t m = Month;
  if (m > 2) {
    m -= 3;
  } else {
    m += 9;
    --y;
  }
  const int64_t c = y / 100;
  y %= 100;
  return static_cast<TDateTime>((146097 * c) / 4 + (1461 * y) / 4 + (153 * m + 2) / 5 + Day - kDayOffset);
}

// Reads at the fixed positions of the compact form YYYYMMDDThhmmss.mmm. Skipping a separator moves
// p forward and shortens L by one, so later positions still hold: "2024-03-05T14:07:09" has L 19
// at first and 15 when the seconds are read.
void Iso8601ToDateTimePUTF8CharVar(const char* P, int L, TDateTime& result) {
  result = 0;
  if (P == nullptr) return;
  if (L <= 0) L = static_cast<int>(std::strlen(P));
  if (L < 4) return;
  if (P[0] == '\'' && P[L - 1] == '\'') {
    ++P;
    L -= 2;
    if (L < 4) return;
  }
  // Every character is read through at(): beyond the text it reads as 0. `off` is how far the
  // separators already skipped have moved the reading position.
  const char* const begin = P;
  const char* const end = P + L;
  const char* p = P;
  auto at = [&](int i) -> uint8_t {
    const char* q = p + i;
    return (q >= begin && q < end) ? static_cast<uint8_t>(*q) : 0;
  };
  // The tests for more than 9 that follow each use turn away what is not a decimal digit.
  auto hex = [&](int i) { return ConvertHexToBin[at(i)]; };
  if (at(0) == 'T') {
    // A time alone: line the "T" up with the position it has after a compact date.
    p -= 8;
    L += 8;
  } else {
    uint32_t year = 0;
    for (int i = 0; i < 4; ++i) {
      const uint8_t b = hex(i);
      if (b > 9) return;
      year = year * 10 + b;
    }
    if (at(4) == '-' || at(4) == '/') {
      ++p;
      --L;
    }
    // Defaults for a shortened date: "2024" gives 1 January and "2024-03" gives 1 March.
    uint32_t month = 1, day = 1;
    if (L >= 6) {
      const uint8_t m1 = hex(4), m2 = hex(5);
      if (m1 > 9 || m2 > 9) return;
      month = m1 * 10u + m2;
      if (month < 1 || month > 12) return;
      if (at(6) == '-' || at(6) == '/') {
        ++p;
        --L;
      }
      if (L >= 8) {
        if (L > 8 && !(at(8) == 0 || at(8) == ' ' || at(8) == 'T')) return;
        const uint8_t d1 = hex(6), d2 = hex(7);
        if (d1 > 9 || d2 > 9) return;
        day = d1 * 10u + d2;
        // 29 February only in a leap year.
        if (day < 1 || day > kMonthDays[IsLeapYear(year)][month - 1]) return;
      }
    }
    if (month <= 2 && year == 0) return;  // the year before 0 is outside the calendar
    result = EncodeDateKes(year, month, day);
    // A time needs hours, minutes and seconds; with less than that the date stored above stands
    // alone.
    if (L < 15) return;
  }
  // Subtracts the code of '0' ten times for the tens and once for the units: "14" is 49 * 10 + 52
  // - 528 = 14.
  const int hour = at(9) * 10 + at(10) - 11 * '0';
  if (at(11) == ':') {
    ++p;
    --L;
  }
  const int minute = at(11) * 10 + at(12) - 11 * '0';
  if (at(13) == ':') {
    ++p;
    --L;
  }
  const int second = at(13) * 10 + at(14) - 11 * '0';
  int ms = 0;
  if (L > 15 && at(15) == '.') {
    // One digit counts hundreds, two hundreds and tens.
    ms = at(16) * 100 - 100 * '0';
    if (L > 17) ms += at(17) * 10 - 10 * '0';
    if (L > 18) ms += at(18) - '0';
    if (ms < 0 || ms > 1000) ms = 0;
  }
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return;
  const double time = static_cast<double>(hour * 3'600'000 + minute * 60'000 + second * 1000 + ms) /
                      static_cast<double>(kMSecsPerDay);
  // Before 1899-12-30 the whole part counts the days backwards and the fraction the time forwards.
  result = result < 0 ? result - time : result + time;
}

TDateTime Iso8601ToDateTime(const RawUTF8& S) {
  TDateTime r = 0;
  if (!S.empty()) Iso8601ToDateTimePUTF8CharVar(S.data(), static_cast<int>(S.size()), r);
  return r;
}

int64_t FileTimeToUnixMSTime(const FILETIME& FT) {
  const int64_t ft = static_cast<int64_t>((static_cast<uint64_t>(FT.dwHighDateTime) << 32) | FT.dwLowDateTime);
  // 10,000 units of 100 nanoseconds make a millisecond; the division drops the rest.
  return (ft - kUnixEpochFileTime) / 10'000;
}

int64_t UnixMSTimeUTCFast() {
  // The wall clock, which can jump when the system time is set, so differences between two calls
  // are no reliable durations.
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

TDateTime FileAgeToDateTime(const std::string& FileName) {
  struct stat st;
  if (FileName.empty() || stat(FileName.c_str(), &st) != 0) return 0;
  std::tm tm{};
  const time_t t = st.st_mtim.tv_sec;
  if (localtime_r(&t, &tm) == nullptr) return 0;
  // The C library counts years from 1900 and months from 0.
  const TDateTime day = EncodeDateKes(static_cast<uint32_t>(tm.tm_year + 1900), static_cast<uint32_t>(tm.tm_mon + 1),
                                      static_cast<uint32_t>(tm.tm_mday));
  const double ms = (tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec) * 1000.0 +
                    static_cast<double>(st.st_mtim.tv_nsec / 1'000'000);
  return day + ms / static_cast<double>(kMSecsPerDay);
}

}  // namespace kes
