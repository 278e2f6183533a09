// The environment seams and the clock.
#include "platform/Env.h"

#include <QDateTime>
#include <QLocale>
#include <chrono>
#include <cmath>
#include <ctime>

namespace platform {

namespace {

// Keeps the process-wide replacements for folder, settings path, clock, locale and write hook, and
// turns day counts into local dates and text. The setters store into one shared state; Now() and
// the env_internal functions read it, an empty entry meaning that nothing is replaced. Nothing
// here takes a lock, so set the replacements before other threads read them.
struct EnvState {
  std::string programFolder;
  std::string settingsFile;
  std::function<TDateTime()> clock;
  std::function<void(WriteStage, const std::string&)> writeHook;
  bool localeOverridden = false;
};

EnvState& State() {
  static EnvState state;
  return state;
}

// Days from 1899-12-30 to 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;

TDateTime SystemNow() {
  const auto now = std::chrono::system_clock::now();
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(us / 1000000);
  std::tm local{};
  localtime_r(&secs, &local);
  // The local wall-clock time, counted as if it were UTC.
  const double localSecs = double(secs) + double(local.tm_gmtoff) + double(us % 1000000) / 1e6;
  // Noon local time on 1970-01-01 gives 25569 + 43200 / 86400 = 25569.5.
  return kUnixEpochDays + localSecs / 86400.0;
}

// A Qt date-time pattern without its time-zone fields ("t" to "tttt"); quoted text is kept, and
// the blanks the dropped field leaves are closed up.
QString withoutzone(const QString& pattern) {
  QString out;
  bool quoted = false;
  for (QChar c : pattern) {
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('t')) continue;
    out += c;
  }
  return out.simplified();
}

}  // namespace

std::string DateTimeToStr(TDateTime dt) {
  const double days = std::trunc(dt);
  // The fraction counts forward from midnight even for negative values: -1.25 is day -1 at 06:00,
  // so 1899-12-29 06:00. Rounding can reach 86400000 ms; the next line then moves the date on by
  // one day and the time becomes midnight.
  const long long ms = std::llround(std::fabs(dt - days) * 86400000.0);
  const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days) + ms / 86400000);
  const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms % 86400000));
  // A default-constructed QLocale follows QLocale::setDefault, which is how OverrideLocale takes
  // effect here.
  const QLocale locale;
  QString text = locale.toString(date, locale.dateFormat(QLocale::ShortFormat));
  if (time.msecsSinceStartOfDay() != 0)
    text += QLatin1Char(' ') + locale.toString(time, withoutzone(locale.timeFormat(QLocale::LongFormat)));
  return text.toStdString();
}

void OverrideLocale(const std::string& name) {
  QLocale::setDefault(name.empty() ? QLocale::system() : QLocale(QString::fromStdString(name)));
  // Remembered so that ResetEnv touches Qt's default locale only when it was replaced here.
  State().localeOverridden = !name.empty();
}

TDateTime Now() {
  const auto& clock = State().clock;
  return clock ? clock() : SystemNow();
}

void OverrideProgramFolder(const std::string& folder) {
  std::string f = folder;
  if (!f.empty() && f.back() != '/') f += '/';
  State().programFolder = f;
}

void OverrideSettingsFile(const std::string& path) { State().settingsFile = path; }

void OverrideClock(std::function<TDateTime()> clock) { State().clock = std::move(clock); }

void SetWriteHook(std::function<void(WriteStage, const std::string&)> hook) { State().writeHook = std::move(hook); }

void ResetEnv() {
  // Must come before the state is replaced, which clears the flag tested here.
  if (State().localeOverridden) QLocale::setDefault(QLocale::system());
  State() = EnvState{};
}

namespace env_internal {

std::string ProgramFolderOverride() { return State().programFolder; }
std::string SettingsFileOverride() { return State().settingsFile; }
void RunWriteHook(WriteStage stage, const std::string& path) {
  if (State().writeHook) State().writeHook(stage, path);
}

}  // namespace env_internal

}  // namespace platform
