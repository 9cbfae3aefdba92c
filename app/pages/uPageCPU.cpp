// The CPU page and the system monitor's live handler.

#include "app/pages/uPageCPU.h"

#include <QLocale>
#include <fmt/printf.h>

#include <algorithm>

#include "app/uMain.h"
#include "app/uSynchronizer.h"
#include "app/uTranslate.h"
#include "engine/core/Zel_SystemInfo.h"
#include "engine/cpu/Zel_CPU.h"
#include "engine/monitor/Zel_PerfMon.h"
#include "engine/monitor/Zel_SysProcMon.h"

namespace {

// Builds the CPU page from the processor data in SI and keeps its live rows current from a monitor
// thread. BuildCPUPage writes the fixed rows once and keeps pointers to the live ones.
// CreateMonitorThreads starts the sampling, and each interval event goes through
// SysProcMonInterval to ShowMonitorSample, which fills those rows. The page needs FSysProcMon to
// be set before it is built, or the logical CPU group is left out. The small text functions at the
// top depend only on their arguments and the locale or translation in use.
QString Hex(long long value, int digits)
{
    // The width is a minimum: 0xA with 2 digits gives "0A", and a longer value is never cut.
    return QString("%1").arg(value, digits, 16, QChar('0')).toUpper();
}

QString Mhz(long long mhz) { return QString::fromStdString(fmt::sprintf(Translate("%d MHz"), mhz)); }

// A cache that reports no sharing count still exists once, so the count is at least 1: SharedWays
// 8 with 48 KB reads "8 x 48 KB", and SharedWays 0 reads "1 x 48 KB".
QString CacheText(const TCPUCacheDetails& cache, uint32_t sizeKB)
{
    const long long instances = std::max<uint32_t>(cache.SharedWays(), 1);
    return QString::fromStdString(fmt::sprintf(Translate("%d x %d KB"), instances, static_cast<long long>(sizeKB)));
}

}  // namespace

const char* HyperthreadingText(long long cores, long long threads)
{
    // A count below 1 means it was not read, and comparing it would give a false answer. With both
    // known, 8 cores and 16 threads give "Enabled", 8 and 8 "Disabled". The caller translates the
    // result.
    if (cores < 1 || threads < 1)
        return N_("Unknown");
    return cores < threads ? N_("Enabled") : N_("Disabled");
}

double BusClockFromText(const QString& text)
{
    // Only the first unbroken run of digits, commas and points counts, so the words around the
    // number may be in any language: "100 MHz (assumed)" gives "100".
    QString run;
    for (const QChar c : text) {
        const bool part = c.isDigit() || c == ',' || c == '.';
        if (part)
            run += c;
        else if (!run.isEmpty())
            break;
    }
    // A decimal comma becomes a point for the C locale, so "99,8 MHz" gives 99.8. A number that
    // also has a thousands separator ("1,234.5" becomes "1.234.5") does not parse and falls back
    // to 100, as zero does.
    run.replace(',', '.');
    bool ok = false;
    const double b = QLocale::c().toDouble(run.trimmed(), &ok);
    return ok && b > 0 ? b : 100.0;
}

QString MultiplierText(double speedMhz, double busMhz)
{
    // A zero bus clock must not divide, and a zero quotient yields no text instead of "x0.00".
    // 4300 MHz over 100 MHz gives 43.
    const double q = busMhz > 0 ? speedMhz / busMhz : 0;
    return q > 0 ? "x" + QLocale().toString(q, 'f', 2) : QString();
}

QString UsageText(double percent) { return QLocale().toString(percent, 'f', 2) + "%"; }

