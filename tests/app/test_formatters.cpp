/*
 * Checks the texts shown for sizes, percentages, dates, disk kinds and audio devices, and the
 * integer scaling of MulDiv. Tables pair an input with the exact result expected, and a failing
 * row names itself in the message. The default QLocale, the chosen language and TZ belong to the
 * whole process, so the tests that change them put them back at their end for whatever runs next.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>
#include <ctime>

#include "AppTestSupport.h"
#include "app/uDateTime.h"
#include "app/uFormat.h"
#include "engine/core/DateTime.h"
#include "engine/os/Zel_OS.h"
#include "i18n/Translation.h"

TEST(MulDiv, RoundsHalvesAwayFromZero)
{
    // 1*144/96 is 1.5 and gives 2, -1*144/96 is -1.5 and gives -2, while 5*120/96 is 6.25 and
    // gives 6. A zero divisor yields -1 instead of a division error.
    const struct {
        int a, b, c, expected;
    } rows[] = {{10, 144, 96, 15}, {6, 144, 96, 9}, {220, 144, 96, 330}, {1, 144, 96, 2}, {3, 120, 96, 4},
                {5, 120, 96, 6},   {-1, 144, 96, -2}, {7, 96, 96, 7},    {1, 1, 0, -1},   {22, 192, 96, 44}};
    for (const auto& r : rows)
        EXPECT_EQ(MulDiv(r.a, r.b, r.c), r.expected) << r.a << "*" << r.b << "/" << r.c;
}

TEST(Formatters, GigabytesAndPercent)
{
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(FormatGB(0), "0 GB");
    EXPECT_EQ(FormatGB(1610612736ull), "1.5 GB");
    // The largest 64-bit count lies one byte below 17179869184 GB, so it must round up without
    // overflowing.
    EXPECT_EQ(FormatGB(18446744073709551615ull), "17179869184 GB");
    EXPECT_EQ(FormatGB(1073741824ull * 3 + 10737418), "3.01 GB");
    EXPECT_EQ(FormatPercent(12.3456), "12.35 %");
    EXPECT_EQ(FormatPercent(100), "100 %");
    EXPECT_EQ(FormatPercent(0.5), "0.5 %");
    // The user's decimal separator.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatGB(1610612736ull), "1,5 GB");
    EXPECT_EQ(FormatPercent(12.3456), "12,35 %");
    QLocale::setDefault(QLocale::c());
}

// Dates follow the program's language; the user's own locale where it speaks
// that language.
TEST(Formatters, DatesFollowTheChosenLanguage)
{
    const QDateTime when(QDate(2023, 11, 14), QTime(23, 13, 20));
    const struct {
        QLocale user;
        const char* language;
        const char* text;
    } rows[] = {
        {QLocale::c(), "en", "14 Nov 2023 23:13:20"},
        {QLocale::c(), "de", "14.11.23 23:13:20"},
        {QLocale::c(), "fr", "14/11/2023 23:13:20"},
        {QLocale(QLocale::German, QLocale::Austria), "de", "14.11.23 23:13:20"},
        {QLocale(QLocale::German, QLocale::Germany), "en", "14/11/2023 23:13:20"},
    };
    LoadShippedTranslations();
    for (const auto& r : rows) {
        QLocale::setDefault(r.user);
        // The language is chosen after the user's locale is set. In the last row a German locale
        // meets English, and the German form 14.11.23 must not appear.
        ASSERT_TRUE(SelectLanguageCode(r.language));
        EXPECT_EQ(FormatShortDateLongTime(when).toStdString(), r.text) << r.user.name().toStdString() << " " << r.language;
    }
    QLocale::setDefault(QLocale::c());
    LoadShippedTranslations();
}

// 02:30 on 31 March 2024 never happened in Berlin; on another machine's
// clock (a recording, its update log) it did, and is shown as it stands.
TEST(Formatters, WallClockTimesInThisMachinesDaylightSavingGapStand)
{
    // A null value means TZ was unset, which differs from set but empty; the restore below relies
    // on that difference.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const QLocale locale;
    QLocale::setDefault(QLocale::c());
    const QDateTime civil = CivilDateTime(EncodeDateTime(2024, 3, 31, 2, 30, 0));
    TTorvik_TimeZone unknown(nullptr);  // a recording without zone data: shown in UTC
    // The wall-clock time is counted as if it were UTC, and a zone without data reads it back as
    // UTC, so 02:30 must return unchanged. A detour through Berlin's local time would meet the
    // hour skipped between 02:00 and 03:00.
    const QDateTime recorded =
        MachineLocalTime(QDateTime(QDate(2024, 3, 31), QTime(2, 30), QTimeZone::utc()).toSecsSinceEpoch(), true,
                         unknown);
    for (const QDateTime& when : {civil, recorded}) {
        EXPECT_TRUE(when.isValid());
        EXPECT_EQ(when.date(), QDate(2024, 3, 31));
        EXPECT_EQ(when.time(), QTime(2, 30));
        EXPECT_TRUE(FormatShortDateLongTime(when).contains("2:30:00")) << FormatShortDateLongTime(when).toStdString();
    }
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
    QLocale::setDefault(locale);
}

TEST(Formatters, BytesRoundHalvesToEven)
{
    // 1.5 KB gives 2, 2.5 KB also 2, and 3.5 KB gives 4. Exactly 1024 bytes still count as bytes,
    // yet 1048576 is already 1 MB; one byte less rounds to 1024 KB. A negative count stays in
    // bytes.
    const struct {
        int64_t bytes;
        const char* text;
    } rows[] = {{0, "0 B"},          {1, "1 B"},           {1024, "1024 B"},       {1025, "1 KB"},
                {1536, "2 KB"},      {2560, "2 KB"},       {3584, "4 KB"},         {1048575, "1024 KB"},
                {1048576, "1 MB"},   {2684354560, "2 GB"}, {3758096384, "4 GB"},   {17179869184, "16 GB"},
                {-5, "-5 B"}};
    for (const auto& r : rows)
        EXPECT_EQ(FormatBytes(r.bytes), r.text) << r.bytes;
}

TEST(Formatters, DiskKind)
{
    EXPECT_EQ(GetDiskKind("Samsung SSD 970 EVO"), "SSD");
    EXPECT_EQ(GetDiskKind("kingston ssdnow"), "SSD");
    // No "SSD" occurs in this name, so the lower-case "nvme" alone must decide.
    EXPECT_EQ(GetDiskKind("WDC WDS500G2B0C-00PXH0 nvme"), "SSD");
    EXPECT_EQ(GetDiskKind("INTEL SSDPEKNW010T8 NvM"), "SSD");
    EXPECT_EQ(GetDiskKind("ST2000DM008-2FR102"), "HDD");
    EXPECT_EQ(GetDiskKind(""), "HDD");
}

TEST(Formatters, AudioDeviceNames)
{
    // Text in brackets replaces the name before it, unless the brackets are empty or reversed. A
    // version at the end is dropped, and "Realtek", in this case only, turns the whole name into
    // one fixed text.
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"Speakers (Realtek(R) Audio)", "Realtek High Definition Audio"},
        {"Speakers", "Speakers"},
        {"  Speaker (USB Audio Device)  ", "USB Audio Device"},
        {"Speakers ()", "Speakers ()"},
        {"Speakers )odd(", "Speakers )odd("},
        {"USB Audio v2.1", "USB Audio"},
        {"Speakers (HD Audio v3)", "HD Audio"},
        {"Headphones (Realtek USB)", "Realtek High Definition Audio"},
        {"realtek lower case", "realtek lower case"},
        {"   ", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CleanAudioDeviceName(r.in), r.out) << r.in;
}
