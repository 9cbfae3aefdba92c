#pragma once
// Date-times on the pages: the locale's short date and long time, and the
// conversion of the engine's values.

#include <QDateTime>
#include <QString>
#include <cstdint>

#include "engine/core/DateTime.h"

class TTorvik_TimeZone;

#include <QLocale>

// The locale dates are shown in: the user's locale when it speaks the
// program's chosen language, else that language (in the user's country where
// the pair exists), so that a German page never shows English month names.
QLocale DisplayLocale();
// The display locale's short date and long time format, without the zone name.
QString FormatShortDateLongTime(const QDateTime& value);
// A wall-clock date and time to show: its fields as given, never moved or
// made invalid by this machine's zone.
QDateTime WallClock(const QDate& date, const QTime& time);
// An engine date-time (civil, no zone) as it stands; invalid for 0.
QDateTime CivilDateTime(TDateTime value);
// A UTC instant on the clock of the machine shown: the live machine's local
// time, or for a recorded machine the recorded zone (its database name when
// this system knows it, else its standard offset).
QDateTime MachineLocalTime(int64_t unixSeconds, bool recordedMachine, const TTorvik_TimeZone& zone);
