#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"
#include "platform/Host.h"
#include "platform/RawText.h"
#include "platform/Secrets.h"
#include "platform/linux/LinuxOs.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/LinuxUpdates.h"
#include "platform/linux/RootFs.h"

namespace fs = std::filesystem;

namespace {

std::string Gzip(const std::string& text)
{
    z_stream zs {};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, text.size()) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

struct TTree {
    TTree() : root(MakeTempDir("osfacts")) {}
    ~TTree() { fs::remove_all(root); }
    void Put(const std::string& path, const std::string& text) { WriteFileBytes(root + path, text); }
    std::string root;
};

}  // namespace

TEST(Secrets, NamesAndEnvironmentFile)
{
    for (const char* name : {"GITHUB_TOKEN", "aws_secret_access_key", "DB_PASSWORD", "MYSQL_PASSWD", "GPG_KEY",
                             "GOOGLE_APPLICATION_CREDENTIALS", "XAUTHORITY", "npm_config__auth"})
        EXPECT_TRUE(platform::looksSecret(name)) << name;
    for (const char* name : {"PATH", "HOME", "LANG", "EDITOR"})
        EXPECT_FALSE(platform::looksSecret(name)) << name;
    EXPECT_EQ(platform::maskedValue("API_TOKEN", "abc123"), platform::kMaskedValue);
    EXPECT_EQ(platform::maskedValue("API_TOKEN", ""), "");
    EXPECT_EQ(platform::maskedValue("PATH", "/usr/bin"), "/usr/bin");
    EXPECT_EQ(platform::maskEnvironmentText("PATH=\"/usr/bin\"\r\nexport API_KEY=\"s3cret\"\r\n# TOKEN=comment\nEMPTY_TOKEN=\nX"),
              "PATH=\"/usr/bin\"\r\nexport API_KEY=********\r\n# TOKEN=comment\nEMPTY_TOKEN=\nX");
}

TEST(LinuxOsFacts, RecordingMasksSecretsOfTheEnvironment)
{
    const std::string dir = MakeTempDir("record-env");
    fs::remove_all(dir);
    setenv("VINTREL_TEST_SECRET", "hunter2", 1);
    setenv("VINTREL_TEST_PLAIN", "visible", 1);
    {
        auto live = platform::makeLiveHost(dir);
        const auto vars = live->os->processEnvironment();
        // The running program sees its values as they are.
        bool sawSecret = false;
        ASSERT_TRUE(vars.has_value());
        for (const auto& [k, v] : *vars)
            if (k == "VINTREL_TEST_SECRET")
                sawSecret = v == "hunter2";
        EXPECT_TRUE(sawSecret);
    }
    const std::string recorded = ReadFileBytes(dir + "/raw/environment.txt");
    EXPECT_EQ(recorded.find("hunter2"), std::string::npos);
    EXPECT_NE(recorded.find("VINTREL_TEST_SECRET=********"), std::string::npos);
    EXPECT_NE(recorded.find("VINTREL_TEST_PLAIN=visible"), std::string::npos);
    // The replay shows the mask, not the secret.
    auto replay = platform::makeSnapshotHost(dir);
    const auto replayed = replay->os->processEnvironment();
    ASSERT_TRUE(replayed.has_value());
    for (const auto& [k, v] : *replayed) {
        if (k == "VINTREL_TEST_SECRET") {
            EXPECT_EQ(v, platform::kMaskedValue);
        }
    }
    unsetenv("VINTREL_TEST_SECRET");
    unsetenv("VINTREL_TEST_PLAIN");
    fs::remove_all(dir);
}

