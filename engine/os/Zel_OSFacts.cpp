/*
 * Turns raw system facts handed in by the caller into codes, records and short English texts. The
 * functions share no mutable state, so they can be called in any order, except where one takes
 * another's result. ParseAptConfig builds the map that AptUpdateOption reads,
 * AutomaticUpdatesState reduces that option to a health code, and AUOptionsText and
 * ProviderHealthText put such codes into words. DecodePowerStatus likewise yields the numbers that
 * ACLineText, BatteryChargeText and RemainingMinutes present. Missing data travels as an empty
 * optional, an empty string or a reserved value such as 255 or -1, not as an error.
 */
#include "engine/os/Zel_OSFacts.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "engine/core/TextUtils.h"
#include "i18n/Translation.h"
#include "platform/RawText.h"

namespace {

// A missing key, text without a leading number, and "nan" or "inf" all give nothing, so callers
// can do arithmetic on any value they get. Text after the number is ignored.
std::optional<double> Number(const std::map<std::string, std::string>& props, const char* key)
{
    const auto it = props.find(key);
    if (it == props.end())
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(it->second.c_str(), &end);
    if (end == it->second.c_str() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// A missing property and a blank one both come back as an empty string; callers treat them alike.
std::string Prop(const std::map<std::string, std::string>& props, const char* key)
{
    const auto it = props.find(key);
    return it == props.end() ? std::string() : Trim(it->second);
}

// The key is lowered because ParseAptConfig stores its names in lower case. A missing setting and
// text without a leading number both read as 0, which the callers take as switched off.
int ConfigInt(const std::map<std::string, std::string>& config, const char* key)
{
    const auto it = config.find(LowerCase(key));
    if (it == config.end())
        return 0;
    // APT reads "true"/"yes" as 1 for integers, as FindI does with booleans.
    const std::string v = LowerCase(Trim(it->second));
    if (v == "true" || v == "yes" || v == "on")
        return 1;
    return std::atoi(v.c_str());
}

std::string Join(const std::vector<std::string>& items)
{
    std::string out;
    for (const auto& s : items)
        out += (out.empty() ? "" : ", ") + s;
    return out;
}

// Whole items are compared, case included, so a name that merely contains the wanted one does not
// match.
bool ListHas(const std::string& commaList, const std::string& item)
{
    for (const auto& s : SplitString(commaList, ','))
        if (Trim(s) == item)
            return true;
    return false;
}

// Tokens of apt.conf: names, quoted values, braces and semicolons.
struct TAptToken {
    // The text is filled for Word and Quoted only. The two stay apart because a Word can be a name
    // or a value, while a Quoted token can only be a value.
    enum Kind { Word, Quoted, Open, Close, Semi } kind;
    std::string text;
};

// Accepts any input without failing: an unclosed quote or block comment simply runs to the end of
// the text. Comment signs count only where a token could start, so an unquoted word such as a//b
// stays whole.
std::vector<TAptToken> AptTokens(const std::string& s)
{
    std::vector<TAptToken> tokens;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        // Every blank the word scan below stops at, form feeds included.
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        // "#" starts a comment (and the #clear/#include directives, which the
        // update settings never use) anywhere outside a value.
        if (c == '#' || (c == '/' && i + 1 < s.size() && s[i + 1] == '/')) {
            while (i < s.size() && s[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const auto end = s.find("*/", i + 2);
            i = end == std::string::npos ? s.size() : end + 2;
            continue;
        }
        if (c == '{' || c == '}' || c == ';') {
            tokens.push_back({c == '{' ? TAptToken::Open : c == '}' ? TAptToken::Close : TAptToken::Semi, {}});
            ++i;
            continue;
        }
        if (c == '"') {
            // A value ends at the next quote, whatever stands before it; there are no escapes.
            // Without a closing quote, stop is the text's size and i lands one past it, which
            // still ends the loop.
            const auto end = s.find('"', i + 1);
            const std::size_t stop = end == std::string::npos ? s.size() : end;
            tokens.push_back({TAptToken::Quoted, s.substr(i + 1, stop - i - 1)});
            i = stop + 1;
            continue;
        }
        // The character at i has passed all the tests above, so the word is at least one character
        // long and the outer loop moves forward.
        std::size_t j = i;
        while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j])) && s[j] != '{' && s[j] != '}' &&
               s[j] != ';' && s[j] != '"')
            ++j;
        tokens.push_back({TAptToken::Word, s.substr(i, j - i)});
        i = j;
    }
    return tokens;
}

}  // namespace

