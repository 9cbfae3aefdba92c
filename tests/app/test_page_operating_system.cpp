/*
 * Checks the Operating System page and the background workers that fill its update lists. A
 * recorded machine is written to a temporary folder, the page is opened over it, and its rows and
 * three grids are compared with values worked out from the recorded files. Opening the page starts
 * a worker that asks for pending and installed packages; its result is queued to the window, so a
 * test waits for the workers and then processes events before it looks. Gates and start hooks hold
 * a worker at a chosen point, which lets the later tests leave, refresh or close the page while it
 * is still busy.
 */
#include <gtest/gtest.h>

#include <thread>

#include <atomic>

#include <QApplication>
#include <QLocale>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QThread>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "AppTestSupport.h"
#include "TestSupport.h"
#include "app/uReport.h"
#include "app/uUpdateHistory.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/LinuxUpdates.h"

namespace fs = std::filesystem;

// Failures show texts, not code units.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Builds a successful answer with count packages of 1.5 MB each. Package 0 is already downloaded
// and package 1 comes from a security origin, so with two or more packages both marks can be
// checked against a row without them. A count of 0 is still a success, with an empty list.
platform::PendingPackages Pending(int count)
{
    platform::PendingPackages p;
    p.ok = true;
    for (int i = 0; i < count; ++i) {
        platform::PendingPackage pkg;
        pkg.name = "pkg" + std::to_string(i);
        pkg.candidateVersion = "1." + std::to_string(i);
        pkg.downloadSize = 1536 * 1024;
        pkg.downloaded = i == 0;
        if (i == 1)
            pkg.origins = {{"Debian", "Debian-Security", "oldstable-security", "bookworm-security", "deb.debian.org"}};
        p.packages.push_back(pkg);
    }
    return p;
}

// Times are in microseconds, and 3600000000 is one hour: timer "on0" runs at 01:00 UTC, "on1" at
// 02:00. The disabled and finished timers are put in front, so a grid that merely took the first
// entries would show the wrong ones.
platform::TimerList Timers(int enabled, int disabled, int withoutNextRun = 0)
{
    platform::TimerList list;
    list.ok = true;
    list.nowRealtimeUs = 1767225600000000;  // 2026-01-01 00:00 UTC
    list.nowMonotonicUs = 1000000;
    auto add = [&](const std::string& name, const char* state, uint64_t next) {
        platform::TimerFacts t;
        t.name = name;
        t.activeState = state;
        t.nextElapseRealtimeUs = next;
        list.timers.push_back(t);
    };
    for (int i = 0; i < disabled; ++i)
        add("off" + std::to_string(i) + ".timer", "inactive", list.nowRealtimeUs + 3600000000);
    // These timers are active but have 0 as next run, so being active is not enough to be listed.
    for (int i = 0; i < withoutNextRun; ++i)
        add("done" + std::to_string(i) + ".timer", "active", 0);
    for (int i = 0; i < enabled; ++i)
        add("on" + std::to_string(i) + ".timer", "active", list.nowRealtimeUs + uint64_t(i + 1) * 3600000000);
    return list;
}

