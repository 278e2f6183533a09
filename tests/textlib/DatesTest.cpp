// ISO-8601 writing and reading, the calendar split and the clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "textlib/KesCommons.h"

using namespace kes;

namespace {
// The whole part counts days from 30 December 1899 and the fraction is the part of the day gone
// by: 14 x 3600 + 7 x 60 + 9 = 50829 seconds, and 50829 / 86400 = 0.588298611.
constexpr TDateTime kSample = 45356.58829861111;  // 5 March 2024, 14:07:09
}

TEST(DateTimeToIso8601, WritesExpandedCompactQuotedAndWithMilliseconds) {
  EXPECT_EQ("2024-03-05T14:07:09", DateTimeToIso8601(kSample, true));
  EXPECT_EQ("20240305T140709", DateTimeToIso8601(kSample, false));
  EXPECT_EQ("\"2024-03-05T14:07:09.000\"", DateTimeToIso8601(kSample, true, 'T', true, '"'));
  EXPECT_EQ("2024-03-05 14:07:09", DateTimeToIso8601(kSample, true, ' '));
  char buf[kIso8601MaxLen];
  // The form that writes to a buffer answers the number of characters: 19 for date and time, 4 for
  // ".000" and 2 for the quotes.
  EXPECT_EQ(25, DateTimeToIso8601(buf, kSample, true, 'T', true, '\''));
}

// Issue 23: a time that rounded up to a whole day lost that day and was written 24 h early.
TEST(DateTimeToIso8601, CarriesATimeThatRoundsUpToAWholeDay) {
  // The fraction is 1e-11 of a day short of midnight, less than a thousandth of a millisecond.
  // Rounding makes it a full 24 hours, which has to be carried into the date: 6 March at 00:00:00.
  EXPECT_EQ("2024-03-06T00:00:00", DateTimeToIso8601(45356.99999999999, true));
  EXPECT_EQ("2024-03-06T00:00:00.000", DateTimeToIso8601(45356.99999999999, true, 'T', true));
  RawUTF8 s;
  DateTimeToIso8601TextVar(45356.99999999999, 'T', s);
  EXPECT_EQ("2024-03-06T00:00:00", s);
  // A time that stays below midnight keeps its day.
  EXPECT_EQ("2024-03-05T23:59:59.999", DateTimeToIso8601(45356.0 + 86399999.0 / 86400000.0, true, 'T', true));
}

TEST(TimeToIso8601, WritesTheTimeAloneAndDropsAWholeDay) {
  // The last argument is the character in front of the time; 0 leaves it out, and the default is
  // "T".
  EXPECT_EQ("14:07:09", TimeToIso8601(kSample, true, 0));
  EXPECT_EQ("T140709", TimeToIso8601(kSample, false));
  EXPECT_EQ("2024-03-05", DateToIso8601(kSample, true));
  EXPECT_EQ("20240305", DateToIso8601(kSample, false));
  TKesSystemTime t;
  // FromTime has no date to carry into, so a time that rounds up to 24 hours becomes 00:00:00.000.
  t.FromTime(0.99999999999);
  EXPECT_EQ(0, t.Hour + t.Minute + t.Second + t.MilliSecond);
}