// Each unit is the total in that unit, less what the next larger one holds. 90061000 ms is 25
// whole hours, so it gives 1 day and 25 % 24 = 1 hour: "1 d, 1 h, 1 m, 1 s".
std::string UptimeText(uint64_t t)
{
    const uint64_t days = t / 86400000, hours = t / 3600000 % 24, minutes = t / 60000 % 60, seconds = t / 1000 % 60;
    if (days != 0)
        return fmt::sprintf("%d d, %d h, %d m, %d s", days, hours, minutes, seconds);
    return fmt::sprintf("%d h, %d m, %d s", hours, minutes, seconds);
}

std::string GmtText(int bias)
{
    // The sign is taken off first because the remainder of a negative number is negative too. A
    // bias of -330 gives 330 / 60 = 5 and 330 % 60 = 30, shown as "GMT +05:30"; a bias of 0 shows
    // a plus.
    const int magnitude = std::abs(bias);
    return fmt::sprintf("GMT %s%.2d:%.2d", bias > 0 ? "-" : "+", magnitude / 60, magnitude % 60);
}

// Only exact numbers from the table become a version; no range is assumed, so an unlisted one is
// shown as it is. Zero means no release and gives an empty text.
std::string DotNetReleaseText(uint32_t release)
{
    static const struct {
        uint32_t Release;
        const char* Version;
    } kReleases[] = {
        {378389, "4.5"},   {378675, "4.5.1"}, {378758, "4.5.1"}, {379893, "4.5.2"}, {393295, "4.6"},
        {393297, "4.6"},   {394254, "4.6.1"}, {394271, "4.6.1"}, {394802, "4.6.2"}, {394806, "4.6.2"},
        {460798, "4.7"},   {460805, "4.7"},   {461308, "4.7.1"}, {461310, "4.7.1"}, {461808, "4.7.2"},
        {461814, "4.7.2"}, {528040, "4.8"},   {528049, "4.8"},   {528372, "4.8"},   {528449, "4.8"},
    };
    if (release == 0)
        return {};
    for (const auto& r : kReleases)
        if (r.Release == release)
            return r.Version;
    return "Release " + std::to_string(release);
}

// An absent option and an unlisted one stay distinguishable: no value gives "Unknown", while 5
// gives "AUOptions=5". The cases 1 to 4 match the results of AptUpdateOption.
std::string AUOptionsText(std::optional<int> option)
{
    if (!option)
        return N_("Unknown");
    switch (*option) {
    case 1: return N_("Never check");
    case 2: return N_("Notify before download");
    case 3: return N_("Auto download, notify install");
    case 4: return N_("Auto download and schedule install");
    default: return "AUOptions=" + std::to_string(*option);
    }
}

// The default Health of TSecurityState, -1, falls through to "Unknown".
std::string ProviderHealthText(int health)
{
    switch (health) {
    case 0: return N_("Enabled");
    case 1: return N_("Not monitored");
    case 2: return N_("Disabled/Problem");
    case 3: return N_("Snoozed");
    default: return N_("Unknown");
    }
}

