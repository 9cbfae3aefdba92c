// Sockets from the firmware's processor records: real tables against the
// dmidecode output beside them, and a built table for the count rule.

#include <gtest/gtest.h>

#include <filesystem>

#include "CpuTestSupport.h"
#include "TestSupport.h"
#include "engine/core/TextUtils.h"
#include "engine/firmware/SmbiosTestSupport.h"

// The expected sockets are read from the dmidecode text and compared with what the component
// decodes from the same table in binary form.
TEST(CpuSockets, FirmwareTablesAgreeWithDmidecode)
{
    REQUIRE_SHARED_FIXTURES();
    int compared = 0;
    for (const auto& e : std::filesystem::directory_iterator(SharedFixtures() + "/smbios")) {
        const std::string bin = e.path().string();
        if (!EndsWith(bin, ".bin"))
            continue;
        // The decoding lies beside the table under the same name: the four characters of ".bin"
        // are replaced.
        const std::string text = ReadFileBytes(bin.substr(0, bin.size() - 4) + ".dmidecode.txt");
        const TDmiDump dmi = ParseDmidecode(text);
        const auto processors = dmi.OfType(4);
        // Tables without processor records (type 4) have nothing to compare and do not count
        // toward the minimum below.
        if (processors.empty())
            continue;
        SCOPED_TRACE(bin);
        std::vector<std::string> populated, all;
        for (const TDmiBlock* b : processors) {
            all.push_back(b->Get("Socket Designation"));
            if (StartsWith(b->Get("Status"), "Populated"))
                populated.push_back(b->Get("Socket Designation"));
        }
        // Empty sockets are left out, unless no record is marked populated; then all of them
        // count. As there is at least one record, front() below has an element.
        const auto& expected = populated.empty() ? all : populated;

        const std::string root = MakeTempDir("sockets");
        WriteKernelTables(bin, root);
        {
            // The component holds a plain pointer to the host, so the host is declared first and
            // destroyed last. The block ends both before the directory they read is removed.
            auto host = platform::makeSnapshotHost(root);
            TTorvik_CPU c(nullptr, host.get());
            c.RefreshData();
            EXPECT_EQ(c.SocketCount(), expected.size());
            EXPECT_EQ(c.CPUPhysicalCount(), expected.size());
            EXPECT_EQ(c.SocketDesignation(), expected.front());
        }
        std::filesystem::remove_all(root);
        ++compared;
    }
    // Keeps the test from passing when few or no tables were found.
    EXPECT_GE(compared, 10);
}

TEST(CpuSockets, TwoPopulatedSocketsHalveTheCoresPerPackage)
{
    // One package of 8 cores and 16 threads by the kernel's records; the
    // firmware lists three sockets, two of them populated.
    std::map<std::string, std::string> files;
    files["sys/devices/system/cpu/online"] = "0-15\n";
    for (int cpu = 0; cpu < 16; ++cpu) {
        const std::string base = "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        // Processors 3 and 11 both get "3,11", so the 16 threads form 8 distinct cores.
        files[base + "core_cpus_list"] = std::to_string(cpu % 8) + "," + std::to_string(cpu % 8 + 8) + "\n";
        files[base + "physical_package_id"] = "0\n";
    }
    // A processor record with its socket name as string 1 and the status byte at 0x18. Bit 6 of
    // the status means populated: set in 0x41, clear in 0x00.
    auto socket = [](uint8_t status) { return TArea(0x2A).B(0x04, 1).B(0x05, 3).B(0x18, status).Bytes; };
    TTableBuilder table;
    table.Add(4, socket(0x41), {"CPU1"}).Add(4, socket(0x00), {"CPU2"}).Add(4, socket(0x41), {"CPU3"}).End();
    const TBytes& t = table.Bytes();
    // The entry point states the table's length, so the table has to be finished before this line.
    const TBytes ep = EntryPoint3(3, 2, 0, static_cast<uint32_t>(t.size()), 0x7B5F0000);
    // Built from iterators because the table contains zero bytes, at which a C string would end.
    files["sys/firmware/dmi/tables/DMI"] = std::string(t.begin(), t.end());
    files["sys/firmware/dmi/tables/smbios_entry_point"] = std::string(ep.begin(), ep.end());
    auto r = ReplayMachine(files);
    const TTorvik_CPU& c = *r->cpu;
    EXPECT_EQ(c.SocketCount(), 2u);
    EXPECT_EQ(c.CPUPhysicalCount(), 2u);
    EXPECT_EQ(c.SocketDesignation(), "CPU1");
    EXPECT_EQ(c.CoreCount(), 8u);
    // The totals stay as the kernel gives them and are divided by the two populated sockets: 8 / 2
    // = 4 cores and 16 / 2 = 8 threads.
    EXPECT_EQ(c.CorePerPackage(), 4u);
    EXPECT_EQ(c.LogicalPerPackage(), 8u);

    // Without the firmware records the kernel's single package stands.
    files.erase("sys/firmware/dmi/tables/DMI");
    files.erase("sys/firmware/dmi/tables/smbios_entry_point");
    auto plain = ReplayMachine(files);
    EXPECT_EQ(plain->cpu->SocketCount(), 1u);
    EXPECT_EQ(plain->cpu->CorePerPackage(), 8u);
    // The socket's name comes from the firmware alone, so it is empty here.
    EXPECT_EQ(plain->cpu->SocketDesignation(), "");
}
