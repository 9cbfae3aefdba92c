// The CPU page over a recorded machine, with its live rows fed by the system
// monitor from the recording.

#include <gtest/gtest.h>

#include <QLocale>
#include <QtTest/QTest>
#include <filesystem>
#include <fmt/printf.h>

#include "AppTestSupport.h"
#include "TestSupport.h"
#include "app/pages/uPageCPU.h"
#include "app/uReport.h"

namespace {

// An eight-thread, four-core laptop processor: the real CPUID dump of the
// shared corpus, and built topology, caches, clocks, sensor and times.
struct TLaptopMachine {
    // The constructor fills this temporary folder and the destructor deletes it. A window reading
    // the recording has to go first, so the tests declare the machine before the window.
    std::string dir;
    TLaptopMachine()
    {
        dir = MakeTempDir("laptop");
        auto put = [&](const std::string& path, const std::string& text) { WriteFileBytes(dir + "/" + path, text); };
        put("raw/cpuid.txt",
            ReadFileBytes(SharedFixtures() + "/cpuid/libcpuid-intel-core-i7-10610u-cpu.cpuid-r.txt"));
        put("raw/clock.txt", "tsc_mhz=1800.000000\n");
        put("raw/session.txt", "architecture=x86_64\n");
        put("sys/devices/system/cpu/online", "0-7\n");
        // The aggregate cpu line stays zero in both samples, so an overall usage can only come
        // from the eight per-CPU lines.
        std::string cpuinfo, stat1 = "cpu  0 0 0 0 0 0 0 0\n", stat2 = stat1;
        for (int cpu = 0; cpu < 8; ++cpu) {
            const std::string base = "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/";
            // CPU n shares a core with CPU n + 4: CPU 5 gets "1,5", the same text as CPU 1. Eight
            // threads thus give four distinct lists.
            const std::string core = std::to_string(cpu % 4) + "," + std::to_string(cpu % 4 + 4) + "\n";
            put(base + "topology/core_cpus_list", core);
            put(base + "topology/physical_package_id", "0\n");
            // The shared list tells which CPUs see the same cache. The core lists make four caches
            // of each lower kind, while "0-7", repeated under all eight CPUs, makes a single L3.
            auto cache = [&](int i, const char* level, const char* type, const char* size, const std::string& shared) {
                const std::string d = base + "cache/index" + std::to_string(i) + "/";
                put(d + "level", level);
                put(d + "type", type);
                put(d + "size", size);
                put(d + "ways_of_associativity", "8");
                put(d + "coherency_line_size", "64");
                put(d + "shared_cpu_list", shared);
            };
            cache(0, "1", "Data", "32K", core);
            cache(1, "1", "Instruction", "32K", core);
            cache(2, "2", "Unified", "256K", core);
            cache(3, "3", "Unified", "8192K", "0-7\n");
            // The kernel gives this value in kHz: CPU 7 gets 3600000, shown as 3600 MHz. Every CPU
            // differs, so swapped rows would show.
            put(base + "cpufreq/scaling_cur_freq", std::to_string(4300000 - cpu * 100000) + "\n");
            put(base + "cpufreq/cpuinfo_max_freq", "4900000\n");
            cpuinfo += fmt::sprintf("processor\t: %d\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 142\n"
                                    "model name\t: Intel(R) Core(TM) i7-10610U CPU @ 1.80GHz\nstepping\t: 12\n"
                                    "microcode\t: 0xf4\n\n",
                                    cpu);
            // Over the recorded 500 ms processor n is idle for 50 - 5n ticks:
            // its usage is 10 n percent.
            stat1 += fmt::sprintf("cpu%d 100 0 100 1000 0 0 0 0\n", cpu);
            // Busy ticks grow by 5n and idle ticks by 50 - 5n, together the 50 ticks of 500 ms at
            // 100 Hz. For CPU 3 that is 15 of 50, or 30 percent.
            stat2 += fmt::sprintf("cpu%d 100 0 %d %d 0 0 0 0\n", cpu, 100 + 5 * cpu, 1050 - 5 * cpu);
        }
        put("proc/cpuinfo", cpuinfo);
        put("sys/class/hwmon/hwmon2/name", "coretemp\n");
        // Sensor inputs are in thousandths of a degree. The package reads 47 and Core 0 reads 45,
        // so the test can tell which one the page shows.
        put("sys/class/hwmon/hwmon2/temp1_input", "47000\n");
        put("sys/class/hwmon/hwmon2/temp1_label", "Package id 0\n");
        put("sys/class/hwmon/hwmon2/temp2_input", "45000\n");
        put("sys/class/hwmon/hwmon2/temp2_label", "Core 0\n");
        // Each line break becomes a backslash and an n, so that a sample of several lines fits in
        // one key=value line.
        auto escape = [](std::string s) {
            std::string out;
            for (char c : s)
                out += c == '\n' ? std::string("\\n") : std::string(1, c);
            return out;
        };
        put("raw/cpu_times.txt", "interval_ms=500\nuser_hz=100\nsample1=" + escape(stat1) + "\nsample2=" +
                                     escape(stat2) + "\n");
    }
    ~TLaptopMachine() { std::filesystem::remove_all(dir); }
};

// Gives a group's values by caption. The page order is lost, and of two rows with the same caption
// the later one wins.
QMap<QString, QString> Rows(const TReportGroup& g)
{
    QMap<QString, QString> rows;
    for (const auto& r : g.rows)
        rows[r.name] = r.value;
    return rows;
}

// Keeps page order and duplicates, which the map from Rows cannot show.
QStringList Captions(const TReportGroup& g)
{
    QStringList c;
    for (const auto& r : g.rows)
        c << r.name;
    return c;
}

}  // namespace