// A recorded machine with every source of the page.
struct TOsMachine {
    // The default list is a temporary that lives until the constructor returns. It is written to a
    // file here and no reference to it is kept.
    explicit TOsMachine(int pending = 3, const platform::TimerList& timers = Timers(2, 1))
    {
        root = MakeTempDir("os-page");
        auto put = [&](const std::string& path, const std::string& text) { WriteFileBytes(root + path, text); };
        put("/etc/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n");
        put("/proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
        put("/proc/sys/kernel/hostname", "desk\n");
        // 90061 seconds are 86400 + 3600 + 60 + 1, so each unit of the uptime text shows a 1 and
        // the fraction is dropped.
        put("/proc/uptime", "90061.20 12.00\n");
        // The user is no administrator but belongs to the group sudo, which gives the answer "On
        // request (sudo)" instead of a plain no.
        put("/raw/session.txt", "architecture=x86_64\nadministrator=0\nprocess_user=alice\nuid=1000\n"
                                "groups=alice,cdrom,sudo\n");
        // A secret the live machine would show in the clear, beside one a
        // recording masked.
        put("/raw/environment.txt", "HOME=/home/alice\nLANG=de_DE.UTF-8\nlower=1\nPATH=/usr/bin:/bin\n"
                                    "GITHUB_TOKEN=********\nApi_Key=abc123\n");
        // Covers a comment line, a quoted value, names in mixed case and a secret that the file
        // holds in the clear.
        put("/etc/environment", "# machine\nZED=last\nalpha=\"first\"\nDB_PASSWORD=hunter2\n");
        // The bias is what has to be added to local time to get UTC, so -60 is shown with the
        // opposite sign as GMT +01:00.
        put("/raw/timezone.txt", "bias_minutes=-60\nstandard_name=CET\ndaylight_name=CEST\nzone_id=Europe/Berlin\n");
        // The page writes %T out as %H:%M:%S but leaves the date format as it is.
        put("/raw/locale.txt", "name=de_DE.UTF-8\nlanguage_name=Deutsch\ncountry_name=Deutschland\n"
                               "english_language=German\ncurrency_symbol=EUR\ndate_format=%d.%m.%Y\ntime_format=%T\n");
        // 1700000000 is 22:13:20 UTC on 14 November 2023, and an hour later on the clock in
        // Berlin.
        put("/raw/os.txt", "install_date=1700000000\ninstall_source=root file system\n");
        put("/sys/class/power_supply/AC/uevent", "POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=0\n");
        // The charge is 30 of 40 Wh, or 75 percent. At a draw of 20 W the remaining 30 Wh last 1.5
        // hours, the 90 minutes on the page.
        put("/sys/class/power_supply/BAT0/uevent",
            "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Discharging\nPOWER_SUPPLY_ENERGY_NOW=30000000\n"
            "POWER_SUPPLY_ENERGY_FULL=40000000\nPOWER_SUPPLY_POWER_NOW=20000000\n");
        put("/etc/ufw/ufw.conf", "ENABLED=yes\n");
        put("/raw/units.txt", "available=1\nufw.service.load=loaded\nufw.service.active=active\n");
        put("/sys/kernel/security/lsm", "lockdown,capability,landlock,yama,apparmor\n");
        put("/sys/module/apparmor/parameters/enabled", "Y\n");
        put("/etc/apt/apt.conf.d/20auto-upgrades", ReadFileBytes(TestFixtures() + "/apt/apt.conf.d/20auto-upgrades"));
        // The package's file list is what dpkg keeps for an installed package, so it stands for
        // unattended-upgrades being present.
        put("/var/lib/dpkg/info/unattended-upgrades.list", "/usr/bin/unattended-upgrade\n");
        // The version is the folder's name; the file inside only makes the folder exist. The newer
        // one is written first, while the page lists 6.0.25 before 8.0.1.
        put("/usr/lib/dotnet/shared/Microsoft.NETCore.App/8.0.1/.version", "");
        put("/usr/lib/dotnet/shared/Microsoft.NETCore.App/6.0.25/.version", "");
        // The folder says only 7, so the full version 7.4.1 has to come from the key inside this
        // file.
        put("/opt/microsoft/powershell/7/pwsh.deps.json", "{\"targets\": {\"x\": {\"pwsh/7.4.1\": {}}}}");
        // The browser's name takes two steps: the handler for http names a desktop file, and the
        // Name line of that file is shown.
        put("/home/alice/.config/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=firefox-esr.desktop\n");
        put("/usr/share/applications/firefox-esr.desktop", "[Desktop Entry]\nName=Firefox ESR\n");
        // Only the desktop folder is given, with $HOME to be replaced. The documents folder is
        // absent and falls back to the home folder.
        put("/home/alice/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
        const platform::PendingPackages list = Pending(pending);
        put("/raw/apt.txt", platform::linuxhost::formatPendingPackages(true, "", &list));
        // The current log and two rotated ones, the oldest compressed, are copied byte by byte;
        // the history on the page has to be put together from all of them.
        for (const char* log : {"history.log", "history.log.1", "history.log.2.gz"})
            put(std::string("/var/log/apt/") + log, ReadFileBytes(TestFixtures() + "/apt/history/" + log));
        put("/raw/timers.txt", platform::linuxhost::formatTimerList(timers));
    }
    ~TOsMachine() { fs::remove_all(root); }
    std::string root;
};

// The grids come in page order: 0 is the available updates, 1 the installed updates and 2 the
// scheduled tasks. The tests rely on these positions.
QList<TStringGrid*> Grids(const TfrmMain& f) { return f.PageContent()->findChildren<TStringGrid*>(); }

void OpenPage(TfrmMain& f, int index)
{
    f.SectionButton(index)->click();
}

// Delivers what the workers queued, once they are all done.
void FinishWorkers(TfrmMain& f)
{
    // The wait has to come first, since events processed earlier would miss a result queued later.
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(f.WaitForHotfixWorkers(10000));
    QCoreApplication::processEvents();
}

}  // namespace

TEST(OperatingSystemPage, GroupsAndRowsOfARecordedMachine)
{
    QLocale::setDefault(QLocale::c());
    TOsMachine m;
    TTestWindow f(m.root);
    // Holds the update worker until the gate opens, so the page can be checked in its loading
    // state. It has to be in place before the page starts the worker.
    TUpdatesGate gate(platform::defaultHost());
    OpenPage(*f, piOperatingSystem);
    EXPECT_EQ(f->PageTitle(), "Operating System");

    QStringList titles;
    const auto rows = PageRows(*f, &titles);
    EXPECT_EQ(titles, (QStringList {"Operating System", "Battery / Power", "TimeZone", "Security", "System Update",
                                    ".NET Frameworks installed", "Web Browser", "PowerShell",
                                    "Environment Variables - User", "Environment Variables - Machine",
                                    "System Folders", "Available Updates", "Installed Updates", "Scheduled Tasks"}));
    // The install time is shown on the recorded machine's clock (Berlin).
    EXPECT_EQ(rows["Operating System"],
              (QStringList {"Name=Debian GNU/Linux 12 (bookworm) x64", "Kernel=6.1.0-18-amd64", "Computer=x86_64",
                            "Host name=desk", "User=alice",
                            "Installation date=14 Nov 2023 23:13:20", "Uptime=1 d, 1 h, 1 m, 1 s"}));
    EXPECT_EQ(rows["Battery / Power"],
              (QStringList {"AC Line=Offline", "Battery charge=75 %", "Remaining time=90 min"}));
    EXPECT_EQ(rows["TimeZone"],
              (QStringList {"TimeZone=Europe/Berlin", "GMT=GMT +01:00", "Language=Deutsch (Deutschland)",
                            "Location=Deutschland", "Format=German", "Currency=EUR", "Date format=%d.%m.%Y",
                            "Time format=%H:%M:%S"}));
    EXPECT_EQ(rows["Security"],
              (QStringList {"Administrator rights=On request (sudo)", "Firewall=Enabled (ufw)",
                            "Mandatory access control=Enabled (AppArmor)",
                            "Automatic Updates=Enabled (unattended-upgrades)"}));
    EXPECT_EQ(rows["System Update"], (QStringList {"Mode=Auto download and schedule install"}));
    EXPECT_EQ(rows[".NET Frameworks installed"], (QStringList {"Microsoft.NETCore.App=6.0.25, 8.0.1"}));
    EXPECT_EQ(rows["Web Browser"], (QStringList {"Default=Firefox ESR"}));
    EXPECT_EQ(rows["PowerShell"], (QStringList {"Version=7.4.1"}));
    // Sorted without regard to case; secret-looking values masked whether
    // the source masked them or not.
    EXPECT_EQ(rows["Environment Variables - User"],
              (QStringList {"Api_Key=********", "GITHUB_TOKEN=********", "HOME=/home/alice", "LANG=de_DE.UTF-8",
                            "lower=1", "PATH=/usr/bin:/bin"}));
    EXPECT_EQ(rows["Environment Variables - Machine"],
              (QStringList {"alpha=first", "DB_PASSWORD=********", "ZED=last"}));
    EXPECT_EQ(rows["System Folders"],
              (QStringList {"Root folder=/", "System=/usr/bin", "Temp=/tmp/", "User Profile=/home/alice",
                            "Desktop=/home/alice/Schreibtisch", "Documents=/home/alice",
                            "XDG_CONFIG_HOME=/home/alice/.config", "XDG_DATA_HOME=/home/alice/.local/share"}));
    EXPECT_EQ(rows["Available Updates"], (QStringList {"Status=Loading..."}));
    EXPECT_EQ(rows["Installed Updates"], (QStringList {"Status=Loading..."}));
    EXPECT_TRUE(rows["Scheduled Tasks"].isEmpty());

    // The tasks grid: enabled timers with a next run, on the machine's clock.
    const auto grids = Grids(*f);
    // Asserted before grids[2] is used, which would otherwise read past the end of the list.
    ASSERT_EQ(grids.size(), 3);
    TStringGrid* tasks = grids[2];
    ASSERT_EQ(tasks->RowCount(), 3);
    EXPECT_EQ(tasks->Cell(0, 0), "Task");
    EXPECT_EQ(tasks->Cell(1, 0), "Start");
    EXPECT_EQ(tasks->Cell(0, 1), "on0.timer");
    // The next run is 01:00 UTC, shown an hour later in Berlin time. The disabled timer of the
    // recording has no row, so two tasks and the heading make the three rows.
    EXPECT_EQ(tasks->Cell(1, 1), "1 Jan 2026 02:00:00");
    EXPECT_EQ(tasks->Cell(0, 2), "on1.timer");
    // The gate has to open before the wait, or the worker would stay blocked until the 10 s limit
    // and the helper would fail.
    gate.Open();
    FinishWorkers(*f);
}

// A window without a machine of its own has nothing recorded. A source that is missing gets a
// status text or an empty value, and the page is still built in full.
TEST(OperatingSystemPage, FailureTextsOfAnEmptyRecording)
{
    QLocale::setDefault(QLocale::c());
    TTestWindow f;
    OpenPage(*f, piOperatingSystem);
    FinishWorkers(*f);
    const auto rows = PageRows(*f);
    EXPECT_EQ(rows["Operating System"][5], "Installation date=Unknown");
    EXPECT_EQ(rows["Operating System"][6], "Uptime=");
    EXPECT_EQ(rows["Battery / Power"], (QStringList {"Status=Unavailable"}));
    EXPECT_EQ(rows["TimeZone"][0], "TimeZone=");
    EXPECT_EQ(rows["TimeZone"][1], "GMT=");
    EXPECT_EQ(rows["Security"],
              (QStringList {"Administrator rights=No", "Firewall=Not monitored", "Mandatory access control=Unknown",
                            "Automatic Updates=Unknown"}));
    EXPECT_EQ(rows["System Update"], (QStringList {"Mode=Unknown"}));
    EXPECT_EQ(rows[".NET Frameworks installed"], (QStringList {"Status=None found"}));
    EXPECT_EQ(rows["Environment Variables - User"], (QStringList {"Status=Unavailable"}));
    EXPECT_EQ(rows["Environment Variables - Machine"], (QStringList {"Status=Unavailable"}));
    EXPECT_EQ(rows["Scheduled Tasks"], (QStringList {"Status=Unavailable (The recording holds no timers)"}));
    // No package manager data: unavailable, not empty lists.
    EXPECT_EQ(rows["Available Updates"],
              (QStringList {"Status=Unavailable (The recording holds no package manager data)"}));
    EXPECT_EQ(rows["Installed Updates"],
              (QStringList {"Status=Unavailable (The recording holds no package manager data)"}));
}

TEST(OperatingSystemPage, ScheduledTasksGridSize)
{
    // The height is one row more than the grid has, up to 13: 11 tasks and the heading are 12 rows
    // in a height of 13, and 31 rows stay at 13 and scroll. With only disabled timers the heading
    // remains, in a height of 2.
    const struct {
        const char* row;
        int enabled, disabled, done;
        int rowCount, heightRows;
    } rows[] = {
        {"11 tasks", 11, 0, 0, 12, 13},
        {"30 tasks scroll", 30, 0, 0, 31, 13},
        {"disabled and finished are counted, then dropped", 2, 3, 4, 3, 4},
        {"none listed", 0, 1, 0, 1, 2},
    };
    for (const auto& r : rows) {
        TOsMachine m(0, Timers(r.enabled, r.disabled, r.done));
        TTestWindow f(m.root);
        OpenPage(*f, piOperatingSystem);
        FinishWorkers(*f);
        // value() gives a null pointer when there is no third grid, which the assertion then
        // reports, instead of reading out of range.
        TStringGrid* tasks = Grids(*f).value(2);
        ASSERT_NE(tasks, nullptr) << r.row;
        EXPECT_EQ(tasks->RowCount(), r.rowCount) << r.row;
        EXPECT_EQ(tasks->height(), r.heightRows * tasks->DefaultRowHeight()) << r.row;
        EXPECT_GE(tasks->parentWidget()->height(), tasks->y() + tasks->height() + 6) << r.row;
    }
    // No timers at all differs from none worth listing: here a status text says so, whereas the
    // last table row above leaves a grid with only its heading.
    TOsMachine none(0, Timers(0, 0));
    TTestWindow f(none.root);
    OpenPage(*f, piOperatingSystem);
    FinishWorkers(*f);
    EXPECT_EQ(PageRows(*f)["Scheduled Tasks"], (QStringList {"Status=No tasks found"}));
}

TEST(UpdateHistoryView, DeliveredListsAndGridSizes)
{
    QLocale::setDefault(QLocale::c());
    // The grid has a heading and at most 50 updates, so 60 pending give 51 rows. With none pending
    // it keeps one row below the heading, which makes 2.
    const struct {
        const char* row;
        int pending;
        const char* status;
        int rowCount;
        bool capped;
    } rows[] = {
        {"3 pending", 3, "Ready", 4, false},
        {"60 pending", 60, "Ready", 51, true},
        {"none", 0, "No pending (not installed) updates", 2, false},
    };
    for (const auto& r : rows) {
        TOsMachine m(r.pending);
        TTestWindow f(m.root);
        OpenPage(*f, piOperatingSystem);
        FinishWorkers(*f);
        const auto page = PageRows(*f);
        EXPECT_EQ(page["Available Updates"], (QStringList {QString("Status=") + r.status})) << r.row;
        TStringGrid* avail = Grids(*f).value(0);
        ASSERT_NE(avail, nullptr);
        const int rh = avail->DefaultRowHeight();
        EXPECT_EQ(avail->RowCount(), r.rowCount) << r.row;
        // A short list is shown whole, 4 rows plus 4 pixels for three updates. A capped one gets
        // the height of 10 rows and scrolls.
        EXPECT_EQ(avail->height(), r.capped ? 10 * rh : r.rowCount * rh + 4) << r.row;
        // The group is fitted to its grid with 6 pixels below it, so it has to be resized after
        // the grid when results arrive.
        EXPECT_EQ(avail->parentWidget()->height(), avail->y() + avail->height() + 6) << r.row;
        // Needs packages 0 and 1, which carry the marks. Their 1.5 MB are rounded to "2 MB"; the
        // third column is filled only for the security origin, and the last one tells whether the
        // package is downloaded.
        if (r.pending >= 2) {
            EXPECT_EQ(avail->Cell(0, 1), "pkg0 1.0");
            EXPECT_EQ(avail->Cell(1, 1), "2 MB");
            EXPECT_EQ(avail->Cell(2, 1), "");
            EXPECT_EQ(avail->Cell(3, 1), "True");
            EXPECT_EQ(avail->Cell(2, 2), "Security");
            EXPECT_EQ(avail->Cell(3, 2), "False");
        }
        // The real history: 866 records, the newest 50 shown.
        EXPECT_EQ(page["Installed Updates"], (QStringList {"Status=Ready"}));
        TStringGrid* hist = Grids(*f).value(1);
        EXPECT_EQ(hist->RowCount(), 51);
        EXPECT_EQ(hist->height(), 10 * rh);
        EXPECT_EQ(hist->Cell(0, 1), "Install libvulkan1:amd64 1.3.239.0-1");
        EXPECT_EQ(hist->Cell(1, 1), "20 Dec 2026 20:21:40");
        EXPECT_EQ(hist->Cell(2, 1), "Succeeded");
        // The groups below moved with the grown grids.
        const QWidget* tasksGroup = Grids(*f).value(2)->parentWidget();
        EXPECT_GT(tasksGroup->y(), hist->parentWidget()->y() + hist->parentWidget()->height()) << r.row;
    }
}

TEST(UpdateHistoryView, LateResultsNeverReachANewPage)
{
    TOsMachine m;
    TTestWindow f(m.root);
    TUpdatesGate gate(platform::defaultHost());
    OpenPage(*f, piOperatingSystem);
    // Returns once the worker is held at the gate. Without this the page might be left before the
    // worker had begun to ask, which is another case.
    ASSERT_TRUE(gate.WaitForWaiting(1));
    // The user moves on while the worker still asks the package manager.
    OpenPage(*f, piCPU);
    // The lambda is called at once, so the titles can be const although PageRows fills them
    // through a pointer.
    const QStringList cpuTitles = [&] {
        QStringList t;
        PageRows(*f, &t);
        return t;
    }();
    gate.Open();
    FinishWorkers(*f);
    QStringList after;
    PageRows(*f, &after);
    EXPECT_EQ(after, cpuTitles);
    EXPECT_EQ(f->PageTitle(), "CPU");
    EXPECT_TRUE(Grids(*f).isEmpty());

    // A result of an earlier build of the page is refused by the page built
    // since, even with its grids in place.
    OpenPage(*f, piOperatingSystem);
    FinishWorkers(*f);
    TStringGrid* avail = Grids(*f).value(0);
    ASSERT_EQ(avail->RowCount(), 4);
    THotfixResults stale;
    // The token ties a result to the build of the page that asked for it. -1 is not the current
    // one, so the call below has to leave the grid untouched.
    stale.Token = -1;
    stale.Avail = {TAvailUpdRec {"stale", "1 B", "", false}};
    f->ApplyUpdateResults(stale);
    EXPECT_EQ(avail->RowCount(), 4);
    EXPECT_EQ(avail->Cell(0, 1), "pkg0 1.0");

    // Refresh on the page: the first worker is asked to stop, the second one's
    // lists are shown.
    TUpdatesGate second(platform::defaultHost());
    f->RefreshButton()->click();
    ASSERT_TRUE(second.WaitForWaiting(1));
    f->RefreshButton()->click();
    // Both workers are held at the same time, so the first has not finished when the second
    // starts. Their results can arrive only after Open.
    ASSERT_TRUE(second.WaitForWaiting(2));
    second.Open();
    FinishWorkers(*f);
    EXPECT_EQ(PageRows(*f)["Available Updates"], (QStringList {"Status=Ready"}));
    EXPECT_EQ(Grids(*f).value(0)->RowCount(), 4);
}

TEST(UpdateHistoryView, ScrollPositionStaysWhenResultsArrive)
{
    // 60 packages make the grid grow from its loading state to the full height, which moves
    // everything below it.
    TOsMachine m(60);
    TTestWindow f(m.root);
    TUpdatesGate gate(platform::defaultHost());
    OpenPage(*f, piOperatingSystem);
    QScrollBar* bar = f->PageSurface()->verticalScrollBar();
    // The bar would cut 300 down to a smaller maximum, and the later comparison would then fail
    // for the wrong reason.
    ASSERT_GT(bar->maximum(), 300);
    bar->setValue(300);
    const int contentBefore = f->PageContent()->height();
    gate.Open();
    FinishWorkers(*f);
    // Shows that the results did change the layout; an unchanged page would keep its scroll
    // position anyway.
    EXPECT_GT(f->PageContent()->height(), contentBefore);
    EXPECT_EQ(bar->value(), 300);
}

// A worker told to stop before its thread reaches its first pause point still
// counts itself out and clears the window's reference before it frees itself;
// otherwise the next stop uses a freed worker and the window waits for ever.
TEST(WorkerLifeCycle, StopBeforeTheThreadStarts)
{
    TOsMachine m;
    TTestWindow f(m.root);
    // Shared by the test and the held threads: held counts the threads that have arrived, open
    // lets them go. Both are read and written only under the lock.
    struct TStartGate {
        std::mutex lock;
        std::condition_variable changed;
        bool open = false;
        int held = 0;
    };
    // The hook holds its own share of the gate, so the gate lives as long as any copy of the hook
    // does.
    auto gate = std::make_shared<TStartGate>();
    TWorkerThread::SetStartHook([gate] {
        std::unique_lock lock(gate->lock);
        // Counted and announced before the wait, so the test can tell that a thread has arrived
        // and is held. The wait releases the lock, which lets the next thread in.
        ++gate->held;
        gate->changed.notify_all();
        gate->changed.wait(lock, [&] { return gate->open; });
    });
    // Waits until count threads have arrived in total; held is never lowered. After 10 s it gives
    // false, so a thread that does not start fails the test instead of hanging it.
    auto waitHeld = [&](int count) {
        std::unique_lock lock(gate->lock);
        return gate->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->held >= count; });
    };
    // Two builds of the page, each leaving before its worker's thread starts.
    OpenPage(*f, piOperatingSystem);
    ASSERT_TRUE(waitHeld(1));
    OpenPage(*f, piCPU);
    OpenPage(*f, piOperatingSystem);
    ASSERT_TRUE(waitHeld(2));
    OpenPage(*f, piCPU);
    {
        // The flag is set under the lock, so a thread cannot test it and then miss the
        // notification that follows.
        std::lock_guard lock(gate->lock);
        gate->open = true;
    }
    gate->changed.notify_all();
    // Both threads have already entered the hook, so removing it affects only the workers started
    // below, which then run freely.
    TWorkerThread::SetStartHook(nullptr);
    EXPECT_TRUE(f->WaitForHotfixWorkers(10000));
    // The stop of a new build finds no stale worker, and this one delivers.
    OpenPage(*f, piOperatingSystem);
    OpenPage(*f, piOperatingSystem);
    FinishWorkers(*f);
    EXPECT_EQ(PageRows(*f)["Available Updates"], (QStringList {"Status=Ready"}));
}

