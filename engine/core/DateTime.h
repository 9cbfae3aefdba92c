#pragma once
// Date-times as the engine keeps them: days since 1899-12-30 00:00 with the
// time of day as the fraction, in the civil time they were given in (no
// zone), as Delphi's TDateTime does. 0 stands for "none".

#include <cstdint>

using TDateTime = double;

// 0 when a field is out of range.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second);
// Fields of a date-time; false for values before year 1 or after 9999.
bool DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second);
// Seconds since 1970-01-01 00:00 as a date-time of the same clock.
TDateTime UnixToDateTime(int64_t seconds);
