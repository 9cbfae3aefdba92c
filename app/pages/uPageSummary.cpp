// The Summary page.

#include "app/pages/uPageSummary.h"

#include <algorithm>

#include "app/uMain.h"
#include "app/uTranslate.h"
#include "engine/core/TextUtils.h"
#include "engine/audio/Zel_Media.h"
#include "engine/core/Zel_SystemInfo.h"
#include "engine/display/Zel_Display.h"
#include "engine/display/Zel_Monitor.h"
#include "engine/firmware/Zel_Memory.h"
#include "engine/network/Zel_Network.h"
#include "engine/storage/Zel_Storage.h"

namespace {

// Builds the Summary page, a short digest of the machine with one group per subject.
// BuildSummaryPage collects values from the parts of SI and passes them as plain data to functions
// that compose one line each for memory, display, disk and audio. Those functions do not touch the
// form or SI, so they can be run on made-up values. Missing data is dealt with step by step: a
// fallback source first, then a shorter text, an "Unknown" or status row, or no row at all.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// A row a machine cannot fill says so rather than standing empty.
QString OrUnknown(const QString& s) { return s.trimmed().isEmpty() ? TranslateQ("Unknown") : s; }

}  // namespace

QString MemorySummary(uint64_t installedBytes, const std::string& memoryType,
                      const std::vector<TSMBIOS_MemoryDevice>& devices)
{
    // The text grows from left to right and leaves out what is missing. With type "DDR4" and
    // modules at 2666 and 3200, the size is followed by " DDR4 @ 3200 MHz"; with neither known,
    // only the size remains.
    QString text = FormatBytes(static_cast<int64_t>(installedBytes));
    const std::string type = Trim(memoryType);
    if (!type.empty())
        text += " " + Q(type);
    uint32_t fastest = 0;
    // Empty sockets are passed in too, so they are skipped by their size. The highest rated speed
    // among the fitted modules is shown, not the one they are configured to run at.
    for (const TSMBIOS_MemoryDevice& d : devices)
        if (d.Size != 0)
            fastest = std::max<uint32_t>(fastest, d.Speed);
    if (fastest > 0)
        text += " @ " + QString::number(fastest) + TranslateQ(" MHz");
    return text;
}

QString DisplaySummary(int adapterCount, const std::string& adapter0Name, const TSummaryMonitor* monitor0)
{
    // The adapter name is ignored when the count is 0, so the caller may pass an empty string in
    // that case.
    const QString adapter = adapterCount > 0 ? Q(Trim(adapter0Name)) : QString();
    QString monitor;
    if (monitor0) {
        // The name from the screen's own EDID data is preferred; the system's device description
        // serves when that is blank.
        QString name = Q(Trim(monitor0->EDIDName));
        if (name.isEmpty())
            name = Q(Trim(monitor0->DeviceDescription));
        // A screen whose bounds are not known has no resolution to show.
        const int width = monitor0->Right - monitor0->Left, height = monitor0->Bottom - monitor0->Top;
        // The size is the difference of the edges, so the screen's place on the desktop does not
        // matter: left 1920 and right 3840 give 1920, as do -1920 and 0.
        const QString resolution = width > 0 && height > 0 ? QString("%1 x %2").arg(width).arg(height) : QString();
        // The resolution is shown only behind a name. A screen without a name gives empty text
        // even when its bounds are known.
        monitor = !name.isEmpty() && !resolution.isEmpty() ? name + " (" + resolution + ")" : name;
    }
    if (adapter.isEmpty())
        return monitor;
    // The monitor stands on the first line and the adapter on the second. When both are empty the
    // result is empty, and the page shows a status row instead.
    return monitor.isEmpty() ? adapter : monitor + "\r\n" + adapter;
}

QString FormatDiskSummary(const QString& model, uint64_t sizeBytes)
{
    const QString kind = GetDiskKind(model);
    // A size of 0 means unknown and is left out. The single arg call fills all places at once, so
    // a model name containing "%1" is not replaced again.
    if (sizeBytes != 0)
        return QString("%1 %2 (%3)").arg(FormatGB(sizeBytes), model, kind);
    return QString("%1 (%2)").arg(model, kind);
}

QString AudioSummary(const std::vector<std::string>& waveOut, const std::string& soundCardName)
{
    // The first pass looks for a Realtek device anywhere in the list, so it wins over an earlier
    // entry. It needs its own loop, since the second one stops at the first usable name.
    for (const std::string& entry : waveOut) {
        const QString name = CleanAudioDeviceName(Q(Trim(entry)));
        if (!name.isEmpty() && name.contains("Realtek", Qt::CaseSensitive))
            return name;
    }
    // Names are tested after cleaning, because an entry with text can turn out empty once
    // CleanAudioDeviceName has run.
    for (const std::string& entry : waveOut) {
        const QString name = CleanAudioDeviceName(Q(Trim(entry)));
        if (!name.isEmpty())
            return name;
    }
    // The sound card name is the last resort, used when no output device gave a name.
    if (!Trim(soundCardName).empty()) {
        const QString name = CleanAudioDeviceName(Q(Trim(soundCardName)));
        if (!name.isEmpty())
            return name;
    }
    return TranslateQ("Unknown");
}