void TfrmMain::BuildCPUPage()
{
    const TTorvik_CPU& C = SI->CPU();
    AddGroup(TranslateQ("Processor"), true);
    AddRow(TranslateQ("Name"), QString::fromStdString(C.CPUName()));
    AddRow(TranslateQ("Specification"), QString::fromStdString(C.MarketingName()));
    AddRow(TranslateQ("Serial Number"), QString::fromStdString(C.SerialNumber()), platform::pkSerial);
    // The vendor indexes kCpuVendors, so a value outside the table is drawn to its nearest end
    // instead of reading past it.
    const int vendor = std::clamp(static_cast<int>(C.Vendor()), 0, kCpuVendorCount - 1);
    AddRow(TranslateQ("Vendor"), QString::fromUtf8(kCpuVendors[vendor].CompanyName));
    if (C.CPUPhysicalCount() != 0)
        AddRow(TranslateQ("Physical CPUs"), QString::number(C.CPUPhysicalCount()));
    if (C.Frequency() != 0)
        AddRow(TranslateQ("Rated Speed"), QString::number(C.Frequency()) + TranslateQ(" MHz"));
    if (C.CoreCount() != 0)
        AddRow(TranslateQ("Cores"), QString::number(C.CoreCount()));
    if (C.ThreadCount() != 0)
        AddRow(TranslateQ("Threads"), QString::number(C.ThreadCount()));
    AddRow(TranslateQ("Code name"), QString::fromStdString(C.CodeName()));
    AddRow(TranslateQ("Family"), Hex(C.Family(), 1));
    AddRow(TranslateQ("Extended Family"), Hex(C.FamilyEx(), 2));
    AddRow(TranslateQ("Model"), Hex(C.Model(), 1));
    AddRow(TranslateQ("Extended Model"), Hex(C.ModelEx(), 2));
    AddRow(TranslateQ("Stepping"), Hex(C.Stepping(), 1));
    AddRow(TranslateQ("Socket Count"), QString::number(C.SocketCount()));
    AddRow(TranslateQ("Socket Designation"), QString::fromStdString(C.SocketDesignation()));
    AddRow(TranslateQ("Technology"), QString::fromStdString(C.Technology()));
    if (!C.Revision().empty())
        AddRow(TranslateQ("Revision"), QString::fromStdString(C.Revision()));
    AddRow(TranslateQ("Hyperthreading"), TranslateQ(HyperthreadingText(C.CoreCount(), C.ThreadCount())));
    const QString instructions = QString::fromStdString(C.Features().Instructions());
    if (!instructions.isEmpty()) {
        // Virtualization is judged from the instruction list alone. Without a list the row is left
        // out, because "Not supported" would then be a guess.
        const bool virt = instructions.contains("VT-x") || instructions.contains("AMD-V");
        AddRow(TranslateQ("Virtualization"), TranslateQ(virt ? N_("Supported") : N_("Not supported")));
        AddRow(TranslateQ("Instruction sets"), instructions);
    }

    AddGroup(TranslateQ("Performance"), true);
    // These pointers are what ShowMonitorSample writes to, so the rows must exist before the first
    // sample is shown further down. The bus speed is given a text at once because the multiplier
    // is worked out from it.
    FEdCPUUsage = AddLiveRow(TranslateQ("CPU usage"), QString());
    FEdCurrentSpeed = AddLiveRow(TranslateQ("Current Speed"), QString());
    FEdBusSpeed = AddLiveRow(TranslateQ("Bus speed"), TranslateQ("100 MHz (assumed)"));
    FEdMultiplier = AddLiveRow(TranslateQ("Multiplier"), QString());
    FEdCPUTemp = AddLiveRow(TranslateQ("Temperature"), QString());

    if (FSysProcMon && FSysProcMon->LogicalCPUCount() > 0) {
        const int n = FSysProcMon->LogicalCPUCount();
        AddGroup(TranslateQ("Logical CPUs"), true);
        // Row 0 holds the headings, so processor i lives in row i + 1 and the grid needs n + 1
        // rows.
        TGridCells* grid =
            AddGrid(n + 1, {TranslateQ("CPU"), TranslateQ("Usage"), TranslateQ("Speed")}, {60, 90, 110});
        for (int i = 0; i < n; ++i) {
            grid->SetCell(0, i + 1, TranslateQ("CPU") + " " + QString::number(i));
            grid->SetCell(1, i + 1, QString());
            grid->SetCell(2, i + 1, QString());
        }
        // Every processor is shown: no row limit. The gaps are unscaled.
        const int height = (n + 1) * grid->DefaultRowHeight() + 4;
        // The next group item starts below the full grid: with 16 processors and rows of 20 the
        // height is 17 * 20 + 4 = 344, and the top moves by 350. The group box is only ever
        // enlarged here.
        FCurRowsTop += height + 6;
        if (TStringGrid* shown = ShownGrid(grid)) {
            shown->resize(shown->width(), height);
            if (FCurGroup->height() < FCurRowsTop + 6)
                FCurGroup->resize(FCurGroup->width(), FCurRowsTop + 6);
        }
        FGridLogicalCPU = grid;
    }
    // Shows a sample the thread may already have, so that the page need not wait for the next
    // interval.
    if (FSysProcMon)
        SysProcMonInterval(FSysProcMon);

    AddGroup(TranslateQ("Caches"), true);
    const TCPUCache& K = C.Cache();
    const uint32_t l1d = K.Level1().Data().Size(), l1i = K.Level1().Code().Size();
    if (l1d != 0)
        AddRow(TranslateQ("L1 Data Cache Size"), CacheText(K.Level1().Data(), l1d));
    if (l1i != 0)
        AddRow(TranslateQ("L1 Instruction Cache Size"), CacheText(K.Level1().Code(), l1i));
    // True when just one of the two L1 sizes is known. The sum is then simply that size, for
    // example 32 + 0.
    if ((l1d != 0) != (l1i != 0))
        AddRow(TranslateQ("L1 Cache Size"), CacheText(K.Level1().Code(), l1d + l1i));
    if (K.Level2().Size() != 0)
        AddRow(TranslateQ("L2 Unified Cache Size"), CacheText(K.Level2(), K.Level2().Size()));
    if (K.Level3().Size() != 0)
        AddRow(TranslateQ("L3 Unified Cache Size"), CacheText(K.Level3(), K.Level3().Size()));
    AddStatusIfEmpty(TranslateQ("Unavailable"));
}

