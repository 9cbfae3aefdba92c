// The RAM page.

#include "app/pages/uPageRAM.h"

#include <QLocale>
#include <cmath>

#include "app/uMain.h"
#include "app/uTranslate.h"
#include "engine/core/Zel_SystemInfo.h"

// Fills the RAM page and formats the module values it shows. BuildRAMPage reads firmware records
// through SMBIOS() and usage figures through Memory(), and lays out the installed memory, then the
// usage, then one group for each filled slot. The text functions for form factor, type and
// technology give a plain number for a code they do not know, so an unfamiliar module still yields
// a row. Inside a slot small lambdas leave out values that are blank or zero, which keeps
// unreported fields off the page.
QString FormFactorText(int ordinal)
{
    if (ordinal == smffDIMM)
        return "DIMM";
    if (ordinal == smffSODIMM)
        return "SODIMM";
    return QString::number(ordinal);
}

QString MemoryTypeShortText(int ordinal)
{
    switch (ordinal) {
    case smmdDDR3: return "DDR3";
    case smmdDDR4: return "DDR4";
    case smmdDDR5: return "DDR5";
    default: return QString::number(ordinal);
    }
}

QString MemoryTechnologyText(int value)
{
    return value == mtDRAM ? QString("DRAM") : QString::number(value);
}

// Pads with zeros but never cuts: HexText(0x2C, 4) gives "002C", while 0x7FFFFFFEFFFF asked for
// with 8 digits keeps all its 12.
QString HexText(uint64_t value, int digits)
{
    return QString("%1").arg(value, digits, 16, QChar('0')).toUpper();
}

QString VoltsText(uint16_t millivolts)
{
    // "0.###": at most three decimals, no trailing zeros, the user's separator.
    QString s = QString::number(millivolts / 1000.0, 'f', 3);
    // The three fixed decimals give the loop a point to stop at, so zeros of the whole number
    // survive: 1200 becomes "1.200" and then "1.2", while 10000 becomes "10.000", "10." and last
    // "10".
    while (s.endsWith('0'))
        s.chop(1);
    if (s.endsWith('.'))
        s.chop(1);
    // The separator is swapped last, because the trimming above looks for a point.
    return s.replace('.', QLocale().decimalPoint());
}