void TfrmMain::BuildSummaryPage()
{
    AddGroup(TranslateQ("Operating System"), true);
    AddRow(TranslateQ("Name"), Q(Trim(SI->OS().TrueWindowsName())));

    const TTorvik_CPU& cpu = SI->CPU();
    AddGroup(TranslateQ("CPU"), true);
    AddRow(TranslateQ("Processor"), OrUnknown(Q(Trim(cpu.CPUName()))));
    // Frequency and the two counts get a row only when they are not 0, while the processor row is
    // always there and says "Unknown" when blank.
    if (cpu.Frequency() != 0)
        AddRow(TranslateQ("Frequency"), QString::number(cpu.Frequency()) + TranslateQ(" MHz"));
    if (cpu.CoreCount() != 0)
        AddRow(TranslateQ("Cores"), QString::number(cpu.CoreCount()));
    if (cpu.ThreadCount() != 0)
        AddRow(TranslateQ("Threads"), QString::number(cpu.ThreadCount()));

    const TTorvik_SMBIOS& smbios = SI->Machine().SMBIOS();
    std::vector<TSMBIOS_MemoryDevice> modules;
    // Copies the records into a plain list, which lets MemorySummary work without the firmware
    // object.
    for (int i = 0; i < smbios.MemoryDeviceCount(); ++i)
        modules.push_back(smbios.MemoryDevice(i));
    // Without a firmware table (virtual machines, containers) no module is
    // listed; the memory the system counts is then the truer figure than 0 B.
    const uint64_t installed = smbios.InstalledMemory() != 0 ? smbios.InstalledMemory() : SI->Memory().PhysicalTotal();
    AddGroup(TranslateQ("RAM"), true);
    // Nothing counted at all (a recording without either) is unknown, not none.
    AddRow(TranslateQ("Memory"),
           installed != 0 ? MemorySummary(installed, smbios.MemoryType(), modules) : TranslateQ("Unknown"));

    const TTorvik_Machine& machine = SI->Machine();
    AddGroup(TranslateQ("Motherboard"), true);
    // Virtual machines without firmware tables name neither.
    AddRow(TranslateQ("Mainboard"), OrUnknown(Q(machine.GetMainboardName())));
    const QString bios = Q(machine.GetBIOSName());
    // The UEFI mark is added only behind a known name, so an unknown BIOS reads "Unknown" and
    // nothing more.
    AddRow("BIOS", bios.isEmpty() ? TranslateQ("Unknown") : bios + (machine.BIOS().UEFI() ? " (UEFI)" : ""));

    const TTorvik_Display& adapters = SI->Display();
    const TTorvik_Monitor& monitors = SI->Monitor();
    // Declared at this level because DisplaySummary gets a pointer to it. It is filled only when a
    // monitor exists; otherwise a null pointer is passed and its contents are not read.
    TSummaryMonitor monitor0;
    if (monitors.Count() > 0) {
        const TMonitorRecord m = monitors.Monitors(0);
        // The values are assigned by position, so their order must match the members of
        // TSummaryMonitor: left and top come before right and bottom.
        monitor0 = {m.EDIDRecord.Name, m.DeviceDescription, m.Bounds.Left, m.Bounds.Top, m.Bounds.Right,
                    m.Bounds.Bottom};
    }
    AddGroup(TranslateQ("Graphics"), true);
    // The count is checked before the first adapter is read, so an empty list is not indexed.
    const QString display = DisplaySummary(adapters.AdapterCount(),
                                           adapters.AdapterCount() > 0 ? adapters.Adapter(0).Name : std::string(),
                                           monitors.Count() > 0 ? &monitor0 : nullptr);
    if (!display.isEmpty())
        AddRow(TranslateQ("Display"), display);
    else
        AddRow(TranslateQ("Status"), TranslateQ("No display adapters detected"));

    const TTorvik_Storage& storage = SI->Storage();
    AddGroup(TranslateQ("Storage"), true);
    if (storage.PhysicalCount() < 1) {
        AddRow(TranslateQ("Status"), TranslateQ("No disks detected"));
    } else {
        // Only the first physical drive is summarised; index 0 carries the caption "Disk 1".
        const TDeviceInfo disk0 = storage.GetPhysInfo(0);
        AddRow(TranslateQ("Disk 1"), FormatDiskSummary(Q(disk0.Model), disk0.Size));
    }

    AddGroup(TranslateQ("Audio"), true);
    AddRow(TranslateQ("Device"), AudioSummary(SI->Media().WAVEOut(), SI->Media().SoundCardName()));

    // The adapter the machine reaches the outside through, as the Network
    // page shows it; the list's first otherwise. Linux lists interfaces by
    // index, where a virtual one (ifb0, docker0) can come first.
    const TTorvik_TCPIP& tcpip = SI->Network().TCPIP();
    AddGroup(TranslateQ("Network"), true);
    if (tcpip.AdapterCount() != 0) {
        // A negative result means the best interface is not in the list, and entry 0 is used then.
        // That entry exists because the count was checked above.
        const int best = tcpip.FindAdapter(tcpip.BestInterfaceIdx());
        AddRow(TranslateQ("Adapter"), Q(tcpip.GetAdapter(best >= 0 ? best : 0).Name));
    } else {
        AddRow(TranslateQ("Status"), TranslateQ("No adapters detected"));
    }
}
