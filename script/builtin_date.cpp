// Date and time built-ins.
#include <ctime>

#include "script/builtins.h"
#include "script/host_context.h"
#include "script/playframe_services.h"

namespace {

// The clock is read once, so the fields and the milliseconds belong to the same instant. Each
// built-in below takes its own reading, so two calls in a row may fall on either side of a minute
// or midnight.
struct LocalNow {
  std::tm tm{};
  int ms = 0;
  LocalNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t seconds = ts.tv_sec;
    localtime_r(&seconds, &tm);
    ms = int(ts.tv_nsec / 1000000);
  }
};

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Entry m - 1 holds the days before month m in a common year. The thirteenth entry lets the length
// of December be found by subtraction too.
constexpr int kDaysBeforeMonth[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

}  // namespace

int64_t ScriptDayNumber(int64_t year, int month, int day) {
  if (year < 0 || month < 1 || month > 12 || day < 1) return -1;
  int length = kDaysBeforeMonth[month] - kDaysBeforeMonth[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
  if (day > length) return -1;
  int64_t dayOfYear = kDaysBeforeMonth[month - 1] + day + (month > 2 && IsLeap(year) ? 1 : 0);
  int64_t y = year - 1;
  // Counts the days of the full years before this one. For 1 January 2000, y is 1999 and the sum
  // 729635 + 499 - 19 + 4 is 730119; adding day 1 and the offset gives 2451545.
  int64_t before = y * 365 + y / 4 - y / 100 + y / 400;
  return dayOfYear + before + 1721425;
}

int ScriptWeekDay(int64_t year, int month, int day) {
  int64_t n = ScriptDayNumber(year, month, day);  // never negative for a valid date
  if (n < 0) return -1;
  // Sunday is 0: 2451546 % 7 is 6, a Saturday, for 1 January 2000.
  return int((n + 1) % 7);
}

CV_BUILTIN(GetYear) { return NewIntResult(LocalNow().tm.tm_year + 1900); }
CV_BUILTIN(GetMonth) { return NewIntResult(LocalNow().tm.tm_mon + 1); }
CV_BUILTIN(GetDay) { return NewIntResult(LocalNow().tm.tm_mday); }
CV_BUILTIN(GetHour) { return NewIntResult(LocalNow().tm.tm_hour); }
CV_BUILTIN(GetMinute) { return NewIntResult(LocalNow().tm.tm_min); }
CV_BUILTIN(GetSecond) { return NewIntResult(LocalNow().tm.tm_sec); }
CV_BUILTIN(GetMilliSecond) { return NewIntResult(LocalNow().ms); }

CV_BUILTIN(GetPlaySecond) {
  PlayFrameSERVICES* window = GetScriptHostContext().window;
  return NewDoubleResult(window ? window->GetPlayTime() * 0.001 : 0.0);
}

CV_BUILTIN(WeekDay) {
  int year = args[0]->i, month = args[1]->i, day = args[2]->i;
  return NewIntResult(ScriptWeekDay(year, month, day));
}
