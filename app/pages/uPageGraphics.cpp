// The Graphics page: adapters, monitors and the GPU sensors.

#include <QLocale>

#include "app/uMain.h"
#include "app/uTranslate.h"
#include "engine/core/Zel_SystemInfo.h"
#include "engine/monitor/Zel_PerfMon.h"

namespace {

// Fills a page of groups and rows from the display and monitor components, then keeps the GPU load
// figures on it current. BuildGraphicsPage walks the adapters, then the monitors, and ends with
// the sensors; small helpers turn missing values into empty strings so that their rows can be left
// out. With GPU monitoring active it also records each adapter's LUID and the label of its
// utilization row in FGPUWatch. PerfMonInterval reads that list to write new percentages into the
// same labels, so it has nothing to update until the page has been built.
QString Hex4(uint32_t n) { return QString("%1").arg(n & 0xFFFF, 4, 16, QChar('0')).toUpper(); }

// A zero or negative side gives an empty string, which lets the resolution code below try one
// source after another.
QString WH(int w, int h) { return w > 0 && h > 0 ? QString("%1 x %2").arg(w).arg(h) : QString(); }

// Trimming makes a text of blanks count as empty in the isEmpty() tests that decide whether a row
// is added.
QString Q(const std::string& s) { return QString::fromStdString(s).trimmed(); }

}  // namespace