void TfrmMain::BuildRAMPage()
{
    const TTorvik_SMBIOS& s = SI->Machine().SMBIOS();
    const TTorvik_Memory& m = SI->Memory();

    AddGroup(TranslateQ("Memory slots"), true);
    {
        // Without the firmware's memory records the kernel's online memory
        // blocks tell the installed size; a size nobody knows is not 0 B.
        uint64_t installed = s.InstalledMemory();
        if (installed == 0)
            try {
                // Both a missing source and an empty answer lead to 0, and a source that throws
                // must not take the page down, so the handler sets 0 as well. The row then reads
                // Unknown.
                if (platform::MemorySource* source = SI->Host().memory.get())
                    installed = source->onlineMemoryBytes().value_or(0);
            } catch (...) {
                installed = 0;
            }
        // The cap keeps a size above INT64_MAX from turning negative in the cast to a signed
        // value.
        AddRow(TranslateQ("Installed memory"), installed ? FormatBytes(static_cast<int64_t>(std::min<uint64_t>(
                                                               installed, INT64_MAX)))
                                                         : TranslateQ("Unknown"));
    }
    AddRow(TranslateQ("Memory type"), QString::fromStdString(s.MemoryType()));
    AddRow(TranslateQ("Slots"), s.MemoryDeviceCount() > 0 ? QString::number(s.MemoryDeviceCount())
                                                           : TranslateQ("Unknown"));

    AddGroup(TranslateQ("Physical Memory"), true);
    AddRow(TranslateQ("Memory usage"), FormatPercent(m.MemoryLoad()));
    AddRow(TranslateQ("Total physical"), FormatGB(m.PhysicalTotal()));
    AddRow(TranslateQ("Available physical"), FormatGB(m.PhysicalFree()));
    AddRow(TranslateQ("Total virtual"), FormatGB(m.PageFileTotal()));
    AddRow(TranslateQ("Available virtual"), FormatGB(m.PageFileFree()));

    AddGroup(TranslateQ("Memory (advanced)"), true);
    AddRow(TranslateQ("Commit charge (current)"), FormatGB(m.CurrentCommitCharge()));
    AddRow(TranslateQ("Commit charge (limit)"), FormatGB(m.LimitCommitCharge()));
    AddRow(TranslateQ("System cache"), FormatGB(m.SystemCache()));
    AddRow(TranslateQ("Paged pool"), FormatGB(m.PagedPool()));
    AddRow(TranslateQ("Nonpaged pool"), FormatGB(m.NonPagedPool()));
    AddRow(TranslateQ("Page size"), QString::number(m.PageSize()) + TranslateQ(" bytes"));
    AddRow(TranslateQ("Allocation granularity"), QString::number(m.AllocGranularity()) + TranslateQ(" bytes"));
    AddRow(TranslateQ("Min app address"), HexText(m.MinAppAddress(), 8));
    AddRow(TranslateQ("Max app address"), HexText(m.MaxAppAddress(), 8));

    AddGroup(TranslateQ("SPD"), true);
    // Taken right after the SPD heading opens. A module group opened in the loop changes what
    // CurrentTexts returns, so the same pointer at the end means that no slot was shown.
    const TGroupTexts* spd = CurrentTexts();
    for (int i = 0; i < s.MemoryDeviceCount(); ++i) {
        const TSMBIOS_MemoryDevice d = s.MemoryDevice(i);
        if (d.Size == 0)
            continue;  // empty sockets get no group
        const auto t = [](const std::string& v) { return QString::fromStdString(v).trimmed(); };
        QString title = t(d.DeviceLocator);
        if (title.isEmpty())
            title = t(d.BankLocator);
        // The number is the slot's place in the firmware list and counts empty sockets too: with
        // the first socket empty, an unnamed module in the second is titled with 2.
        if (title.isEmpty())
            title = TranslateQ("Slot ") + QString::number(i + 1);
        AddGroup(title, false);
        AddRow(TranslateQ("Size"), FormatBytes(static_cast<int64_t>(d.SizeB)));

        // Trims before testing, so a field that holds only blanks gets no row. Serial and asset
        // tag pass pkSerial to AddRow; the other texts keep the default pkNone.
        const auto text = [&](const QString& caption, const std::string& value,
                              platform::TPersonalKind kind = platform::pkNone) {
            if (!t(value).isEmpty())
                AddRow(caption, t(value), kind);
        };
        text(TranslateQ("Manufacturer"), d.Manufacturer);
        text(TranslateQ("Part number"), d.PartNumber);
        text(TranslateQ("Serial"), d.SerialNumber, platform::pkSerial);
        text(TranslateQ("Asset tag"), d.AssetTag, platform::pkSerial);
        text(TranslateQ("Device locator"), d.DeviceLocator);
        text(TranslateQ("Bank locator"), d.BankLocator);

        // A module with error correction commonly reports 72 bits in total and 64 for data, so
        // both widths are shown; a width of 0 is left out.
        if (d.TotalWidth != 0)
            AddRow(TranslateQ("Total width"), QString::number(d.TotalWidth) + TranslateQ(" bits"));
        if (d.DataWidth != 0)
            AddRow(TranslateQ("Data width"), QString::number(d.DataWidth) + TranslateQ(" bits"));

        // These three rows appear for each module shown, as an unknown code still has its number
        // to print.
        AddRow(TranslateQ("Form factor"), FormFactorText(d.FormFactor));
        AddRow(TranslateQ("Type"), MemoryTypeShortText(d.Device));
        AddRow(TranslateQ("Memory technology"), MemoryTechnologyText(d.MemoryTechnology));

        const auto speed = [&](const QString& caption, uint32_t value) {
            if (value != 0)
                AddRow(caption, QString::number(value) + TranslateQ(" MHz"));
        };
        speed(TranslateQ("Speed"), d.Speed);
        speed(TranslateQ("Max speed"), d.MaxSpeed);
        speed(TranslateQ("Extended speed"), d.ExtendedSpeed);
        speed(TranslateQ("Configured speed"), d.ExtendedConfiguredMemorySpeed);

        const auto volts = [&](const QString& caption, uint16_t mv) {
            if (mv != 0)
                AddRow(caption, VoltsText(mv) + TranslateQ(" V"));
        };
        volts(TranslateQ("Minimum voltage"), d.MinimumVoltage);
        volts(TranslateQ("Maximum voltage"), d.MaximumVoltage);
        volts(TranslateQ("Configured voltage"), d.ConfiguredVoltage);

        text(TranslateQ("Firmware version"), d.FirmwareVersion);

        const auto id = [&](const QString& caption, uint16_t value) {
            if (value != 0)
                AddRow(caption, HexText(value, 4));
        };
        id(TranslateQ("Module mfg ID"), d.ModuleManufacturerID);
        id(TranslateQ("Module product ID"), d.ModuleProductID);
        id(TranslateQ("Controller mfg ID"), d.SubsystemControllerManufacturerID);
        id(TranslateQ("Controller product ID"), d.SubsystemControllerProductID);

        // The test is on the signed value: a negative size cast to uint64_t would come out as a
        // huge one.
        const auto size = [&](const QString& caption, int64_t bytes) {
            if (bytes > 0)
                AddRow(caption, FormatGB(static_cast<uint64_t>(bytes)));
        };
        size(TranslateQ("Non-volatile size"), d.NonVolatileSize);
        size(TranslateQ("Volatile size"), d.VolatileSize);
        size(TranslateQ("Cache size"), d.CacheSize);
        size(TranslateQ("Logical size"), d.LogicalSize);
    }
    // Module details come from the firmware's memory device records.
    if (CurrentTexts() == spd)
        AddStatusIfEmpty(TranslateQ("None found"));
}