TEST(PageCPU, RowTexts)
{
    EXPECT_STREQ(HyperthreadingText(8, 16), "Enabled");
    EXPECT_STREQ(HyperthreadingText(8, 8), "Disabled");
    EXPECT_STREQ(HyperthreadingText(8, 0), "Unknown");
    EXPECT_STREQ(HyperthreadingText(0, 4), "Unknown");
    // The first number in the text counts, with a comma or a point as decimal sign. Without a
    // usable number, as in "1.2.3 MHz", an empty text or zero, the result is 100, so a division by
    // it stays defined.
    struct {
        const char* text;
        double bus;
    } rows[] = {{"100 MHz (assumed)", 100}, {"133,3 MHz", 133.3}, {"MHz 99.5 or 7", 99.5},
                {"1.2.3 MHz", 100},         {"", 100},             {"0 MHz", 100}};
    for (const auto& r : rows)
        EXPECT_DOUBLE_EQ(BusClockFromText(r.text), r.bus) << r.text;
    // The decimal sign follows the default locale, which the whole process shares. It is set back
    // to C at the end for the tests that follow.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(MultiplierText(4300, 100), "x43.00");
    EXPECT_EQ(MultiplierText(0, 100), "");
    EXPECT_EQ(UsageText(12.34), "12.34%");
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(MultiplierText(4300, 100), "x43,00");
    EXPECT_EQ(UsageText(5), "5,00%");
    QLocale::setDefault(QLocale::c());
}

