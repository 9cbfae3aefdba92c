/*
 * Checks the functions that turn raw system facts into the texts, modes and health codes of the
 * operating system page. Facts are passed in as plain values, so no host object is needed, and
 * only the apt test reads fixture files. A recurring rule is that a fact which could not be read
 * (std::nullopt, -1 or 255) must stay distinct from one that was read and is empty, zero or off.
 * Table rows carry a name that is printed when a check fails.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/os/Zel_OS.h"
#include "engine/os/Zel_OSFacts.h"

namespace {

platform::PowerSupply Supply(const std::string& name, std::map<std::string, std::string> props)
{
    return {name, std::move(props)};
}

// Files are returned in the order of the names. That order matters, because later apt files
// override earlier ones.
std::vector<platform::PackageText> AptConfFixture(const std::vector<std::string>& names)
{
    std::vector<platform::PackageText> files;
    for (const auto& n : names)
        files.push_back({n, ReadFileBytes(TestFixtures() + "/apt/apt.conf.d/" + n)});
    return files;
}

}  // namespace

TEST(OSPageTexts, UptimeGmtReleaseAndModes)
{
    // The input is in milliseconds: 90061 s is 86400 + 3600 + 60 + 1. The day part is left out
    // when zero, and a started second is cut off, so 59999 shows 59 s.
    EXPECT_EQ(UptimeText(90061000), "1 d, 1 h, 1 m, 1 s");
    EXPECT_EQ(UptimeText(59999), "0 h, 0 m, 59 s");
    EXPECT_EQ(UptimeText(0), "0 h, 0 m, 0 s");
    // The cast keeps the product in 64 bits: 400 * 86400000 is about 34.6 billion and would
    // overflow an int.
    EXPECT_EQ(UptimeText(uint64_t(400) * 86400000 + 23 * 3600000), "400 d, 23 h, 0 m, 0 s");

    // The bias is the minutes to add to local time to reach UTC, so the printed sign is the
    // opposite: 300 becomes -05:00. Minutes must survive for negative values too: -765 is 12 hours
    // 45 minutes.
    const struct {
        int bias;
        const char* text;
    } zones[] = {{-60, "GMT +01:00"}, {300, "GMT -05:00"}, {0, "GMT +00:00"}, {-330, "GMT +05:30"},
                 {-765, "GMT +12:45"}, {570, "GMT -09:30"}};
    for (const auto& z : zones)
        EXPECT_EQ(GmtText(z.bias), z.text) << z.bias;

    EXPECT_EQ(DotNetReleaseText(528040), "4.8");
    EXPECT_EQ(DotNetReleaseText(378758), "4.5.1");
    // An unlisted release number is shown as it is, while 0 means there is nothing to show.
    EXPECT_EQ(DotNetReleaseText(533320), "Release 533320");
    EXPECT_EQ(DotNetReleaseText(0), "");
    // A setting that is absent reads "Unknown", but a present value without a text keeps its
    // number visible, as 7 does below.
    EXPECT_EQ(AUOptionsText(std::nullopt), "Unknown");
    EXPECT_EQ(AUOptionsText(3), "Auto download, notify install");
    EXPECT_EQ(AUOptionsText(7), "AUOptions=7");
    EXPECT_EQ(ProviderHealthText(2), "Disabled/Problem");
    EXPECT_EQ(ProviderHealthText(-1), "Unknown");
    EXPECT_EQ(ProviderHealthText(9), "Unknown");
    EXPECT_EQ(ExpandTimePattern("%T"), "%H:%M:%S");
    // A doubled percent sign is a literal one, so the T after it must not be expanded. This means
    // the pattern has to be read in pairs, not searched for "%T".
    EXPECT_EQ(ExpandTimePattern("%d.%m.%Y %%T %r"), "%d.%m.%Y %%T %I:%M:%S %p");
}

TEST(OSPagePower, SuppliesAsPowerStatus)
{
    // The system has no power-supply class at all.
    EXPECT_FALSE(DecodePowerStatus(std::nullopt).has_value());

    // In the expected values 255 and 0xFFFFFFFF mean unknown. An empty list differs from the
    // missing class above: it is a desktop, taken to be on mains power.
    const struct {
        const char* row;
        std::vector<platform::PowerSupply> supplies;
        uint8_t ac, percent;
        uint32_t seconds;
    } rows[] = {
        {"desktop without battery", {}, 1, 255, 0xFFFFFFFF},
        {"laptop on battery, energy",
         {Supply("AC", {{"TYPE", "Mains"}, {"ONLINE", "0"}}),
          Supply("BAT0", {{"TYPE", "Battery"}, {"STATUS", "Discharging"}, {"ENERGY_NOW", "30000000"},
                          {"ENERGY_FULL", "40000000"}, {"POWER_NOW", "20000000"}, {"CAPACITY", "74"}})},
         0, 75, 5400},
        {"charge counters, negative current",
         {Supply("BAT1", {{"TYPE", "Battery"}, {"STATUS", "Discharging"}, {"CHARGE_NOW", "2000000"},
                          {"CHARGE_FULL", "4000000"}, {"CURRENT_NOW", "-1000000"}})},
         0, 50, 7200},
        {"charging on mains",
         {Supply("ADP1", {{"TYPE", "Mains"}, {"ONLINE", "1"}}),
          Supply("BAT0", {{"TYPE", "Battery"}, {"STATUS", "Charging"}, {"CAPACITY", "42"}})},
         1, 42, 0xFFFFFFFF},
        {"two batteries",
         {Supply("BAT0", {{"TYPE", "Battery"}, {"STATUS", "Full"}, {"ENERGY_NOW", "10"}, {"ENERGY_FULL", "10"}}),
          Supply("BAT1", {{"TYPE", "Battery"}, {"STATUS", "Full"}, {"ENERGY_NOW", "0"}, {"ENERGY_FULL", "30"}})},
         1, 25, 0xFFFFFFFF},
        {"mouse battery only",
         {Supply("hidpp_battery_0", {{"TYPE", "Battery"}, {"SCOPE", "Device"}, {"CAPACITY", "5"},
                                     {"STATUS", "Discharging"}})},
         1, 255, 0xFFFFFFFF},
        {"time to empty only",
         {Supply("BAT0", {{"TYPE", "Battery"}, {"STATUS", "Discharging"}, {"TIME_TO_EMPTY_NOW", "600"}})},
         0, 255, 600},
        {"unknown battery state", {Supply("BAT0", {{"TYPE", "Battery"}, {"STATUS", "Unknown"}})}, 255, 255,
         0xFFFFFFFF},
    };
    for (const auto& r : rows) {
        // Counters win over the reported capacity: 30 / 40 gives 75 and not 74, and 30 / 20 of an
        // hour is 5400 s. The sign of the current is ignored. Several batteries are summed before
        // dividing, (10 + 0) / (10 + 30) = 25 %. Batteries with device scope are skipped. Without
        // a mains entry the line status follows the battery: discharging gives 0, full gives 1,
        // unknown gives 255.
        const auto st = DecodePowerStatus(r.supplies);
        ASSERT_TRUE(st.has_value()) << r.row;
        EXPECT_EQ(st->ACLineStatus, r.ac) << r.row;
        EXPECT_EQ(st->BatteryLifePercent, r.percent) << r.row;
        EXPECT_EQ(st->BatteryLifeTime, r.seconds) << r.row;
    }
    EXPECT_EQ(ACLineText(1), "Online");
    EXPECT_EQ(ACLineText(255), "Unknown");
    EXPECT_EQ(BatteryChargeText(255), "Unknown");
    EXPECT_EQ(BatteryChargeText(75), "75 %");
    EXPECT_EQ(RemainingMinutes(5400), 90u);
    // Minutes are cut off, not rounded, and the unknown marker must give no value instead of a
    // huge number.
    EXPECT_EQ(RemainingMinutes(119), 1u);
    EXPECT_FALSE(RemainingMinutes(0xFFFFFFFF).has_value());
}

TEST(OSPageEnvironment, MachineFile)
{
    const auto vars = ParseEnvironmentFile(
        "# set by the administrator\n\nPATH=\"/usr/local/bin:/usr/bin\"\nexport EDITOR=vim\n"
        "LANG='de_DE.UTF-8'\n  SPACED = value with spaces \nno equals sign\n=nameless\nEMPTY=\r\n");
    // Of the lines above, the comment, the blank line, the one without an equals sign and the one
    // without a name are dropped. A variable with an empty value is kept, and the carriage return
    // after it is not part of the value. Stopping here on a wrong count protects the indexing
    // below.
    ASSERT_EQ(vars.size(), 5u);
    EXPECT_EQ(vars[0].Name, "PATH");
    EXPECT_EQ(vars[0].Value, "/usr/local/bin:/usr/bin");
    EXPECT_EQ(vars[1].Name, "EDITOR");
    EXPECT_EQ(vars[2].Value, "de_DE.UTF-8");
    EXPECT_EQ(vars[3].Name, "SPACED");
    EXPECT_EQ(vars[3].Value, "value with spaces");
    EXPECT_EQ(vars[4].Value, "");
}

TEST(OSPageUpdates, AptConfigurationAndMode)
{
    // This machine's own apt.conf.d: lists, nested blocks, comments; no periodic settings.
    const auto real = ParseAptConfig(AptConfFixture({"01autoremove", "20packagekit", "50appstream", "70debconf",
                                                     "docker-clean"}));
    // Names are stored in lower case with their nesting joined by "::". Since at() throws for an
    // absent key, this shows a setting that exists with an empty value, while the count of 0 below
    // shows a name that was not entered at all.
    EXPECT_EQ(real.at("dir::cache::pkgcache"), "");
    EXPECT_EQ(real.at("acquire::indextargets::deb::dep-11::keepcompressedas"), "gz");
    EXPECT_EQ(real.count("apt::neverautoremove"), 0u);
    EXPECT_EQ(AptUpdateOption(real, true), 1);

    EXPECT_EQ(AptUpdateOption(ParseAptConfig(AptConfFixture({"10periodic"})), true), 2);
    const auto unattended = ParseAptConfig(AptConfFixture({"10periodic", "20auto-upgrades"}));
    // The modes build on each other: 1 with no periodic settings, 2 with the periodic file alone,
    // 4 when unattended upgrades are on as well.
    EXPECT_EQ(AptUpdateOption(unattended, true), 4);
    // Configured, but the program that would install is gone.
    EXPECT_EQ(AptUpdateOption(unattended, false), 2);

    // Later files win; nested and flat names are the same setting; case does not matter.
    const auto nested = ParseAptConfig(
        {{"a", "APT::Periodic::Unattended-Upgrade \"1\";"},
         {"b", "apt { periodic { unattended-upgrade \"0\"; Download-Upgradeable-Packages 1; }; };\n"
               "/* block\ncomment */ APT::Periodic::Enable \"1\"; # trailing"}});
    EXPECT_EQ(nested.at("apt::periodic::unattended-upgrade"), "0");
    // The upgrade was switched off by the later file, so the download setting decides and gives 3.
    EXPECT_EQ(AptUpdateOption(nested, true), 3);
    EXPECT_EQ(nested.at("apt::periodic::enable"), "1");
    // Unbalanced braces and a cut quote do not stop the reader.
    const auto broken = ParseAptConfig({{"c", "}}} A { B \"1\"; C \"unterminated"}});
    // Closing braces with nothing open are skipped and must not take the nesting below zero, or A
    // would no longer be read as a top-level block.
    EXPECT_EQ(broken.at("a::b"), "1");
    // Form feeds and vertical tabs are blanks too (they once stopped the reader
    // from advancing).
    EXPECT_EQ(ParseAptConfig({{"d", "A\f{\vB \"2\";\f};"}}).at("a::b"), "2");
}