void TfrmMain::SysProcMonInterval(TSysProcMonThread* T)
{
    // Reached both from the page being built and from the thread's interval event. The null test
    // has to stand before the call on T, and a closing window must not touch its rows.
    if (FClosing || FDestroying || !T || T->Suspended())
        return;
    ShowMonitorSample(T);
}

void TfrmMain::ShowMonitorSample(TSysProcMonThread* T)
{
    TSystemSnapshot s;
    T->CreateSnapshot(s);
    // The rows stay empty until the thread has values for them.
    if (!T->SampleAvailable())
        return;
    // Usage can lag behind the rest of a sample. Until it is available its cells are left as they
    // are, while speed and temperature are already written.
    const bool usage = T->UsageAvailable();
    if (FEdCPUUsage && usage)
        FEdCPUUsage->setText(UsageText(s.CPUUsage));
    if (FEdCurrentSpeed)
        FEdCurrentSpeed->setText(Mhz(s.CPUSpeed));
    if (FEdCPUTemp)
        FEdCPUTemp->setText(T->CPUTempAvailable() ? QLocale().toString(s.CPUTemp, 'f', 0) + "  C"
                                                  : TranslateQ("N/A"));
    // The bus clock is read back from the row's own text, so the multiplier agrees with what the
    // user sees beside it.
    const double bus = FEdBusSpeed ? BusClockFromText(FEdBusSpeed->text()) : 100.0;
    if (FEdMultiplier)
        FEdMultiplier->setText(MultiplierText(s.CPUSpeed, bus));
    if (FGridLogicalCPU) {
        const int n = T->LogicalCPUCount();
        // Bounded by the thread's count and by the grid's rows, since the grid was sized when the
        // page was built.
        for (int i = 0; i < n && i + 1 < FGridLogicalCPU->RowCount(); ++i) {
            const TCPURecord r = T->GetCPURecord(i);
            if (usage)
                FGridLogicalCPU->SetCell(1, i + 1, UsageText(r.Usage));
            FGridLogicalCPU->SetCell(2, i + 1, Mhz(r.CurrentClock));
        }
    }
}

void TfrmMain::CreateMonitorThreads()
{
    // The monitor's events run on this thread and the worker waits for them;
    // once the window is gone its calls are refused.
    if (!FSynchronizer)
        FSynchronizer = new TUiSynchronizer(this);
    // The interval, synchronizer and handler are all set before SetSuspended(false) lets the
    // thread run, so no event can come without them.
    auto* monitor = new TSysProcMonThread(&SI->Host());
    monitor->SetInterval(1000);
    monitor->SetSynchronizer(FSynchronizer->SynchronizeFunction());
    monitor->SetOnInterval([this](TSysProcMonThread& T) { SysProcMonInterval(&T); });
    monitor->SetEvaluateCPUTemp(true);
    FSysProcMon = monitor;
    monitor->SetSuspended(false);

    // Graphics utilisation: the thread runs only where a source of it exists.
    auto* pm = new TPerfMonThread(&SI->Host());
    pm->SetInterval(1000);
    pm->SetSynchronizer(FSynchronizer->SynchronizeFunction());
    pm->AddGPUMonitoringCounters();
    pm->SetOnInterval([this](TPerfMonThread&) { PerfMonInterval(); });
    // Asked after the counters are added. The answer sets the window's flag, the monitor's flag
    // and, last, whether the thread is started at all.
    FGPUMonitoringActive = pm->CounterExists(kGPUEnginePath, false);
    pm->SetGPUMonitoringActive(FGPUMonitoringActive);
    FPM = pm;
    pm->SetSuspended(!FGPUMonitoringActive);
}
