/*
 * Recorded package-manager logs and invented pending lists are run through the update session, and
 * what it reports is compared with counts and texts worked out beforehand. A temporary root
 * directory receives the log files and a raw record of the pending packages, and a snapshot host
 * built over that root feeds the session object. The setters only choose what to gather, so
 * RefreshData has to run after them and before counts, records or the last error are read. The
 * history parser and its helpers are also called directly on text, without a host. The closing
 * case replaces the snapshot with a hand-made update source, so that the package manager can fail
 * while the logs stay readable.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "engine/os/Zel_MUS.h"
#include "platform/Host.h"
#include "platform/linux/LinuxUpdates.h"
#include "platform/linux/RootFs.h"

namespace fs = std::filesystem;

namespace {

std::string AptFixture(const std::string& name) { return TestFixtures() + "/apt/" + name; }

// Version, architecture, size and site are the same for each package, so the expected title "dpkg
// 1.0-1+deb12u1" and size 175976 come from here. Only label, archive and codename vary between
// callers, which leaves them as the sole origin facts that can make an update count as a security
// one.
platform::PendingPackage Package(const std::string& name, const std::string& label, const std::string& archive,
                                 const std::string& codename, bool held = false)
{
    platform::PendingPackage p;
    p.name = name;
    p.architecture = "amd64";
    p.currentVersion = "1.0-1";
    p.candidateVersion = "1.0-1+deb12u1";
    p.summary = name + " library";
    p.downloadSize = 175976;
    p.held = held;
    p.origins.push_back({"Debian", label, archive, codename, "deb.debian.org"});
    return p;
}

// A recorded machine with the fixture logs and a pending list.
struct TAptMachine {
    // A null list stands for a recording without pending-package data. The three logs are copied
    // in every case, even with available set to false, so an empty history in a test comes from
    // the session's decision and not from absent files.
    explicit TAptMachine(const platform::PendingPackages* pending, bool available = true)
    {
        root = MakeTempDir("apt");
        fs::create_directories(root + "/var/log/apt");
        for (const char* log : {"history.log", "history.log.1", "history.log.2.gz"})
            fs::copy_file(AptFixture(std::string("history/") + log), root + "/var/log/apt/" + log);
        // The reason text is written only for the unavailable case, and FailuresKeepTheirMessage
        // expects exactly this wording back from LastError.
        WriteFileBytes(root + "/raw/apt.txt", platform::linuxhost::formatPendingPackages(
                                                 available, available ? "" : "dpkg status missing", pending));
        // The host is created last, once the logs and the pending record are in place under the
        // root.
        host = platform::makeSnapshotHost(root);
    }
    // The directory goes while the host member still exists, since members are destroyed after
    // this body. Sessions hold a plain pointer to the host, so declare them after the machine;
    // they are then destroyed before it.
    ~TAptMachine() { fs::remove_all(root); }
    std::string root;
    std::unique_ptr<platform::Host> host;
};

}  // namespace

TEST(AptHistory, RealLogWithRotationsNewestFirst)
{
    platform::PendingPackages none;
    // An ok list without packages is a valid answer, which is why DataAvailable must be true here
    // although nothing is pending.
    none.ok = true;
    TAptMachine m(&none);
    TTorvik_MUS mus(nullptr, m.host.get());
    mus.RefreshData();
    ASSERT_TRUE(mus.DataAvailable()) << mus.LastError();
    // 805 installs and 61 upgrades in 13 transactions over three files (counted
    // independently from the log with a regular expression).
    ASSERT_EQ(mus.UpdateHistoryCount(), 866);
    int upgrades = 0;
    for (int i = 0; i < mus.UpdateHistoryCount(); ++i) {
        const TUpdateHistoryRecord r = mus.GetUHRecord(i);
        // rfind with position 0 matches only at the start of the title, and the comparison adds 1
        // or 0 to the counter.
        upgrades += r.Title.rfind("Upgrade ", 0) == 0;
        EXPECT_EQ(r.ResultCode, orcSucceeded) << r.Title;
        EXPECT_EQ(r.Operation, kOperationInstallation);
        if (i > 0) {
            // Equal dates are allowed, because packages of one transaction share its start time.
            EXPECT_GE(mus.GetUHRecord(i - 1).InstallDate, r.InstallDate) << i;
        }
    }
    EXPECT_EQ(upgrades, 61);
    // The newest transaction's first package leads; the oldest (from the .gz
    // rotation) closes the list.
    const TUpdateHistoryRecord first = mus.GetUHRecord(0);
    EXPECT_EQ(first.Title, "Install libvulkan1:amd64 1.3.239.0-1");
    EXPECT_EQ(first.InstallDate, EncodeDateTime(2026, 12, 20, 20, 21, 40));
    EXPECT_EQ(first.Description.rfind("apt-get install -y --no-install-recommends qt6-base-dev", 0), 0u);
    const TUpdateHistoryRecord last = mus.GetUHRecord(865);
    EXPECT_EQ(last.InstallDate, EncodeDateTime(2025, 6, 24, 14, 36, 25));
    // Upgrades show the version they brought.
    EXPECT_EQ(last.Title, "Upgrade libudev1:amd64 252.38-1~deb12u1");
    // 866 equals the count, so it is the first index past the end and must throw rather than
    // return an empty record.
    EXPECT_THROW(mus.GetUHRecord(866), std::out_of_range);
}

TEST(AptHistory, OperationsResultsAndBrokenLines)
{
    // The flag says whether this is the current log. It matters for a last transaction without an
    // end: here the tzdata row is still in progress, while the same bytes parsed with false
    // further down give orcAborted.
    const auto records = ParseAptHistory(ReadFileBytes(AptFixture("history-cases.log")), true);
    // Title, operation and result in the order the parser returns them. Removing and purging both
    // count as uninstallation; downgrading and reinstalling count as installation, so only the
    // title tells those apart.
    const struct {
        const char* title;
        uint8_t operation;
        TOperationResultCode result;
    } rows[] = {
        {"Remove nano:amd64 7.2-1+deb12u1", kOperationUninstallation, orcSucceeded},
        {"Purge vim-tiny:amd64 2:9.0.1378-2", kOperationUninstallation, orcSucceeded},
        {"Install broken-pkg:amd64 1.0-1", kOperationInstallation, orcFailed},
        {"Install libfoo1:amd64 2.0-3", kOperationInstallation, orcFailed},
        {"Upgrade libc6:amd64 2.36-9+deb12u10", kOperationInstallation, orcAborted},
        {"Downgrade openssl:amd64 3.0.15-1~deb12u1", kOperationInstallation, orcSucceeded},
        {"Reinstall ca-certificates:all 20230311", kOperationInstallation, orcSucceeded},
        {"Upgrade tzdata:all 2025b-0+deb12u1", kOperationInstallation, orcInProgress},
    };
    // Sizes are asserted first because the loop indexes rows by the number of parsed records.
    ASSERT_EQ(records.size(), std::size(rows));
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].Title, rows[i].title) << i;
        EXPECT_EQ(records[i].Operation, rows[i].operation) << i;
        EXPECT_EQ(records[i].ResultCode, rows[i].result) << i;
    }
    // In an older log the unfinished last transaction was cut short.
    EXPECT_EQ(ParseAptHistory(ReadFileBytes(AptFixture("history-cases.log")), false).back().ResultCode, orcAborted);

    // Commas inside the parentheses do not split items.
    EXPECT_EQ(SplitPackageItems("a:amd64 (1, automatic), b:amd64 (2.0, 2.1), c (3)"),
              (std::vector<std::string> {"a:amd64 (1, automatic)", "b:amd64 (2.0, 2.1)", "c (3)"}));
    // A log cut anywhere, a bad date, unbalanced parentheses: records or
    // nothing, never a failure.
    const auto cut = ParseAptHistory("ll:amd64 (1)\nEnd-Date: x\n\nStart-Date: 2026-13-40  99:00:00\n"
                                     "Install: a (1, b (2\nEnd-Date: 2026-01-01  00:00:00\n",
                                     true);
    ASSERT_EQ(cut.size(), 1u);
    // Month 13 and hour 99 do not form a date, so the record carries 0. The valid End-Date is not
    // used in its place.
    EXPECT_EQ(cut[0].InstallDate, 0);
    EXPECT_EQ(HistoryLogRotation("history.log"), 0);
    // The number is read as a whole, 12 and not 1, and the compression suffix is ignored. The
    // current log, without a number, ranks as 0.
    EXPECT_EQ(HistoryLogRotation("history.log.12.gz"), 12);
    EXPECT_EQ(OperationResultCodeName(orcSucceededWithErrors), "orcSucceededWithErrors");
    // A code outside the named results gives an empty text instead of failing.
    EXPECT_EQ(OperationResultCodeName(6), "");
}

TEST(UpdateSession, PendingListSecurityHoldsAndErrors)
{
    platform::PendingPackages pending;
    pending.ok = true;
    // The second entry shows security in label, archive and codename, the third in its archive
    // "jammy-security" alone, and both must be recognised. The fourth is held, and stands last so
    // that hiding it leaves the other indexes unchanged.
    pending.packages = {
        Package("dpkg", "Debian", "oldstable", "bookworm"),
        // Bookworm's security suite after trixie's release.
        Package("libssh2-1", "Debian-Security", "oldstable-security", "bookworm-security"),
        Package("libperl5.36", "Ubuntu", "jammy-security", "jammy"),
        Package("linux-image-amd64", "Debian", "oldstable", "bookworm", true),
    };
    pending.packages[0].downloaded = true;
    TAptMachine m(&pending);

    TTorvik_MUS mus(nullptr, m.host.get());
    mus.RefreshData();
    ASSERT_TRUE(mus.DataAvailable()) << mus.LastError();
    ASSERT_EQ(mus.AvailableUpdateCount(), 3);  // the held package is hidden
    EXPECT_TRUE(mus.UpdatesAvailable());
    EXPECT_TRUE(mus.CriticalUpdatesAvailable());
    const TUpdateEntryRecord dpkg = mus.GetAURecord(0);
    EXPECT_EQ(dpkg.Title, "dpkg 1.0-1+deb12u1");
    EXPECT_EQ(dpkg.Description, "dpkg library");
    EXPECT_EQ(dpkg.Severity, "");
    EXPECT_TRUE(dpkg.Downloaded);
    EXPECT_EQ(dpkg.Size, 175976u);
    EXPECT_EQ(dpkg.KBIds, "");
    EXPECT_EQ(dpkg.Typ, utSoftware);
    EXPECT_EQ(mus.GetAURecord(1).Severity, "Security");
    EXPECT_EQ(mus.GetAURecord(2).Severity, "Security");

    // The setting shows its effect after the next refresh, which rebuilds the list: three entries
    // become four, with the held package at index 3.
    mus.SetIncludeHidden(true);
    mus.RefreshData();
    ASSERT_EQ(mus.AvailableUpdateCount(), 4);
    EXPECT_TRUE(mus.GetAURecord(3).Hidden);

    // A history-only refresh also drops the four pending entries found before, so stale updates
    // are not left beside the new history.
    mus.SetScanOnlyHistory(true);
    mus.RefreshData();
    EXPECT_EQ(mus.AvailableUpdateCount(), 0);
    EXPECT_FALSE(mus.UpdatesAvailable());
    EXPECT_EQ(mus.UpdateHistoryCount(), 866);

    // Only plain updates: nothing critical.
    platform::PendingPackages plain;
    plain.ok = true;
    plain.packages = {Package("dpkg", "Debian", "stable", "trixie")};
    TAptMachine m2(&plain);
    TTorvik_MUS mus2(nullptr, m2.host.get());
    mus2.RefreshData();
    EXPECT_TRUE(mus2.UpdatesAvailable());
    EXPECT_FALSE(mus2.CriticalUpdatesAvailable());
}

TEST(UpdateSession, FailuresKeepTheirMessage)
{
    // No package manager: both lists empty, the reason kept.
    TAptMachine absent(nullptr, false);
    TTorvik_MUS mus(nullptr, absent.host.get());
    mus.RefreshData();
    EXPECT_FALSE(mus.DataAvailable());
    EXPECT_EQ(mus.LastError(), "dpkg status missing");
    EXPECT_EQ(mus.UpdateHistoryCount(), 0);
    EXPECT_EQ(mus.AvailableUpdateCount(), 0);

    // The cache cannot be read: the history gathered before stays.
    platform::PendingPackages broken;
    // Here the package manager is present and only its cache fails, so all 866 history records
    // survive although DataAvailable is false.
    broken.ok = false;
    broken.error = "The package cache could not be opened";
    TAptMachine cache(&broken);
    TTorvik_MUS mus2(nullptr, cache.host.get());
    mus2.RefreshData();
    EXPECT_FALSE(mus2.DataAvailable());
    EXPECT_FALSE(mus2.UpdatesAvailable());
    EXPECT_EQ(mus2.LastError(), "The package cache could not be opened");
    EXPECT_EQ(mus2.UpdateHistoryCount(), 866);
    EXPECT_EQ(mus2.GetUHRecord(0).Title, "Install libvulkan1:amd64 1.3.239.0-1");

    // A recording without any package-manager data.
    const std::string empty = MakeTempDir("noapt");
    auto host = platform::makeSnapshotHost(empty);
    TTorvik_MUS mus3(nullptr, host.get());
    mus3.RefreshData();
    EXPECT_FALSE(mus3.DataAvailable());
    // Only the presence of a message is checked, since its wording is not fixed for this case.
    EXPECT_FALSE(mus3.LastError().empty());
    fs::remove_all(empty);
}

TEST(UpdateSession, HistoryWithoutThePackageManager)
{
    // A live system whose package manager cannot be initialised still shows
    // its history log; the pending list gives the reason.
    TAptMachine m(nullptr);
    WriteFileBytes(m.root + "/var/lib/dpkg/status", "Package: libc6\n");
    // Reports a package manager that cannot start, but passes both history calls on to the real
    // Linux source, so the logs are read by production code from the temporary root.
    struct TBrokenApt final : platform::UpdatesSource {
        explicit TBrokenApt(platform::linuxhost::Context c) : live(c) {}
        bool packageManagerAvailable(std::string& error) override
        {
            error = "APT cannot be initialised";
            return false;
        }
        bool historyAvailable(std::string& error) override { return live.historyAvailable(error); }
        platform::PendingPackages pendingPackages() override { return {}; }
        std::vector<platform::PackageText> historyLogs() override { return live.historyLogs(); }
        std::vector<platform::PackageText> packageManagerConfig() override { return {}; }
        bool packageInstalled(const std::string&) override { return false; }
        platform::linuxhost::LinuxUpdates live;
    };
    // Declared before the host so that it outlives the update source built from it.
    platform::linuxhost::RootFs files(m.root);
    platform::Host host;
    host.updates = std::make_unique<TBrokenApt>(platform::linuxhost::Context {files, false, nullptr});
    TTorvik_MUS mus(nullptr, &host);
    // With history only, the refresh succeeds without asking for a working package manager.
    mus.SetScanOnlyHistory(true);
    mus.RefreshData();
    EXPECT_TRUE(mus.DataAvailable()) << mus.LastError();
    EXPECT_EQ(mus.UpdateHistoryCount(), 866);
    mus.SetScanOnlyHistory(false);
    mus.RefreshData();
    EXPECT_EQ(mus.LastError(), "APT cannot be initialised");
    // The full refresh fails at the package manager and clears the 866 records gathered a moment
    // ago. This differs from an unreadable cache, where the history stays.
    EXPECT_EQ(mus.UpdateHistoryCount(), 0);
}