TEST(OSPageSecurity, FirewallAccessControlRights)
{
    using Units = std::optional<std::vector<platform::UnitState>>;
    auto unit = [](const char* name, const char* load, const char* active) {
        return platform::UnitState {name, load, active, ""};
    };
    platform::FirewallFiles ufwOn;
    ufwOn.ufwConf = "# /etc/ufw/ufw.conf\nENABLED=yes\nLOGLEVEL=low\n";
    platform::FirewallFiles debianDefault;  // nftables ships its file, its service is off
    debianDefault.nftablesConfigured = true;
    // Health 0 is working, 1 nothing found, 2 present but off or failed, and -1 cannot tell. The
    // ufw file states whether it is enabled, so it is enough without the bus. An nftables file
    // proves nothing by itself, so without unit states the result is -1 and no product is named. A
    // unit whose load state is "not-found" does not count as installed.
    const struct {
        const char* row;
        platform::FirewallFiles files;
        Units units;
        int health;
        const char* products;
    } rows[] = {
        {"ufw enabled, no bus", ufwOn, std::nullopt, 0, "ufw"},
        {"nftables active", debianDefault, Units {{unit("nftables.service", "loaded", "active")}}, 0, "nftables"},
        {"nftables off", debianDefault, Units {{unit("nftables.service", "loaded", "inactive")}}, 2, "nftables"},
        {"nftables, no bus", debianDefault, std::nullopt, -1, ""},
        {"firewalld unit only", {}, Units {{unit("firewalld.service", "loaded", "failed")}}, 2, "firewalld"},
        {"nothing", {}, Units {{unit("ufw.service", "not-found", "inactive")}}, 1, ""},
    };
    for (const auto& r : rows) {
        const TSecurityState st = FirewallState(r.files, r.units);
        EXPECT_EQ(st.Health, r.health) << r.row;
        EXPECT_EQ(st.Products, r.products) << r.row;
    }

    platform::AccessControlFacts aa;
    aa.activeModules = "lockdown,capability,landlock,yama,apparmor";
    aa.apparmorEnabled = true;
    // The module must also appear in the active list. The enabled flag stays true in the next case
    // and does not save it.
    EXPECT_EQ(AccessControlState(aa).Health, 0);
    EXPECT_EQ(AccessControlState(aa).Products, "AppArmor");
    aa.activeModules = "lockdown,capability,yama";  // the module is built in but not active
    EXPECT_EQ(AccessControlState(aa).Health, 2);
    platform::AccessControlFacts se;
    // Enforce value 0 means SELinux is there but only permissive, so it is named as the product
    // and still reported as 2. With no facts at all the result is -1.
    se.selinuxEnforce = 0;
    EXPECT_EQ(AccessControlState(se).Health, 2);
    EXPECT_EQ(AccessControlState(se).Products, "SELinux");
    EXPECT_EQ(AccessControlState({}).Health, -1);

    // With the first argument false the state is unknown. The same empty settings give 2 once it
    // is true.
    EXPECT_EQ(AutomaticUpdatesState(false, {}, true).Health, -1);
    EXPECT_EQ(AutomaticUpdatesState(true, {{"apt::periodic::unattended-upgrade", "1"}}, true).Health, 0);
    EXPECT_EQ(AutomaticUpdatesState(true, {}, true).Health, 2);

    std::string group;
    // The first argument settles the matter without looking at any group.
    EXPECT_EQ(AdministratorRights(true, {}, &group), arAdministrator);
    // The first two groups do not count, so the search has to go through the whole list and report
    // the one that matched.
    EXPECT_EQ(AdministratorRights(false, {"adm", "users", "wheel"}, &group), arOnRequest);
    EXPECT_EQ(group, "wheel");
    EXPECT_EQ(AdministratorRights(false, {"users"}, &group), arNone);
}