// Works in three steps: sort the supplies, decide the line status, then work out charge and time
// left, which depend on the first two. An empty list is not the same as no list: it describes a
// machine without a battery and gives status 1 with the charge unknown.
std::optional<TPowerStatus> DecodePowerStatus(const std::optional<std::vector<platform::PowerSupply>>& supplies)
{
    if (!supplies)
        return std::nullopt;
    TPowerStatus st;
    // These point into the caller's list, so they are valid only during this call.
    std::vector<const platform::PowerSupply*> batteries;
    bool anyExternal = false, externalOnline = false;
    for (const auto& s : *supplies) {
        const std::string type = Prop(s.properties, "TYPE");
        if (type == "Battery") {
            // Batteries of mice and keyboards do not power the machine.
            if (Prop(s.properties, "SCOPE") == "Device" || Prop(s.properties, "PRESENT") == "0")
                continue;
            batteries.push_back(&s);
        } else if (!type.empty()) {
            // Any named type other than a battery counts as external power, and one online supply
            // is enough. A supply without a type is ignored.
            anyExternal = true;
            if (Prop(s.properties, "ONLINE") == "1")
                externalOnline = true;
        }
    }
    bool discharging = false, charging = false;
    // Other status texts set neither flag. If no external supply is listed either, the line status
    // stays 255.
    for (const auto* b : batteries) {
        const std::string status = Prop(b->properties, "STATUS");
        if (status == "Discharging")
            discharging = true;
        else if (status == "Charging" || status == "Full" || status == "Not charging")
            charging = true;
    }
    // A listed external supply outranks what the batteries say. Their status is only a substitute
    // when no such supply is reported.
    if (anyExternal)
        st.ACLineStatus = externalOnline ? 1 : 0;
    else if (discharging)
        st.ACLineStatus = 0;
    else if (charging || batteries.empty())
        // A machine without a battery runs on external power.
        st.ACLineStatus = 1;

    if (!batteries.empty()) {
        double now = 0, full = 0;
        // Energy and charge are different units and cannot be added together, so each flag
        // survives only if every battery reports that pair with a full value above zero.
        bool energy = true, charge = true;
        double capacitySum = 0;
        int capacities = 0;
        for (const auto* b : batteries) {
            const auto en = Number(b->properties, "ENERGY_NOW"), ef = Number(b->properties, "ENERGY_FULL");
            const auto cn = Number(b->properties, "CHARGE_NOW"), cf = Number(b->properties, "CHARGE_FULL");
            energy = energy && en && ef && *ef > 0;
            charge = charge && cn && cf && *cf > 0;
            if (const auto c = Number(b->properties, "CAPACITY")) {
                capacitySum += *c;
                ++capacities;
            }
        }
        double percent = -1;
        // The flags guarantee that each value dereferenced here exists and that full is above
        // zero. Summing weights the batteries by size: 30 of 60 and 20 of 20 make 50 of 80, or
        // 62.5 percent, where averaging 50 and 100 would give 75.
        if (energy || charge) {
            for (const auto* b : batteries) {
                now += *Number(b->properties, energy ? "ENERGY_NOW" : "CHARGE_NOW");
                full += *Number(b->properties, energy ? "ENERGY_FULL" : "CHARGE_FULL");
            }
            percent = 100.0 * now / full;
        } else if (capacities > 0) {
            // The plain average is the fallback, taken over the batteries that report a capacity.
            percent = capacitySum / capacities;
        }
        // A percent of -1 means nothing was usable and leaves 255 in place. Clamping before the
        // cast limits a battery charged above its full value to 100, so it cannot overflow or be
        // mistaken for 255.
        if (percent >= 0)
            st.BatteryLifePercent = static_cast<uint8_t>(std::clamp(std::nearbyint(percent), 0.0, 100.0));

        // Time left only while the batteries run the machine.
        if (discharging && st.ACLineStatus != 1) {
            double seconds = -1;
            double energyNow = 0, powerNow = 0, chargeNow = 0, currentNow = 0;
            bool haveEnergy = true, haveCharge = true;
            for (const auto* b : batteries) {
                const auto en = Number(b->properties, "ENERGY_NOW"), pn = Number(b->properties, "POWER_NOW");
                const auto cn = Number(b->properties, "CHARGE_NOW"), cu = Number(b->properties, "CURRENT_NOW");
                // Every battery must report the pair for its sum to be used, otherwise the total
                // would leave out part of the charge. A single battery may have zero flow, as only
                // the summed flow has to be above zero.
                haveEnergy = haveEnergy && en && pn;
                haveCharge = haveCharge && cn && cu;
                // Some drivers report the discharge as a negative flow.
                if (en && pn) {
                    energyNow += *en;
                    powerNow += std::fabs(*pn);
                }
                if (cn && cu) {
                    chargeNow += *cn;
                    currentNow += std::fabs(*cu);
                }
            }
            // Amount over flow gives hours: 30 Wh at 15 W is 2 hours, or 7200 seconds. Failing
            // both sums, the first battery with a usable time of its own supplies the answer;
            // those times are not added up.
            if (haveEnergy && powerNow > 0)
                seconds = energyNow / powerNow * 3600.0;
            else if (haveCharge && currentNow > 0)
                seconds = chargeNow / currentNow * 3600.0;
            else
                for (const auto* b : batteries)
                    if (const auto t = Number(b->properties, "TIME_TO_EMPTY_NOW"); t && *t >= 0) {
                        seconds = *t;
                        break;
                    }
            // The upper bound keeps the cast in range and keeps a real time from equalling
            // 0xFFFFFFFF, which means unknown.
            if (seconds >= 0 && seconds < 0xFFFFFFFFu)
                st.BatteryLifeTime = static_cast<uint32_t>(seconds);
        }
    }
    return st;
}