// A part that is zero is left out: a whole number gives the date alone, a value below one the time
// alone behind its "T". Zero has neither part and gives an empty text. s starts as "old" to show
// that it is replaced in that case too.
TEST(DateTimeToIso8601TextVar, ChoosesDateTimeOrBoth) {
  const struct {
    TDateTime v;
    const char* want;
  } cases[] = {{0, ""}, {45356.0, "2024-03-05"}, {0.5, "T12:00:00"}, {kSample, "2024-03-05T14:07:09"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    RawUTF8 s = "old";
    DateTimeToIso8601TextVar(c.v, 'T', s);
    EXPECT_EQ(c.want, s);
  }
}

// Day 0 is 30 December 1899, so 1 January 1900 is day 2. A day before year 1, such as -700000,
// gives zero in all three fields.
TEST(TKesSystemTime, FromDateSplitsTheGregorianCalendar) {
  const struct {
    TDateTime v;
    int y, m, d;
  } cases[] = {{0, 1899, 12, 30}, {2, 1900, 1, 1}, {-700000, 0, 0, 0}, {45356, 2024, 3, 5},
               {45351, 2024, 2, 29}, {-1, 1899, 12, 29}, {2958465, 9999, 12, 31}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    TKesSystemTime t;
    // FromDate does not work out the weekday; it sets the field to 0, which the 7 put here makes
    // visible.
    t.DayOfWeek = 7;
    t.FromDate(c.v);
    EXPECT_EQ(c.y, t.Year);
    EXPECT_EQ(c.m, t.Month);
    EXPECT_EQ(c.d, t.Day);
    EXPECT_EQ(0, t.DayOfWeek);
  }
}

TEST(TKesSystemTime, FromDateIsTheInverseOfTheDayNumber) {
  // The range runs from the first months of year 1 to 31 December 9999, day 2958465. The step of
  // 97 days is no multiple of a week, a month or a year, so the days tested move through the
  // calendar.
  for (int day = -693500; day < 2958466; day += 97) {
    TKesSystemTime t;
    t.FromDate(day);
    ASSERT_EQ(day, EncodeDateKes(t.Year, t.Month, t.Day)) << day;
  }
}

TEST(Iso8601ToDateTime, ReadsEveryFormOfTheSameInstant) {
  const double want = EncodeDateKes(2024, 3, 5) + (14 * 3600 + 7 * 60 + 9) / 86400.0;
  for (const char* s : {"2024-03-05T14:07:09", "20240305T140709", "2024/03/05 14:07:09", "'2024-03-05T14:07:09'"}) {
    SCOPED_TRACE(s);
    EXPECT_DOUBLE_EQ(want, Iso8601ToDateTime(s));
  }
  // Without a date only the fraction of the day comes back.
  EXPECT_NEAR(0.5882986111, Iso8601ToDateTime("T14:07:09"), 1e-9);
  // The digits after the point are a decimal fraction: ".5" is half a second, not five
  // milliseconds.
  EXPECT_NEAR(want + 0.5 / 86400, Iso8601ToDateTime("2024-03-05T14:07:09.5"), 1e-9);
  EXPECT_NEAR(want + 0.123 / 86400, Iso8601ToDateTime("2024-03-05T14:07:09.123"), 1e-9);
}

// A date that cannot be read gives 0, whatever follows it, while a time that cannot be read costs
// only the time. Month and day may be missing and count as 1. 29 February follows the century
// rule: accepted in 2000, refused in 1900.
TEST(Iso8601ToDateTime, RejectsWhatItCannotRead) {
  const double day = EncodeDateKes(2024, 3, 5);
  const struct {
    const char* text;
    double want;
  } cases[] = {
      {"2024-13-01", 0},
      {"2024-00-01", 0},
      {"2024-03-32", 0},
      {"abc", 0},
      {"20x4-03-05", 0},
      {"2024-03-05X14:07:09", 0},
      {"2024-03-05T25:00:00", day},  // a wrong time leaves the date
      {"2024-03-05T14:60:00", day},
      {"2024-03-05T14:07", day},  // too short for a time
      {"2024", EncodeDateKes(2024, 1, 1)},
      {"2024-03", EncodeDateKes(2024, 3, 1)},
      {"2024-02-29", EncodeDateKes(2024, 2, 29)},
      {"2000-02-29", EncodeDateKes(2000, 2, 29)},
      // Issue 23: 29 February was accepted in every year.
      {"2023-02-29", 0},
      {"1900-02-29", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(c.want, Iso8601ToDateTime(c.text));
  }
  // r starts at 5 to show that null text sets the result to 0 and does not leave it alone.
  TDateTime r = 5;
  Iso8601ToDateTimePUTF8CharVar(nullptr, 0, r);
  EXPECT_EQ(0, r);
}

TEST(Iso8601ToDateTime, NeverReadsBeyondTheGivenLength) {
  // Each text cut at every length is read from a buffer of exactly that size (the sanitizer
  // build catches a read past it).
  for (const char* s : {"20240305T14::::", "2024-03-05T14:07:09.123", "T1", "'2024-03-05'"}) {
    for (size_t n = 1; n <= std::strlen(s); ++n) {
      // The heap block holds exactly n characters and no terminator, so the reader has only the
      // length to go by. The result does not matter here and is not checked.
      std::unique_ptr<char[]> exact(new char[n]);
      std::memcpy(exact.get(), s, n);
      TDateTime r;
      Iso8601ToDateTimePUTF8CharVar(exact.get(), static_cast<int>(n), r);
    }
  }
}

// Issue 44: dates before 1899-12-30 with a time read back a day and a time off (the time was
// added to the negative day number instead of counted forwards from its day).
TEST(Iso8601ToDateTime, ReadsBackWhatTheWriterWrote) {
  // The step has a fraction, so the day and the time of day both change from one value to the
  // next, on either side of day 0.
  for (double v = -600000.0; v < 60000; v += 97.123456) {
    if (v > -1 && v < 1) continue;  // a time alone is written without its date
    const RawUTF8 s = DateTimeToIso8601(v, true, 'T', true);
    SCOPED_TRACE(s);
    // The texts are compared, not the numbers, because writing rounds to whole milliseconds and
    // the number read back may differ from v in its last digits.
    EXPECT_EQ(s, DateTimeToIso8601(Iso8601ToDateTime(s), true, 'T', true));
  }
}

TEST(TTimeLogBits, WritesDateTimeOrBoth) {
  // Seconds and minutes take 6 bits each, the hour 5 from bit 12, the day 5 from bit 17, the month
  // 4 from bit 22, and the year the rest from bit 26. Month and day are stored less one, so
  // pack(0, 1, 1, ...) leaves all the date bits zero.
  auto pack = [](int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s) {
    return (y << 26) | ((mo - 1) << 22) | ((d - 1) << 17) | (h << 12) | (mi << 6) | s;
  };
  char buf[32];
  // With all bits zero there is neither date nor time: nothing is written and the length is 0.
  EXPECT_EQ(0, TTimeLogBits{0}.Text(buf, true));
  int n = TTimeLogBits{pack(2024, 3, 5, 0, 0, 0)}.Text(buf, true);
  EXPECT_EQ("2024-03-05", std::string(buf, n));
  n = TTimeLogBits{pack(2024, 3, 5, 14, 7, 9)}.Text(buf, false, ' ');
  EXPECT_EQ("20240305 140709", std::string(buf, n));
  // No date bits are set, so the time stands alone behind its "T", as the default separator.
  n = TTimeLogBits{pack(0, 1, 1, 14, 7, 9)}.Text(buf, true);
  EXPECT_EQ("T14:07:09", std::string(buf, n));
}

TEST(UnixMSTime, EpochAndClock) {
  FILETIME ft;
  // The epoch constant is split into the two 32-bit halves of a FILETIME, low half first; the Unix
  // time of that instant is 0.
  ft.dwLowDateTime = static_cast<uint32_t>(kUnixEpochFileTime);
  ft.dwHighDateTime = static_cast<uint32_t>(kUnixEpochFileTime >> 32);
  EXPECT_EQ(0, FileTimeToUnixMSTime(ft));
  const int64_t now = UnixMSTimeUTCFast();
  // time() cuts off the fraction of the second and so runs up to one second behind; two seconds of
  // tolerance also leave room for the time between the two calls.
  EXPECT_NEAR(static_cast<double>(time(nullptr)) * 1000.0, static_cast<double>(now), 2000.0);
}

TEST(FileAgeToDateTime, GivesTheModificationTimeOrZero) {
  // A file that does not exist gives 0 and raises nothing, so 0 has to be read as "no date".
  EXPECT_EQ(0, FileAgeToDateTime("/nonexistent/file"));
  const TDateTime age = FileAgeToDateTime(KES_SOURCE_DIR "/CMakeLists.txt");
  EXPECT_GT(age, EncodeDateKes(2020, 1, 1));
}