TEST(LinuxOsFacts, ReplayOfABuiltTree)
{
    TTree t;
    t.Put("/proc/uptime", "90061.57 1000.00\n");
    t.Put("/raw/environment.txt", "HOME=/home/u\nTMPDIR=/var/tmp/u\nXDG_DATA_DIRS=/usr/share\nLANG=de_DE.UTF-8\n");
    t.Put("/raw/timezone.txt", "bias_minutes=-60\ndaylight_name=CEST\nstandard_name=CET\nzone_id=Europe/Berlin\n");
    t.Put("/raw/locale.txt", "name=de_DE.UTF-8\nlanguage_name=Deutsch\ncountry_name=Deutschland\n"
                             "english_language=German\ncurrency_symbol=\xE2\x82\xAC\ndate_format=%d.%m.%Y\ntime_format=%T\n");
    t.Put("/raw/os.txt", "install_date=1700000000\ninstall_source=root file system\n");
    t.Put("/raw/session.txt", "groups=adm,sudo,u\n");
    t.Put("/home/u/.config/user-dirs.dirs",
          "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
          "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\\\"quoted\\\"\"\nXDG_MUSIC_DIR=\"relative/ignored\"\n");
    t.Put("/home/u/.config/mimeapps.list", "[Added Associations]\nx-scheme-handler/http=other.desktop;\n"
                                           "[Default Applications]\nx-scheme-handler/http=missing.desktop;firefox-esr.desktop;\n");
    t.Put("/usr/share/applications/firefox-esr.desktop", "[Desktop Entry]\nName=Firefox ESR\nName[de]=Firefox\n"
                                                         "[Desktop Action new]\nName=New Window\n");
    t.Put("/sys/class/power_supply/BAT0/uevent",
          "POWER_SUPPLY_NAME=BAT0\nPOWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Discharging\nPOWER_SUPPLY_CAPACITY=61\n");
    t.Put("/usr/lib/dotnet/shared/Microsoft.NETCore.App/8.0.1/.version", "");
    t.Put("/usr/lib/dotnet/shared/Microsoft.NETCore.App/10.0.0/.version", "");
    t.Put("/usr/lib/dotnet/shared/Microsoft.NETCore.App/6.0.25/.version", "");
    t.Put("/usr/lib/dotnet/shared/Microsoft.AspNetCore.App/8.0.1/.version", "");
    t.Put("/opt/microsoft/powershell/7/pwsh.deps.json",
          "{\"targets\": {\".NETCoreApp,Version=v8.0/linux-x64\": {\"pwsh/7.4.1\": {}}}}");
    t.Put("/sys/module/apparmor/parameters/enabled", "Y\n");
    t.Put("/etc/ufw/ufw.conf", "ENABLED=no\n");

    auto host = platform::makeSnapshotHost(t.root);
    platform::OsSource& os = *host->os;
    EXPECT_EQ(os.millisecondsSinceBoot(), 90061570u);
    const auto tz = os.timeZone();
    EXPECT_TRUE(tz.available);
    EXPECT_EQ(tz.zoneId, "Europe/Berlin");
    EXPECT_EQ(tz.biasMinutes, -60);
    const auto loc = os.userLocale();
    EXPECT_EQ(loc.englishLanguage, "German");
    EXPECT_EQ(loc.currencySymbol, "\xE2\x82\xAC");
    EXPECT_EQ(os.installDate().unixSeconds, 1700000000);
    EXPECT_EQ(os.userGroups(), (std::vector<std::string> {"adm", "sudo", "u"}));

    const auto f = os.systemFolders();
    EXPECT_EQ(f.temp, "/var/tmp/u/");
    EXPECT_EQ(f.home, "/home/u");
    EXPECT_EQ(f.desktop, "/home/u/Schreibtisch");
    EXPECT_EQ(f.documents, "/home/u/Dokumente\"quoted\"");
    EXPECT_EQ(f.config, "/home/u/.config");
    EXPECT_EQ(f.data, "/home/u/.local/share");

    const auto browser = os.defaultWebBrowser();
    EXPECT_EQ(browser.desktopId, "firefox-esr.desktop");
    EXPECT_EQ(browser.name, "Firefox ESR");

    const auto supplies = os.powerSupplies();
    ASSERT_TRUE(supplies.has_value());
    ASSERT_EQ(supplies->size(), 1u);
    EXPECT_EQ(supplies->at(0).properties.at("CAPACITY"), "61");

    const auto dotnet = os.dotnetRuntimes();
    ASSERT_EQ(dotnet.size(), 2u);
    EXPECT_EQ(dotnet[1].name, "Microsoft.NETCore.App");
    EXPECT_EQ(dotnet[1].versions, (std::vector<std::string> {"6.0.25", "8.0.1", "10.0.0"}));
    EXPECT_EQ(os.powerShellVersion(), "7.4.1");
    EXPECT_EQ(os.accessControl().apparmorEnabled, true);
    EXPECT_FALSE(os.accessControl().activeModules.has_value());
    EXPECT_EQ(os.firewallFiles().ufwConf, "ENABLED=no\n");
    EXPECT_FALSE(os.machineEnvironmentText().has_value());

    // An empty recording: every fact unavailable, nothing of this host.
    TTree empty;
    auto none = platform::makeSnapshotHost(empty.root);
    EXPECT_FALSE(none->os->timeZone().available);
    EXPECT_FALSE(none->os->userLocale().available);
    EXPECT_FALSE(none->os->millisecondsSinceBoot().has_value());
    EXPECT_FALSE(none->os->powerSupplies().has_value());
    EXPECT_FALSE(none->os->processEnvironment().has_value());
    EXPECT_EQ(none->os->systemFolders().temp, "/tmp/");
    EXPECT_EQ(none->os->systemFolders().desktop, "");
    EXPECT_FALSE(none->services->timers().ok);
    EXPECT_FALSE(none->services->unitStates({"ufw.service"}).has_value());
}