std::string ACLineText(uint8_t status)
{
    switch (status) {
    case 0: return N_("Offline");
    case 1: return N_("Online");
    default: return N_("Unknown");
    }
}

// 255 is the unknown mark of TPowerStatus, not a percentage.
std::string BatteryChargeText(uint8_t percent)
{
    if (percent == 255)
        return N_("Unknown");
    return std::to_string(percent) + " %";
}

// Rounds down, so 119 seconds give 1 and 59 give 0. That 0 is a known time, unlike the empty
// result.
std::optional<uint32_t> RemainingMinutes(uint32_t seconds)
{
    if (seconds == 0xFFFFFFFFu)
        return std::nullopt;
    return seconds / 60;
}

// Variables keep the order of the file, and a repeated name yields a further entry. A "#" counts
// only at the start of a line; later in the line it belongs to the value. References to other
// variables are not expanded.
std::vector<TNameValue> ParseEnvironmentFile(const std::string& text)
{
    std::vector<TNameValue> vars;
    for (const std::string& raw : platform::splitLines(text)) {
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        // Both prefixes are seven characters long, which is what the substr relies on.
        if (StartsWith(line, "export ") || StartsWith(line, "export\t"))
            line = TrimLeft(line.substr(7));
        const auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        TNameValue v;
        v.Name = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        // The length check stops a lone quote character from serving as both ends. One matching
        // pair is removed, and blanks inside it survive because trimming came first.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        v.Value = value;
        vars.push_back(std::move(v));
    }
    return vars;
}

// Files are read in the given order and a later value replaces an earlier one. Both APT { Periodic
// { Update-Package-Lists "1"; }; }; and the one-line form with "::" end up as
// apt::periodic::update-package-lists = 1. The scope starts afresh for each file, so an unclosed
// brace does not affect the next.
std::map<std::string, std::string> ParseAptConfig(const std::vector<platform::PackageText>& files)
{
    std::map<std::string, std::string> config;
    for (const auto& file : files) {
        const std::vector<TAptToken> tokens = AptTokens(file.text);
        // Each brace opens one group of name parts ("A::B {" opens two).
        std::vector<std::vector<std::string>> scope;
        std::string pendingName;
        // Tells whether pendingName still waits for a value or a brace. The text itself is not
        // cleared, so it means something only while this is true.
        bool haveName = false;
        auto fullName = [&](const std::string& name) {
            std::string full;
            for (const auto& group : scope)
                for (const auto& part : group)
                    full += part + "::";
            return LowerCase(full + name);
        };
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            const TAptToken& t = tokens[i];
            switch (t.kind) {
            case TAptToken::Word:
                // The flag decides the role of a word: the first is a name, the next its value.
                // Clearing it makes the word after that a name again.
                if (haveName) {
                    // An unquoted value: "Name value;".
                    config[fullName(pendingName)] = t.text;
                    haveName = false;
                } else {
                    pendingName = t.text;
                    haveName = true;
                }
                break;
            case TAptToken::Quoted:
                if (haveName) {
                    config[fullName(pendingName)] = t.text;
                    haveName = false;
                }
                // A bare quoted text is an item of a list; lists hold no settings.
                break;
            case TAptToken::Open:
                // A group is pushed even for a brace without a name, so that each closing brace
                // removes exactly what its opening one added.
                scope.emplace_back();
                if (haveName) {
                    // Splitting "A::B" at single colons leaves an empty piece in the middle, which
                    // is dropped; fullName puts the double colons back.
                    for (const auto& part : SplitString(pendingName, ':'))
                        if (!part.empty())
                            scope.back().push_back(part);
                    haveName = false;
                }
                break;
            case TAptToken::Close:
                // A name that got no value before the brace is discarded. A surplus closing brace
                // is ignored rather than popping an empty scope.
                haveName = false;
                if (!scope.empty())
                    scope.pop_back();
                break;
            case TAptToken::Semi:
                haveName = false;
                break;
            }
        }
    }
    return config;
}