// A recording's update worker is not stopped when the page goes, even before
// its thread starts: the recording holds the package manager's answer.
TEST(WorkerLifeCycle, RecordingKeepsTheWorkerOfAPageLeftAtOnce)
{
    const std::string dir = MakeTempDir("os-record");
    fs::remove_all(dir);  // the recorder wants a new folder
    auto live = platform::makeLiveHost(dir);
    // The display source is dropped before the recording starts, as this page needs no graphics.
    live->display.reset();
    platform::setDefaultHost(std::move(live));
    TMainOptions options;
    options.headless = true;
    options.startMonitors = false;
    // Written by the test's thread and read by the worker's, hence atomic; shared, because the
    // hook keeps a copy of the pointer.
    auto gate = std::make_shared<std::atomic<bool>>(false);
    TWorkerThread::SetStartHook([gate] {
        while (!*gate)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    {
        TfrmMain f(options);
        f.show();
        OpenPage(f, piOperatingSystem);
        OpenPage(f, piCPU);  // leaves before the worker's thread runs
        *gate = true;
        TWorkerThread::SetStartHook(nullptr);
        // A live package manager answers here, so the limit is 60 s and not the 10 s used with
        // recordings.
        EXPECT_TRUE(f.WaitForHotfixWorkers(60000));
        f.close();
    }
    // The window is gone at this point, so the recording host can be replaced by an empty one
    // before its folder is deleted.
    platform::setDefaultHost(platform::makeSnapshotHost(MakeTempDir("os-none")));
    EXPECT_TRUE(fs::exists(dir + "/raw/apt.txt")) << "the recording lacks the package manager's answer";
    fs::remove_all(dir);
}

// The program's own window ends without waiting for a worker that is still
// asking the package manager; the worker finishes later, finds the window
// gone and delivers nothing.
TEST(WorkerLifeCycle, ExitAbandonsABlockedWorker)
{
    TOsMachine m;
    // Created on the heap so that its end can be timed. The gate below has to outlive it, as the
    // worker stays blocked there after the window is gone.
    auto* f = new TTestWindow(m.root, 96, false, [](TMainOptions& o) { o.abandonWorkersOnExit = true; });
    TUpdatesGate gate(platform::defaultHost());
    OpenPage(**f, piOperatingSystem);
    ASSERT_TRUE(gate.WaitForWaiting(1));
    // The count covers the whole process, so the value after closing is compared with this one and
    // not with a fixed 1.
    const int running = THotfixWorker::Running();
    EXPECT_GE(running, 1);
    QElapsedTimer closing;
    closing.start();
    delete f;
    // Waiting would take the full 8 s stop time.
    EXPECT_LT(closing.elapsed(), 2000) << "the window waited for the blocked worker";
    EXPECT_EQ(THotfixWorker::Running(), running) << "the worker is still blocked";
    // Opened only after both checks: the worker was still blocked when the window closed, and from
    // here on it can finish.
    gate.Open();
    QElapsedTimer waited;
    waited.start();
    // Nothing is left to wait on but the global count, so it is polled for at most 10 s. Events
    // are processed meanwhile, so a delivery to the gone window would surface here.
    while (THotfixWorker::Running() > 0 && waited.elapsed() < 10000) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    EXPECT_EQ(THotfixWorker::Running(), 0);
    QCoreApplication::processEvents();  // a delivery posted to the gone window runs nowhere
}
