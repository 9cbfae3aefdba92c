#include "app/uDateTime.h"

#include <QLocale>
#include <QTimeZone>

#include "engine/os/Zel_OS.h"
#include "i18n/Translation.h"

QLocale DisplayLocale()
{
    const QLocale user;
    QString code = QString::fromStdString(CurrentLanguageCode()).toLower();
    // The program's codes that are not the standard ones.
    if (code == "cn")
        code = "zh";
    else if (code == "jp")
        code = "ja";
    else if (code == "kr")
        code = "ko";
    const QLocale::Language chosen = QLocale(code).language();
    // An unrecognised code yields the C locale and so ends up with the user's own.
    if (chosen == QLocale::C || chosen == QLocale::AnyLanguage || chosen == user.language() ||
        (chosen == QLocale::English && user.language() == QLocale::C))
        return user;
    const QLocale paired(chosen, user.territory());
    // QLocale substitutes another locale for a pair it does not know, hence the check. German for
    // a user in Austria gives de_AT.
    return paired.language() == chosen ? paired : QLocale(chosen);
}

QString FormatShortDateLongTime(const QDateTime& value)
{
    const QLocale locale = DisplayLocale();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // The zone is the format's letter t: "HH:mm:ss t" becomes "HH:mm:ss".
    timeFormat.remove('t');
    return locale.toString(value.date(), QLocale::ShortFormat) + " " + locale.toString(value.time(), timeFormat.trimmed());
}

QDateTime WallClock(const QDate& date, const QTime& time)
{
    // Fields as given, in no zone of this machine's: in its local time a
    // value in a daylight-saving gap (another machine's clock, a recording's
    // log) was invalid and shown blank, and each one cost a zone lookup
    // (8 us; 50 of them for a page's update history).
    return QDateTime(date, time, Qt::UTC);
}

QDateTime CivilDateTime(TDateTime value)
{
    int y, m, d, h, n, s;
    if (value == 0 || !DecodeDateTime(value, y, m, d, h, n, s))
        return {};
    return WallClock(QDate(y, m, d), QTime(h, n, s));
}

QDateTime MachineLocalTime(int64_t unixSeconds, bool recordedMachine, const TTorvik_TimeZone& zone)
{
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(unixSeconds, QTimeZone::utc());
    QDateTime local;
    if (!recordedMachine) {
        local = utc.toLocalTime();
    } else if (!zone.DataAvailable()) {
        local = utc;
    } else {
        const QTimeZone named(QByteArray::fromStdString(zone.ZoneId()));
        local = named.isValid() ? utc.toTimeZone(named) : utc.toOffsetFromUtc(-zone.Bias() * 60);
    }
    // Shown as a wall-clock time, whatever zone it came from.
    return WallClock(local.date(), local.time());
}