// Tests the strongest option first, so the first match wins. Without the package the install
// setting has no effect: with that and the list update both at 1 and no download setting, the
// result is 2.
int AptUpdateOption(const std::map<std::string, std::string>& config, bool unattendedUpgradesInstalled)
{
    if (unattendedUpgradesInstalled && ConfigInt(config, "APT::Periodic::Unattended-Upgrade") >= 1)
        return 4;
    if (ConfigInt(config, "APT::Periodic::Download-Upgradeable-Packages") >= 1)
        return 3;
    if (ConfigInt(config, "APT::Periodic::Update-Package-Lists") >= 1)
        return 2;
    return 1;
}

// FirewallState looks units up by their full name, so the names here and in its table have to
// agree.
std::vector<std::string> FirewallUnits()
{
    return {"ufw.service", "firewalld.service", "nftables.service", "netfilter-persistent.service",
            "iptables.service"};
}

// One running firewall settles the result, and then only running ones are named. Otherwise doubt
// outranks a known "off": with ufw disabled, firewalld installed and no unit list, the health is
// -1 and no product is given.
TSecurityState FirewallState(const platform::FirewallFiles& files,
                             const std::optional<std::vector<platform::UnitState>>& units)
{
    std::vector<std::string> enabled, installed;
    // Null stands both for a missing unit list and for a unit not in it. Code that must tell these
    // apart tests units itself.
    auto unit = [&](const std::string& name) -> const platform::UnitState* {
        if (!units)
            return nullptr;
        for (const auto& u : *units)
            if (u.name == name)
                return &u;
        return nullptr;
    };
    auto active = [&](const std::string& name) {
        const auto* u = unit(name);
        // A reloading unit is still up, so it counts as running.
        return u && (u->activeState == "active" || u->activeState == "reloading");
    };
    auto loaded = [&](const std::string& name) {
        const auto* u = unit(name);
        return u && u->loadState == "loaded";
    };
    // ufw is judged by its configuration file, which works without a unit list too. If ENABLED
    // occurs more than once, the last line decides.
    if (files.ufwConf) {
        installed.push_back("ufw");
        bool on = false;
        for (const auto& line : platform::splitLines(*files.ufwConf)) {
            const std::string l = Trim(line);
            if (StartsWith(l, "ENABLED="))
                on = LowerCase(Trim(l.substr(8))) == "yes";
        }
        if (on)
            enabled.push_back("ufw");
    }
    // The last two have no file to show that they are installed, so only their unit state can
    // reveal them.
    const struct {
        const char* Unit;
        const char* Product;
        bool Installed;
    } kServices[] = {
        {"firewalld.service", "firewalld", files.firewalldInstalled},
        {"nftables.service", "nftables", files.nftablesConfigured},
        {"netfilter-persistent.service", "netfilter-persistent", false},
        {"iptables.service", "iptables", false},
    };
    bool undecided = false;
    for (const auto& s : kServices) {
        if (active(s.Unit))
            enabled.push_back(s.Product);
        else if (s.Installed || loaded(s.Unit)) {
            installed.push_back(s.Product);
            // Without the service manager an installed service may be running.
            if (!units)
                undecided = true;
        }
    }
    TSecurityState st;
    if (!enabled.empty()) {
        st.Health = 0;
        st.Products = Join(enabled);
    } else if (undecided) {
        st.Health = -1;
    } else if (!installed.empty()) {
        st.Health = 2;
        st.Products = Join(installed);
    } else {
        // No firewall front end at all: rules set by other means cannot be
        // seen without administrator rights.
        st.Health = 1;
    }
    return st;
}

