// Storage refresh on this machine, on the largest public recording and on
// built trees of many disks and partitions; the Storage page's build time.
//   storage_bench [runs]

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "app/uMain.h"
#include "engine/storage/Zel_Storage.h"
#include "platform/Host.h"

namespace fs = std::filesystem;

#include "BenchSupport.h"

using namespace bench;

namespace {

// `disks` SATA disks of `parts` GPT partitions each, every partition mounted.
fs::path BuildTree(int disks, int parts)
{
    // The folder name carries only the disk count, so the two trees of 64 disks share one path.
    // Emptying it first keeps partitions of an earlier build out of the new one.
    const fs::path root = fs::temp_directory_path() / ("vintrel-storage-bench-" + std::to_string(disks));
    fs::remove_all(root);
    std::string mountinfo, statvfs, diskstats;
    int id = 100;
    for (int d = 0; d < disks; ++d) {
        // Two letters number the disks in base 26: disk 0 is sdaa, 27 is sdbb and 63 is sdcl.
        const std::string name = "sd" + std::string(1, char('a' + d / 26)) + std::string(1, char('a' + d % 26));
        // Each disk owns 16 minor numbers and 16 disks share a major, so disk 17 is 9:16 and its
        // partition 3 is 9:19. More than 15 partitions would run into the numbers of the next
        // disk.
        const int major = 8 + d / 16, minorBase = (d % 16) * 16;
        const fs::path dir = root / "sys/block" / name;
        Write(dir / "dev", std::to_string(major) + ":" + std::to_string(minorBase) + "\n");
        // sysfs counts in sectors of 512 bytes, which makes this a disk of about 1 TB. Nine
        // partitions of the size written below fit on it; a tenth would end beyond it.
        Write(dir / "size", "1953525168\n");
        Write(dir / "removable", "0\n");
        Write(dir / "queue/rotational", "1\n");
        Write(dir / "device/vendor", "ATA     \n");
        Write(dir / "device/model", "ST1000DM010-2EP1\n");
        Write(root / ("run/udev/data/b" + std::to_string(major) + ":" + std::to_string(minorBase)),
              "E:ID_BUS=ata\nE:ID_ATA=1\nE:ID_SERIAL_SHORT=Z9A" + std::to_string(d) + "\nE:ID_PART_TABLE_TYPE=gpt\n");
        for (int p = 1; p <= parts; ++p) {
            const std::string pn = name + std::to_string(p);
            const std::string dev = std::to_string(major) + ":" + std::to_string(minorBase + p);
            Write(dir / pn / "dev", dev + "\n");
            Write(dir / pn / "partition", std::to_string(p) + "\n");
            // Partitions lie end to end from sector 2048, so number 3 starts at 400002048. The ull
            // suffix keeps the product in 64 bits; an int would overflow from partition 12 on.
            Write(dir / pn / "start", std::to_string(2048 + (p - 1) * 200000000ull) + "\n");
            Write(dir / pn / "size", "200000000\n");
            Write(root / ("run/udev/data/b" + dev),
                  "E:ID_PART_ENTRY_SCHEME=gpt\nE:ID_PART_ENTRY_TYPE=0fc63daf-8483-4772-8e79-3d69d8477de4\n"
                  "E:ID_PART_ENTRY_NUMBER=" + std::to_string(p) + "\nE:ID_FS_TYPE=ext4\n");
            const std::string mp = "/srv/" + pn;
            // The device number ties the mount to the partition's dev file. The lone dash ends the
            // list of optional fields, which is empty here.
            mountinfo += std::to_string(id++) + " 1 " + dev + " / " + mp + " rw - ext4 /dev/" + pn + " rw\n";
            // 25000000 blocks of 4096 bytes equal the partition's 200000000 sectors, 102.4 GB, so
            // the file system fills it exactly.
            statvfs += mp + ".block_size=4096\n" + mp + ".blocks=25000000\n" + mp + ".free=1000000\n" + mp +
                       ".available=900000\n" + mp + ".name_max=255\n";
        }
    }
    Write(root / "proc/self/mountinfo", mountinfo);
    Write(root / "raw/statvfs.txt", statvfs);
    return root;
}

// Each run refreshes a newly made component on the same host, with only RefreshData inside the
// timed call. The counts are those of the last run, and either pointer may be null.
double RefreshMs(platform::Host& host, int runs, int* physical = nullptr, int* logical = nullptr)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        TTorvik_Storage s(nullptr, &host);
        t.push_back(Ms([&] { s.RefreshData(); }));
        if (physical)
            *physical = s.PhysicalCount();
        if (logical)
            *logical = s.LogicalCount();
    }
    return Median(t);
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is no number; raising it to 1 keeps the lists handed to Median
    // from being empty.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    auto live = platform::makeLiveHost();
    int p = 0, l = 0;
    const double liveMs = RefreshMs(*live, runs, &p, &l);
    std::printf("this_machine refresh_ms=%.2f physical=%d logical=%d\n", liveMs, p, l);
    const std::string shared = std::string(VINTREL_SHARED_FIXTURES) + "/sysfs_trees/procfs-fixtures";
    if (fs::exists(shared)) {
        auto tree = platform::makeSnapshotHost(shared);
        const double ms = RefreshMs(*tree, runs, &p, &l);
        std::printf("largest_tree refresh_ms=%.2f physical=%d logical=%d\n", ms, p, l);
    }
    // The first four trees double the disks at 8 partitions each. The last has as many partitions
    // as the first, 64, but spread over 64 disks, which separates the cost of a disk from that of
    // a partition.
    for (const auto& [disks, parts] : std::vector<std::pair<int, int>> {{8, 8}, {16, 8}, {32, 8}, {64, 8}, {64, 1}}) {
        const fs::path root = BuildTree(disks, parts);
        auto host = platform::makeSnapshotHost(root.string());
        const double ms = RefreshMs(*host, runs, &p, &l);
        // Times the block device listing alone, to show how much of the refresh it could account
        // for.
        std::vector<double> listing;
        for (int i = 0; i < runs; ++i)
            listing.push_back(Ms([&] { host->storage->blockDevices(); }));
        std::printf("built disks=%d partitions=%d refresh_ms=%.2f listing_ms=%.2f physical=%d logical=%d\n", disks,
                    parts, ms, Median(listing), p, l);
        if (disks == 64 && parts == 8) {
            // The window is given options but no host, so the tree becomes the default host before
            // the window is made.
            platform::setDefaultHost(platform::makeSnapshotHost(root.string()));
            TMainOptions options;
            options.headless = true;
            options.startMonitors = false;
            auto* window = new TfrmMain(options);
            window->show();
            std::vector<double> build;
            for (int i = 0; i < runs; ++i) {
                QElapsedTimer t;
                t.start();
                window->ShowPage(window->SectionButton(piStorage));
                build.push_back(t.nsecsElapsed() / 1e6);
            }
            std::printf("storage_page disks=64 partitions=8 build_ms=%.1f\n", Median(build));
            std::vector<double> optical;
            for (int i = 0; i < runs; ++i) {
                QElapsedTimer t;
                t.start();
                window->ShowPage(window->SectionButton(piOpticalDrive));
                optical.push_back(t.nsecsElapsed() / 1e6);
            }
            std::printf("optical_page disks=64 partitions=8 build_ms=%.1f\n", Median(optical));
            delete window;
        }
        // Runs after the window is deleted, since its pages are built from this tree.
        fs::remove_all(root);
    }
    return 0;
}
