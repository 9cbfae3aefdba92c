#pragma once
// What the Operating System page reads when it is built, decoded: uptime and
// time-zone texts, power status, environment files, the package manager's
// update settings, the security state and the scheduled tasks.
//
// Texts returned here are English; the page translates them when it shows
// them (the literals are marked with N_).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/OsSource.h"
#include "platform/ServicesSource.h"
#include "platform/UpdatesSource.h"

// "%d d, %d h, %d m, %d s", the days left out when there are none.
std::string UptimeText(uint64_t milliseconds);
// "GMT +01:00" for a bias of -60 minutes (UTC = local time + bias).
std::string GmtText(int biasMinutes);
// The .NET Framework 4 "Release" number as a version ("4.8"), or "Release N".
std::string DotNetReleaseText(uint32_t release);
// The automatic-update option as text; nothing known gives "Unknown".
std::string AUOptionsText(std::optional<int> option);
// A security provider's health: 0 Enabled, 1 Not monitored, 2 Disabled/Problem,
// 3 Snoozed; anything else is Unknown.
std::string ProviderHealthText(int health);

// The power status as the Windows call reports it.
struct TPowerStatus {
    uint8_t ACLineStatus = 255;         // 0 offline, 1 online, 255 unknown
    uint8_t BatteryLifePercent = 255;   // 255: no battery or unknown
    uint32_t BatteryLifeTime = 0xFFFFFFFF;  // seconds left; 0xFFFFFFFF unknown
};
// Nothing when the system has no power-supply information at all.
std::optional<TPowerStatus> DecodePowerStatus(const std::optional<std::vector<platform::PowerSupply>>& supplies);
std::string ACLineText(uint8_t status);
// "Unknown" for 255, else "N %".
std::string BatteryChargeText(uint8_t percent);
// Whole minutes left, nothing when unknown.
std::optional<uint32_t> RemainingMinutes(uint32_t seconds);

struct TNameValue {
    std::string Name;
    std::string Value;
};
// The machine's environment file: NAME=value lines, "#" comments, an optional
// "export " and quotes around the value, as pam_env reads them.
std::vector<TNameValue> ParseEnvironmentFile(const std::string& text);

// The package manager's configuration: every "A::B::C" name (lower case, as
// its lookups ignore case) with its last value.
std::map<std::string, std::string> ParseAptConfig(const std::vector<platform::PackageText>& files);
// The automatic-update option the configuration amounts to: 1 never check,
// 2 check and notify, 3 download and notify, 4 download and install.
int AptUpdateOption(const std::map<std::string, std::string>& config, bool unattendedUpgradesInstalled);

// A security row: the provider health and the products behind it.
struct TSecurityState {
    int Health = -1;
    std::string Products;  // "ufw", "AppArmor", ...
};
// The firewall units whose state counts.
std::vector<std::string> FirewallUnits();
TSecurityState FirewallState(const platform::FirewallFiles& files,
                             const std::optional<std::vector<platform::UnitState>>& units);
TSecurityState AccessControlState(const platform::AccessControlFacts& facts);
TSecurityState AutomaticUpdatesState(bool packageManagerKnown, const std::map<std::string, std::string>& config,
                                     bool unattendedUpgradesInstalled);

enum TAdminRights : int { arNone = 0, arOnRequest, arAdministrator };
// Groups whose members may become the administrator (sudo's default rules).
TAdminRights AdministratorRights(bool administrator, const std::vector<std::string>& groups, std::string* group);

struct TScheduledTask {
    std::string Name;
    bool Enabled = false;
    int64_t NextRunUnixSeconds = 0;  // UTC; 0 when there is none
};
// The next elapse of a timer on the calendar: the earlier of its realtime
// elapse and its monotonic one placed against the clocks of the query.
int64_t TimerNextRunMicroseconds(const platform::TimerFacts& timer, uint64_t nowRealtimeUs, uint64_t nowMonotonicUs);
std::vector<TScheduledTask> TimersAsTasks(const platform::TimerList& timers);