// On the live machine the lists are looked for by name (the folder holds
// thousands of files): plain, native architecture, or one dpkg accepts.
TEST(LinuxUpdates, InstalledPackagesByArchitecture)
{
    TTree t;
    t.Put("/var/lib/dpkg/arch", "amd64\ni386\n");
    t.Put("/var/lib/dpkg/info/unattended-upgrades.list", "/usr/bin/unattended-upgrade\n");
    t.Put("/var/lib/dpkg/info/libgl1:i386.list", "/usr/lib/i386-linux-gnu\n");
    t.Put("/var/lib/dpkg/info/libfoo:s390x.list", "/usr/lib\n");
    t.Put("/var/lib/dpkg/info/ufw.md5sums", "");
    platform::linuxhost::RootFs files(t.root);
    platform::linuxhost::LinuxUpdates live(platform::linuxhost::Context {files, false, nullptr});
    platform::linuxhost::LinuxUpdates recorded(platform::linuxhost::Context {files, true, nullptr});
    EXPECT_TRUE(live.packageInstalled("unattended-upgrades"));
    EXPECT_TRUE(live.packageInstalled("libgl1"));
    EXPECT_FALSE(live.packageInstalled("ufw"));
    EXPECT_FALSE(live.packageInstalled("libfoo")) << "an architecture dpkg does not accept";
    EXPECT_TRUE(recorded.packageInstalled("libfoo")) << "a recording of another architecture's machine";
}

TEST(LinuxUpdates, LogsConfigurationAndRecordedLists)
{
    TTree t;
    t.Put("/var/log/apt/history.log", "current");
    t.Put("/var/log/apt/history.log.1", "one");
    t.Put("/var/log/apt/history.log.2.gz", Gzip("two"));
    t.Put("/var/log/apt/history.log.3.gz", "not gzip at all");
    t.Put("/var/log/apt/term.log", "not a history");
    t.Put("/var/log/apt/history.log.old", "not a rotation");
    for (const char* name : {"20auto-upgrades", "50unattended-upgrades.dpkg-old", "99local.conf", "notes.txt",
                             "70debconf", "10x~", "60disabled.disabled"})
        t.Put(std::string("/etc/apt/apt.conf.d/") + name, name);
    t.Put("/etc/apt/apt.conf", "main");
    t.Put("/var/lib/dpkg/info/unattended-upgrades.list", "/usr/bin/unattended-upgrade\n");
    t.Put("/var/lib/dpkg/info/libc6:amd64.list", "/lib\n");

    platform::PendingPackages pending;
    pending.ok = true;
    platform::PendingPackage p;
    p.name = "libssh2-1";
    p.summary = "SSH2 client-side library\nwith a second line";
    p.downloadSize = 175976;
    p.held = true;
    p.origins = {{"Debian", "Debian-Security", "oldstable-security", "bookworm-security", "deb.debian.org"}};
    pending.packages = {p};
    t.Put("/raw/apt.txt", platform::linuxhost::formatPendingPackages(true, "", &pending));

    auto host = platform::makeSnapshotHost(t.root);
    auto logs = host->updates->historyLogs();
    std::map<std::string, std::string> byName;
    for (auto& l : logs)
        byName[l.name] = l.text;
    EXPECT_EQ(byName, (std::map<std::string, std::string> {
                          {"history.log", "current"}, {"history.log.1", "one"}, {"history.log.2.gz", "two"}}));

    std::vector<std::string> conf;
    for (const auto& c : host->updates->packageManagerConfig())
        conf.push_back(c.name);
    EXPECT_EQ(conf, (std::vector<std::string> {"20auto-upgrades", "70debconf", "99local.conf", "apt.conf"}));

    EXPECT_TRUE(host->updates->packageInstalled("unattended-upgrades"));
    EXPECT_TRUE(host->updates->packageInstalled("libc6"));
    EXPECT_FALSE(host->updates->packageInstalled("ufw"));
    EXPECT_FALSE(host->updates->packageInstalled("../../etc/passwd"));

    std::string error;
    EXPECT_TRUE(host->updates->packageManagerAvailable(error));
    const auto back = host->updates->pendingPackages();
    ASSERT_TRUE(back.ok);
    ASSERT_EQ(back.packages.size(), 1u);
    EXPECT_EQ(back.packages[0].summary, p.summary);
    EXPECT_TRUE(back.packages[0].held);
    EXPECT_EQ(back.packages[0].downloadSize, 175976u);
    ASSERT_EQ(back.packages[0].origins.size(), 1u);
    EXPECT_EQ(back.packages[0].origins[0].codename, "bookworm-security");
    // A corrupt count never makes the reader run away.
    const auto wild = platform::linuxhost::parsePendingPackages("pending_ok=1\ncount=99999999999999\n");
    EXPECT_TRUE(wild.ok);
    EXPECT_LE(wild.packages.size(), 100000u);
}