TEST(OSPageTasks, TimersAsScheduledTasks)
{
    platform::TimerList list;
    list.ok = true;
    // Both clocks are given for the same moment. A monotonic time is put on the calendar as this
    // value plus its distance from the monotonic one below.
    list.nowRealtimeUs = 1767225600000000;  // 2026-01-01 00:00 UTC
    list.nowMonotonicUs = 3600000000;       // an hour after boot
    // A 0 for either clock means the timer has no next run on it.
    auto timer = [](const char* name, const char* state, uint64_t realtime, uint64_t monotonic) {
        platform::TimerFacts t;
        t.name = name;
        t.activeState = state;
        t.nextElapseRealtimeUs = realtime;
        t.nextElapseMonotonicUs = monotonic;
        return t;
    };
    list.timers = {
        timer("apt-daily.timer", "active", 1767232800000000, 0),  // 02:00
        // 15 minutes after boot plus a day: on the calendar a day minus 45 minutes from now.
        timer("systemd-tmpfiles-clean.timer", "active", 0, 3600000000 + 86400000000 - 2700000000),
        // Both clocks: the earlier one wins.
        timer("e2scrub_all.timer", "active", 1767312000000000, 3600000000 + 60000000),
        timer("fstrim.timer", "inactive", 1767312000000000, 0),
        timer("man-db.timer", "active", 0, 0),
    };
    const auto tasks = TimersAsTasks(list);
    ASSERT_EQ(tasks.size(), 5u);
    EXPECT_EQ(tasks[0].NextRunUnixSeconds, 1767232800);
    // The timer stands at 87300 s after boot and now is 3600 s, so 83700 s remain, the same as a
    // day minus 45 minutes.
    EXPECT_EQ(tasks[1].NextRunUnixSeconds, 1767225600 + 86400 - 2700);
    // The calendar time is a full day ahead and the monotonic one only 60 s, so the latter is
    // taken.
    EXPECT_EQ(tasks[2].NextRunUnixSeconds, 1767225600 + 60);
    // Inactive timers are kept in the list and marked, so the tasks stay in step with the input.
    EXPECT_FALSE(tasks[3].Enabled);
    EXPECT_TRUE(tasks[4].Enabled);
    // With no run on either clock the result must be 0. Converting the monotonic 0 as if it were a
    // time would give the moment of boot.
    EXPECT_EQ(tasks[4].NextRunUnixSeconds, 0);
    // A monotonic elapse already behind the clock of the query stays in the past.
    EXPECT_EQ(TimerNextRunMicroseconds(timer("x", "active", 0, 1000000), list.nowRealtimeUs, list.nowMonotonicUs),
              static_cast<int64_t>(list.nowRealtimeUs) - 3599000000);
}
