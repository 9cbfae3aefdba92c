/*
 * Converts between calendar fields, Unix seconds and day-count date-times. Encoding and decoding
 * both pass through a count of days from 1970-01-01, shifted by kUnixEpochDays. The functions
 * share no state.
 */
#include "engine/core/DateTime.h"

#include <cmath>

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years run from March here, so the leap day comes last and month lengths follow one formula:
    // 29 February is day 337 + 28 = 365 of its year.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

constexpr int64_t kUnixEpochDays = 25569;  // 1970-01-01 counted from 1899-12-30

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return 0;
    const int last = kDays[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0);
    if (day > last)
        return 0;
    // Noon on 2000-01-01 gives 10957 + 25569 = 36526 days plus 43200 / 86400, that is 36526.5.
    const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kUnixEpochDays;
    return static_cast<double>(days) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

bool DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second)
{
    // NaN and infinities must go before llround, whose result for them is unspecified.
    if (!std::isfinite(value) || value < -693593 || value > 2958466)
        return false;
    // Whole seconds, rounded, so that 0.9999999 of a second is the next one.
    const int64_t total = static_cast<int64_t>(std::llround(value * 86400.0));
    int64_t days = total / 86400;
    int64_t secs = total % 86400;
    // Division truncates toward zero, so times before the epoch need a borrowed day: -0.25 gives
    // days 0 and secs -21600, which become day -1 at 18:00.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    int64_t y;
    unsigned m, d;
    CivilFromDays(days - kUnixEpochDays, y, m, d);
    year = static_cast<int>(y);
    month = static_cast<int>(m);
    day = static_cast<int>(d);
    hour = static_cast<int>(secs / 3600);
    minute = static_cast<int>(secs / 60 % 60);
    second = static_cast<int>(secs % 60);
    // The upper bound and rounding can both reach year 10000, so the year is tested again; the
    // output fields are already written when this returns false.
    return year >= 1 && year <= 9999;
}

TDateTime UnixToDateTime(int64_t seconds)
{
    return static_cast<double>(kUnixEpochDays) + static_cast<double>(seconds) / 86400.0;
}