TSecurityState AccessControlState(const platform::AccessControlFacts& f)
{
    TSecurityState st;
    // Tests whether the facts are present, not what they say: a reported "AppArmor off" is known
    // and leads to health 2, while no fact at all leaves -1.
    const bool known = f.activeModules || f.apparmorEnabled || f.selinuxEnforce;
    if (!known)
        return st;
    // Without a module list nothing can be ruled out, so each module's own fact decides.
    auto listed = [&](const char* module) { return !f.activeModules || ListHas(*f.activeModules, module); };
    std::vector<std::string> enforcing, permissive;
    // Any value other than 1 counts as permissive. Such a module is named only when nothing
    // enforces; if none is found at all, the health is 2 with no product.
    if (f.selinuxEnforce && listed("selinux"))
        (*f.selinuxEnforce == 1 ? enforcing : permissive).push_back("SELinux");
    if (f.apparmorEnabled && *f.apparmorEnabled && listed("apparmor"))
        enforcing.push_back("AppArmor");
    if (!enforcing.empty()) {
        st.Health = 0;
        st.Products = Join(enforcing);
    } else {
        st.Health = 2;
        st.Products = Join(permissive);
    }
    return st;
}

// Only option 4 counts as enabled; merely checking or downloading gives 2. Without the package the
// health is still 2, but the product name is left empty.
TSecurityState AutomaticUpdatesState(bool packageManagerKnown, const std::map<std::string, std::string>& config,
                                     bool unattendedUpgradesInstalled)
{
    TSecurityState st;
    if (!packageManagerKnown)
        return st;
    st.Products = "unattended-upgrades";
    st.Health = AptUpdateOption(config, unattendedUpgradesInstalled) == 4 ? 0 : 2;
    if (!unattendedUpgradesInstalled)
        st.Products.clear();
    return st;
}

// Groups are tried in the order listed here, not in the user's order. The group name is written
// only for arOnRequest, so the caller's string is otherwise unchanged; a null pointer is accepted.
TAdminRights AdministratorRights(bool administrator, const std::vector<std::string>& groups, std::string* group)
{
    if (administrator)
        return arAdministrator;
    for (const char* g : {"sudo", "wheel", "admin"})
        if (std::find(groups.begin(), groups.end(), g) != groups.end()) {
            if (group)
                *group = g;
            return arOnRequest;
        }
    return arNone;
}

int64_t TimerNextRunMicroseconds(const platform::TimerFacts& t, uint64_t nowRealtimeUs, uint64_t nowMonotonicUs)
{
    int64_t next = 0;
    // Zero and values from INT64_MAX up mean that no elapse is set; systemd uses the largest
    // 64-bit number for "never". The bound also keeps the signed cast in range.
    if (t.nextElapseRealtimeUs != 0 && t.nextElapseRealtimeUs < static_cast<uint64_t>(INT64_MAX))
        next = static_cast<int64_t>(t.nextElapseRealtimeUs);
    if (t.nextElapseMonotonicUs != 0 && t.nextElapseMonotonicUs < static_cast<uint64_t>(INT64_MAX) &&
        nowRealtimeUs < static_cast<uint64_t>(INT64_MAX) && nowMonotonicUs < static_cast<uint64_t>(INT64_MAX)) {
        // Adds the distance on the monotonic clock to the wall clock: at wall time 1000 s and
        // monotonic 50 s, an elapse at 80 s falls at 1030 s. The signed casts let an elapse
        // already past give a negative distance instead of wrapping round.
        const int64_t converted = static_cast<int64_t>(nowRealtimeUs) +
                                  (static_cast<int64_t>(t.nextElapseMonotonicUs) - static_cast<int64_t>(nowMonotonicUs));
        // Results of zero or below are dropped because 0 means no next run. The earlier time wins:
        // against a realtime elapse at 1020 s, the 1030 s above is not used.
        if (converted > 0 && (next == 0 || converted < next))
            next = converted;
    }
    return next;
}

std::vector<TScheduledTask> TimersAsTasks(const platform::TimerList& timers)
{
    std::vector<TScheduledTask> tasks;
    for (const auto& t : timers.timers) {
        TScheduledTask task;
        task.Name = t.name;
        // An armed timer will run; that is what an enabled task means.
        task.Enabled = t.activeState == "active";
        // Both clock readings come from the same list as the timers; readings from different
        // moments would shift the converted time.
        const int64_t us = TimerNextRunMicroseconds(t, timers.nowRealtimeUs, timers.nowMonotonicUs);
        // Fractions of a second are cut off, and 0 stays 0, so "no next run" survives the change
        // of unit.
        task.NextRunUnixSeconds = us / 1000000;
        tasks.push_back(std::move(task));
    }
    return tasks;
}