void TfrmMain::BuildGraphicsPage()
{
    const TTorvik_Display& D = SI->Display();
    AddGroup(TranslateQ("Graphics Card"), true);
    if (D.AdapterCount() == 0)
        AddRow(TranslateQ("Status"), TranslateQ("No display adapters detected"));
    for (int i = 0; i < D.AdapterCount(); ++i) {
        const TDisplayAdapter a = D.GetAdapter(i);
        AddGroup(Q(a.Name), false);
        if (!Q(a.Manufacturer).isEmpty())
            AddRow(TranslateQ("Manufacturer"), Q(a.Manufacturer));
        // Shifting by 20 bits turns bytes into whole MB: 8589934592 gives 8192. The shared flag is
        // looked at only when the size is 0.
        if (a.Memory != 0)
            AddRow(TranslateQ("Memory"), QString::number(a.Memory >> 20) + TranslateQ(" MB"));
        else if (a.SharedMemory)
            AddRow(TranslateQ("Memory"), TranslateQ("Shared with system memory"));
        if (a.VendorID != 0 || a.DeviceID != 0)
            AddRow(TranslateQ("Device ID"), Hex4(a.VendorID) + "-" + Hex4(a.DeviceID));
        if (a.SubSysID != 0)
            AddRow(TranslateQ("SubVendor"), Hex4(a.SubSysID));
        // Revision 0 is shown too, as "00"; the mask keeps the text at two digits.
        const uint32_t rev = a.Revision & 0xFF;
        // The revision byte as lspci and the kernel print it: two digits ("0C").
        AddRow(TranslateQ("Revision"), QString::number(rev, 16).toUpper().rightJustified(2, '0'));
        if (!Q(a.DriverVersion).isEmpty())
            AddRow(TranslateQ("Driver version"), Q(a.DriverVersion));
        if (!Q(a.Location).isEmpty())
            AddRow(TranslateQ("Location"), Q(a.Location));
        // The graphics API level of the adapter: its Vulkan device here.
        if (a.DXVersion != 0)
            AddRow("DirectX", "DX " + QString::number(a.DXVersion));
        else if (!a.VulkanVersion.empty())
            AddRow(TranslateQ("Graphics API"), "Vulkan " + Q(a.VulkanVersion));
        if (FGPUMonitoringActive) {
            // The list holds one entry per adapter, at the adapter's own index, so it must have
            // its full size before the first entry is written.
            if (FGPUWatch.size() != static_cast<std::size_t>(D.AdapterCount()))
                FGPUWatch.resize(static_cast<std::size_t>(D.AdapterCount()));
            FGPUWatch[std::size_t(i)].Luid = a.LUID.Value();
            FGPUWatch[std::size_t(i)].ValueLabel = AddWrappedRow(TranslateQ("Utilization"), QString());
        }
    }

    const TTorvik_Monitor& M = SI->Monitor();
    AddGroup(TranslateQ("Monitors"), true);
    if (M.Count() == 0)
        AddRow(TranslateQ("Status"), TranslateQ("No monitors detected"));
    for (int i = 0; i < M.Count(); ++i) {
        const TMonitorRecord m = M.GetMonitor(i);
        QString title = Q(m.EDIDRecord.Name);
        if (title.isEmpty())
            title = Q(m.Model);
        if (title.isEmpty())
            title = Q(m.DeviceDescription);
        AddGroup(title, false);
        AddRow(TranslateQ("Description"), Q(m.DeviceDescription));
        // The reported resolution comes first, then the pixel size, then the bounds; the row is
        // dropped when none of them has two positive sides.
        QString r = WH(m.HorzRes, m.VertRes);
        if (r.isEmpty())
            r = WH(m.PixelWidth, m.PixelHeight);
        if (r.isEmpty())
            r = WH(m.Bounds.Width(), m.Bounds.Height());
        if (!r.isEmpty())
            AddRow(TranslateQ("Current resolution"), r);
        const QString work = WH(m.WorkArea.Width(), m.WorkArea.Height());
        if (!work.isEmpty())
            AddRow(TranslateQ("Work resolution"), work);
        if (m.VerticalRefreshRate > 0)
            AddRow(TranslateQ("Monitor frequency"), QString::number(m.VerticalRefreshRate) + TranslateQ(" Hz"));
        if (m.ColorDepth > 0)
            AddRow(TranslateQ("Monitor BPP"), QString::number(m.ColorDepth) + TranslateQ(" bits per pixel"));
        if (m.HorzRes >= 1)
            AddRow(TranslateQ("Monitor width"), QString::number(m.HorzRes));
        else if (m.Bounds.Width() > 0)
            AddRow(TranslateQ("Monitor width"), QString::number(m.Bounds.Width()));
        if (m.VertRes >= 1)
            AddRow(TranslateQ("Monitor height"), QString::number(m.VertRes));
        else if (m.Bounds.Height() > 0)
            AddRow(TranslateQ("Monitor height"), QString::number(m.Bounds.Height()));
        if (m.HorzSize > 0)
            AddRow(TranslateQ("Physical width (mm)"), QString::number(m.HorzSize));
        if (m.VertSize > 0)
            AddRow(TranslateQ("Physical height (mm)"), QString::number(m.VertSize));
        if (m.DPI > 0)
            AddRow("DPI", QString::number(m.DPI));
        AddRow(TranslateQ("State"), m.Primary ? TranslateQ("Enabled, Primary") : TranslateQ("Enabled"));
        if (!Q(m.DeviceID).isEmpty())
            AddRow(TranslateQ("Device"), Q(m.DeviceID));
    }

    AddSensorGroup(&D, TranslateQ("GPU Sensors"),
                   {"Temp", "Temperature", "Clock", "Usage", "Fan", "Volt", "Voltage", "Power", "Frequency", "Perf",
                    "Performance", "Level"});
}

void TfrmMain::PerfMonInterval()
{
    auto* P = static_cast<TPerfMonThread*>(FPM);
    // The null test on P has to stand before P->Suspended().
    if (FClosing || FDestroying || !P || P->Suspended() || !FGPUMonitoringActive || FGPUWatch.empty())
        return;
    P->GPUUtilization();
    for (const TGPUWatch& w : FGPUWatch) {
        if (!w.ValueLabel)
            continue;
        // The stored 64-bit value is split back into its halves: 0x0000000100000002 gives HighPart
        // 1 and LowPart 2.
        TLUID luid;
        luid.LowPart = uint32_t(w.Luid);
        luid.HighPart = int32_t(uint32_t(w.Luid >> 32));
        // No decimals are kept, so 42.4 is shown as "42 %".
        w.ValueLabel->setText(QLocale().toString(P->GetGPU(luid).Utilization, 'f', 0) + " %");
    }
}