TEST(PageCPU, RecordedLaptop)
{
    // This comes before the machine is built, because its constructor reads the CPUID dump from
    // the shared fixtures.
    REQUIRE_SHARED_FIXTURES();
    TLaptopMachine machine;
    TTestWindow f(machine.dir, 96, true);
    f->SectionButton(piCPU)->click();
    ASSERT_EQ(f->PageTitle(), "CPU");
    TReportPage page = ReadReportPage(f->PageContent());
    ASSERT_EQ(page.size(), 4);
    EXPECT_EQ(page[0].title, "  Processor");
    EXPECT_EQ(page[1].title, "  Performance");
    EXPECT_EQ(page[2].title, "  Logical CPUs");
    EXPECT_EQ(page[3].title, "  Caches");
    EXPECT_EQ(Captions(page[0]),
              (QStringList {"Name", "Specification", "Serial Number", "Vendor", "Physical CPUs", "Rated Speed", "Cores",
                            "Threads", "Code name", "Family", "Extended Family", "Model", "Extended Model", "Stepping",
                            "Socket Count", "Socket Designation", "Technology", "Hyperthreading", "Virtualization",
                            "Instruction sets"}));
    const auto p = Rows(page[0]);
    EXPECT_EQ(p["Name"], "Core i7-10610U");
    EXPECT_EQ(p["Specification"], "Intel(R) Core(TM) i7-10610U CPU @ 1.80GHz");
    // The first half is the CPUID signature 000806EC, the source of the rows below: stepping C,
    // model E, family 6 and extended model 8. Model 8E is the 142 of cpuinfo, and stepping C is
    // its 12.
    EXPECT_EQ(p["Serial Number"], "0008-06EC-BFEB-FBFF-7FFA-FBFF");
    EXPECT_EQ(p["Vendor"], "Intel Corporation");
    EXPECT_EQ(p["Physical CPUs"], "1");
    EXPECT_EQ(p["Rated Speed"], "1800 MHz");
    EXPECT_EQ(p["Cores"], "4");
    EXPECT_EQ(p["Threads"], "8");
    EXPECT_EQ(p["Code name"], "Comet Lake U");
    EXPECT_EQ(p["Family"], "6");
    EXPECT_EQ(p["Extended Family"], "00");
    EXPECT_EQ(p["Model"], "E");
    EXPECT_EQ(p["Extended Model"], "8E");
    EXPECT_EQ(p["Stepping"], "C");
    EXPECT_EQ(p["Socket Count"], "1");
    EXPECT_EQ(p["Technology"], "14 nm");
    EXPECT_EQ(p["Hyperthreading"], "Enabled");
    EXPECT_EQ(p["Virtualization"], "Supported");
    EXPECT_EQ(p["Instruction sets"], "MMX, SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2, x86-64, VT-x, AES, AVX, AVX2, FMA3");
    EXPECT_EQ(Rows(page[3]), (QMap<QString, QString> {{"L1 Data Cache Size", "4 x 32 KB"},
                                                       {"L1 Instruction Cache Size", "4 x 32 KB"},
                                                       {"L2 Unified Cache Size", "4 x 256 KB"},
                                                       {"L3 Unified Cache Size", "1 x 8192 KB"}}));

    auto* grid = f->PageContent()->findChild<TStringGrid*>();
    ASSERT_TRUE(grid);
    // One heading row and eight CPUs. Cell takes the column first, then the row, so CPU n is found
    // in row n + 1.
    ASSERT_EQ(grid->RowCount(), 9);
    EXPECT_EQ(grid->Cell(0, 0), "CPU");
    EXPECT_EQ(grid->Cell(2, 0), "Speed");
    EXPECT_EQ(grid->Cell(0, 8), "CPU 7");
    EXPECT_EQ(grid->height(), 9 * grid->DefaultRowHeight() + 4);

    // Two passes of the monitor give the recorded usage; the values come
    // from the recording, however long a pass took.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->Cell(1, 8).isEmpty(); }, 20000));
    for (int cpu = 0; cpu < 8; ++cpu) {
        EXPECT_EQ(grid->Cell(1, cpu + 1), QString("%1.00%").arg(cpu * 10)) << cpu;
        EXPECT_EQ(grid->Cell(2, cpu + 1), QString("%1 MHz").arg(4300 - cpu * 100)) << cpu;
    }
    // The page is read again because the first reading was taken before the live rows were
    // awaited.
    page = ReadReportPage(f->PageContent());
    const auto live = Rows(page[1]);
    // The mean of 0, 10, 20 and so on up to 70 percent is 280 / 8 = 35.
    EXPECT_EQ(live["CPU usage"], "35.00%");
    // The mean speed would be 3950 MHz; the row shows 4300, which is both the first and the
    // highest. Divided by the 100 MHz bus clock it gives the multiplier 43.
    EXPECT_EQ(live["Current Speed"], "4300 MHz");
    EXPECT_EQ(live["Bus speed"], "100 MHz (assumed)");
    EXPECT_EQ(live["Multiplier"], "x43.00");
    EXPECT_EQ(live["Temperature"], "47  C");

    // Another page forgets the live rows; back on this page they are filled
    // at once from the last pass.
    f->SectionButton(piRAM)->click();
    f->SectionButton(piCPU)->click();
    // The grid is looked up anew, since the old pointer belongs to the page that was left. Row 3
    // is CPU 2, hence 20 percent.
    grid = f->PageContent()->findChild<TStringGrid*>();
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->Cell(1, 3), "20.00%");
    EXPECT_EQ(Rows(ReadReportPage(f->PageContent())[1])["CPU usage"], "35.00%");
}

TEST(PageCPU, MachineWithoutMonitorOrSensors)
{
    // The KVM guest: no cpufreq, no sensors; and no monitor thread.
    TTestWindow f(RecordedMachine(), 96, false);
    f->SectionButton(piCPU)->click();
    const TReportPage page = ReadReportPage(f->PageContent());
    ASSERT_EQ(page.size(), 3);  // no grid without the monitor
    const auto live = Rows(page[1]);
    EXPECT_EQ(live["CPU usage"], "");
    EXPECT_EQ(live["Multiplier"], "");
    EXPECT_EQ(Rows(page[0])["Vendor"], "Advanced Micro Devices");
    EXPECT_EQ(Rows(page[0])["Code name"], "Zen 3 Milan");
}

TEST(PageCPU, GermanTexts)
{
    REQUIRE_SHARED_FIXTURES();
    TLaptopMachine machine;
    LoadShippedTranslations("de");
    {
        // The inner block closes the German window before the English texts are loaded again for
        // later tests.
        TTestWindow f(machine.dir, 96, false);
        f->SectionButton(piCPU)->click();
        const TReportPage page = ReadReportPage(f->PageContent());
        ASSERT_GE(page.size(), 3);
        EXPECT_EQ(page[0].title, "  Prozessor");
        EXPECT_EQ(Rows(page[0])["Hyperthreading"], "Aktiviert");
        EXPECT_EQ(Rows(page[0])["Virtualisierung"], "Unterstützt");
        EXPECT_EQ(Rows(page[1])["Bustakt"], "100 MHz (angenommen)");
        // Without the monitor there is no group of logical CPUs, so the caches are at index 2 here
        // and not at 3.
        EXPECT_EQ(Rows(page[2])["L1-Datencache"], "4 x 32 KB");
    }
    LoadShippedTranslations("en");
}