TEST(LinuxUpdates, HistoryWithoutAskingThePackageManager)
{
    // A live system with dpkg's database has APT's history log; a recording
    // keeps the answer it recorded, here that the package manager was not
    // available.
    TTree t;
    t.Put("/var/lib/dpkg/status", "Package: libc6\n");
    t.Put("/raw/apt.txt", platform::linuxhost::formatPendingPackages(false, "APT cannot be initialised", nullptr));
    platform::linuxhost::RootFs files(t.root);
    platform::linuxhost::LinuxUpdates live(platform::linuxhost::Context {files, false, nullptr});
    platform::linuxhost::LinuxUpdates recorded(platform::linuxhost::Context {files, true, nullptr});
    std::string error;
    EXPECT_TRUE(live.historyAvailable(error)) << error;
    EXPECT_FALSE(recorded.historyAvailable(error));
    EXPECT_EQ(error, "APT cannot be initialised");
    EXPECT_FALSE(recorded.packageManagerAvailable(error));
}

TEST(LinuxUpdates, Gunzip)
{
    const std::string text(200000, 'x');
    const std::string gz = Gzip(text);
    EXPECT_EQ(platform::linuxhost::gunzip(gz, 1 << 20), text);
    // Concatenated members, trailing garbage, a truncated file, a limit.
    EXPECT_EQ(platform::linuxhost::gunzip(Gzip("ab") + Gzip("cd"), 100), "abcd");
    EXPECT_EQ(platform::linuxhost::gunzip(Gzip("ab") + std::string(8, '\0'), 100), "ab");
    const auto partial = platform::linuxhost::gunzip(gz.substr(0, gz.size() / 2), 1 << 20);
    ASSERT_TRUE(partial.has_value());
    EXPECT_LT(partial->size(), text.size());
    EXPECT_FALSE(platform::linuxhost::gunzip(gz, 1000).has_value());
    EXPECT_FALSE(platform::linuxhost::gunzip("plain text", 100).has_value());
    EXPECT_EQ(platform::linuxhost::gunzip("", 100).value_or(""), "");
}

TEST(LinuxServices, RecordedTimers)
{
    platform::TimerList list;
    list.ok = true;
    list.nowRealtimeUs = 1767225600000000;
    list.nowMonotonicUs = 3600000000;
    platform::TimerFacts t;
    t.name = "apt-daily.timer";
    t.description = "Daily apt download activities";
    t.activeState = "active";
    t.nextElapseRealtimeUs = 1767232800000000;
    list.timers = {t};
    const auto back = platform::linuxhost::parseTimerList(platform::linuxhost::formatTimerList(list));
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.nowMonotonicUs, list.nowMonotonicUs);
    ASSERT_EQ(back.timers.size(), 1u);
    EXPECT_EQ(back.timers[0].description, t.description);
    EXPECT_EQ(back.timers[0].nextElapseRealtimeUs, t.nextElapseRealtimeUs);
}

TEST(LinuxOsFacts, InstallDateCandidates)
{
    using platform::linuxhost::chooseInstallDate;
    const int64_t now = 1767225600;  // 2026-01-01
    const struct {
        const char* row;
        std::vector<int64_t> logs;
        std::optional<int64_t> root, machineId;
        std::optional<int64_t> date;
        const char* source;
    } rows[] = {
        {"installer log, oldest entry", {1700000500, 1700000000, 0}, 1690000000, 1700000100, 1700000000,
         "installer log"},
        {"image built without a clock", {}, 0, 1710000000, 1710000000, "machine id"},
        {"root file system", {}, 1690000000, 1700000000, 1690000000, "root file system"},
        {"a log time in the future", {now + 90000}, std::nullopt, std::nullopt, std::nullopt, ""},
        {"nothing believable", {0}, 0, 86400, std::nullopt, ""},
    };
    for (const auto& r : rows) {
        const auto facts = chooseInstallDate(r.logs, r.root, r.machineId, now);
        EXPECT_EQ(facts.unixSeconds, r.date) << r.row;
        EXPECT_EQ(facts.source, r.source) << r.row;
    }
}
