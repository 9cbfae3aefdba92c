/*
 * Turns raw numbers and device names into short display texts, and holds the integer rounding
 * behind TfrmMain::Scale. FormatGB and FormatPercent append a unit to FormatFloat2's result, so
 * its trimming and decimal separator apply to them too. FormatBytes rounds to whole units by
 * itself, and none of the functions keeps state between calls.
 */
#include "app/uFormat.h"

#include <QLocale>
#include <cmath>
#include <cstdlib>

#include "app/uTranslate.h"

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long p = static_cast<long long>(a) * b;
    const bool negative = (p < 0) != (c < 0);
    const long long ap = std::llabs(p), ac = std::llabs(static_cast<long long>(c));
    // Half the divisor is added to magnitudes, the sign comes back last: -1 x 1 / 2 gives (1 + 1)
    // / 2 = 1, returned as -1.
    const long long q = (ap + ac / 2) / ac;
    return static_cast<int>(negative ? -q : q);
}

QString FormatFloat2(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    QString s = QString::number(value, 'f', 2);
    if (s.contains('.')) {
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith('.'))
            s.chop(1);
    }
    // -0.001 is written "-0.00", which the trimming leaves as "-0".
    if (s == "-0")
        s = "0";
    // Must come last: the trimming looks for the '.' that QString::number writes in every locale.
    return s.replace('.', QLocale().decimalPoint());
}

QString FormatGB(uint64_t bytes)
{
    return FormatFloat2(static_cast<double>(bytes) / 1073741824.0) + TranslateQ(" GB");
}

QString FormatPercent(double value) { return FormatFloat2(value) + " %"; }

QString GetDiskKind(const QString& model)
{
    const QString m = model.toUpper();
    if (m.contains("SSD") || m.contains("NVME") || m.contains("NVM"))
        return "SSD";
    return "HDD";
}

QString GetDiskKind(const QString& model, std::optional<bool> solidState)
{
    if (solidState)
        return *solidState ? "SSD" : "HDD";
    return GetDiskKind(model);
}

QString FormatBytes(int64_t bytes)
{
    // Halves go to the even neighbour (nearbyint in the default rounding mode).
    auto rounded = [bytes](double unit) {
        return static_cast<long long>(std::nearbyint(static_cast<double>(bytes) / unit));
    };
    if (bytes == 0)
        return "0 B";
    if (bytes >= 1073741824LL)
        return QString("%1 GB").arg(rounded(1073741824.0));
    if (bytes >= 1048576LL)
        return QString("%1 MB").arg(rounded(1048576.0));
    if (bytes > 1024)
        return QString("%1 KB").arg(rounded(1024.0));
    return QString("%1 B").arg(bytes);
}

QString CleanAudioDeviceName(const QString& name)
{
    QString result = name.trimmed();
    if (result.isEmpty())
        return result;
    if (result.startsWith("Speaker")) {
        // First opening to last closing bracket, so nested ones survive: "Speakers (USB(R) Audio)"
        // gives "USB(R) Audio".
        const int open = result.indexOf('(');
        const int close = result.lastIndexOf(')');
        if (open >= 0 && close >= 0 && open < close) {
            const QString inner = result.mid(open + 1, close - open - 1).trimmed();
            if (!inner.isEmpty())
                result = inner;
        }
    }
    // Cut after unwrapping; done earlier, "Speakers (Dock v2)" would lose its closing bracket and
    // stay wrapped.
    const int v = result.indexOf(" v");
    if (v >= 0)
        result = result.left(v).trimmed();
    if (result.contains("Realtek"))
        result = "Realtek High Definition Audio";
    return result;
}
