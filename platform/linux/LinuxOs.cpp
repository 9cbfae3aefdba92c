/*
 * Answers questions about the running Linux system, from its release, host name and session to
 * boot times, keyboard locks, domain and temperatures. Facts kept in files are read through
 * ctx_.files, with no separate path for a replay. Facts that come from system or library calls,
 * such as uname, getaddrinfo or the login records, test ctx_.replay first: a replay takes the
 * stored value, a live run makes the call and stores its answer under the same key. The key names
 * on both sides of such a pair must therefore change together.
 */
#include "platform/linux/LinuxOs.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/RawText.h"

namespace platform::linuxhost {

namespace {
constexpr std::size_t kMaxHostAddresses = 256;

// hostAddressesV4 splits this text at the commas again in a replay, so an item must not hold a
// comma itself; dotted IPv4 text has none.
std::string joinComma(const std::vector<std::string>& items)
{
    std::string out;
    for (const auto& s : items)
        out += (out.empty() ? "" : ",") + s;
    return out;
}

}  // namespace

std::optional<std::string> LinuxOs::osReleaseText()
{
    // The first file that can be read wins; the two are not merged.
    if (auto text = ctx_.files.read("/etc/os-release", 65536))
        return text;
    return ctx_.files.read("/usr/lib/os-release", 65536);
}

std::string LinuxOs::kernelRelease()
{
    const auto text = ctx_.files.read("/proc/sys/kernel/osrelease", 4096);
    return text ? trimRight(firstLine(*text)) : std::string();
}

std::string LinuxOs::machineArchitecture()
{
    // In a replay uname would describe the machine that replays, not the recorded one.
    if (ctx_.replay)
        return session_.get("architecture").value_or("");
    struct utsname u {};
    if (::uname(&u) != 0)
        return {};
    session_.put("architecture", u.machine);
    return u.machine;
}

std::string LinuxOs::hostName()
{
    const auto text = ctx_.files.read("/proc/sys/kernel/hostname", 4096);
    return text ? trimRight(firstLine(*text)) : std::string();
}

std::vector<std::string> LinuxOs::hostAddressesV4()
{
    if (ctx_.replay)
        return splitNonEmpty(session_.get("host_addresses").value_or(""), ',');
    const std::string name = hostName();
    if (name.empty())
        return {};
    const auto result = addresses_.get(name, [](const std::string& host) {
        std::vector<std::string> found;
        // AF_INET limits the answers to IPv4, which is what makes the cast to sockaddr_in below
        // valid. With SOCK_STREAM an address is not listed again for the other socket types.
        addrinfo hints {};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) == 0) {
            for (addrinfo* a = list; a && found.size() < kMaxHostAddresses; a = a->ai_next) {
                char text[INET_ADDRSTRLEN] = {};
                const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
                if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
                    found.push_back(text);
            }
            ::freeaddrinfo(list);
        }
        return found;
    });
    session_.put("host_addresses", joinComma(result));
    return result;
}

SessionFacts LinuxOs::sessionFacts()
{
    SessionFacts facts;
    if (ctx_.replay) {
        facts.processUser = session_.get("process_user").value_or("");
        facts.userId = session_.get("uid").value_or("");
        facts.remote = session_.get("remote_shell").value_or("0") == "1";
        facts.administrator = session_.get("administrator").value_or("0") == "1";
    } else {
        // The effective id counts, so a program started by an ordinary user through sudo is
        // reported as user 0 and administrator.
        const uid_t uid = ::geteuid();
        facts.userId = std::to_string(uid);
        facts.administrator = uid == 0;
        std::vector<char> buf(16384);
        passwd pw {};
        passwd* found = nullptr;
        // getpwuid_r also returns 0 when the id has no account and then leaves found null, so both
        // are tested. The name lies inside buf and has to be copied while buf lives.
        if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found)
            facts.processUser = found->pw_name;
        facts.remote = std::getenv("SSH_CONNECTION") || std::getenv("SSH_CLIENT");
        // Stored before the session file is looked at, because that file goes through ctx_.files
        // and is read in a replay as well.
        session_.put("process_user", facts.processUser);
        session_.put("uid", facts.userId);
        session_.put("remote_shell", facts.remote ? "1" : "0");
        session_.put("administrator", facts.administrator ? "1" : "0");
    }
    // The login session systemd-logind keeps for this process, when there is one.
    if (const auto id = ctx_.files.read("/proc/self/sessionid", 64)) {
        // The id becomes a file name below, hence the test for a slash.
        const std::string sid = trimRight(firstLine(*id));
        // 4294967295 is the kernel's "no audit session".
        if (!sid.empty() && sid != "4294967295" && sid.find('/') == std::string::npos) {
            if (const auto rec = ctx_.files.read("/run/systemd/sessions/" + sid, 65536)) {
                const auto kv = parseKeyValues(*rec);
                if (const auto it = kv.find("NAME"); it != kv.end())
                    facts.sessionUser = it->second;
                // This can switch remote on but not off: REMOTE=0 leaves what the SSH variables,
                // or the recording, said.
                if (const auto it = kv.find("REMOTE"); it != kv.end() && it->second == "1")
                    facts.remote = true;
            }
        }
    }
    return facts;
}

}  // namespace platform::linuxhost

// ---- machine facts (firmware, machine and memory area)

#include <utmp.h>
#include <utmpx.h>

#include <cstring>

namespace platform::linuxhost {

namespace {

// Reads a leading decimal number and accepts it when the text ends there or goes on with a dot or
// a blank: "45000" gives 45000, "12.7" gives 12, "12kB" gives nothing.
std::optional<int64_t> parseInteger(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (!end || (*end != '\0' && *end != '.' && *end != ' '))
        return std::nullopt;
    return v;
}

std::string trimBlanks(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

}  // namespace

// Keys are lower-cased and values keep their case, so "Security = ADS" is stored as "security"
// with "ADS". Lines before the first section header or in another section are skipped, and a
// repeated key keeps its last value.
std::map<std::string, std::string> parseSambaGlobals(const std::string& text)
{
    std::map<std::string, std::string> values;
    bool global = false;
    for (const auto& raw : splitLines(text)) {
        const std::string line = trimBlanks(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            global = lowerAscii(line) == "[global]";
            continue;
        }
        const auto eq = line.find('=');
        if (!global || eq == std::string::npos)
            continue;
        // The split is at the first equals sign, so a value may hold more of them.
        values[lowerAscii(trimBlanks(line.substr(0, eq)))] = trimBlanks(line.substr(eq + 1));
    }
    return values;
}

std::optional<uint64_t> LinuxOs::millisecondsSinceBoot()
{
    const auto text = ctx_.files.read("/proc/uptime", 256);
    if (!text)
        return std::nullopt;
    char* end = nullptr;
    const double seconds = std::strtod(text->c_str(), &end);
    // Written as a negated comparison so that NaN, which fails every comparison, is refused
    // together with negative numbers.
    if (end == text->c_str() || !(seconds >= 0))
        return std::nullopt;
    // The file starts with the uptime in seconds, and strtod stops at the blank after it: "12.34
    // 40.00" gives 12340. Adding 0.5 rounds, so a product just under a whole number does not lose
    // a millisecond.
    return static_cast<uint64_t>(seconds * 1000.0 + 0.5);
}

std::optional<int64_t> LinuxOs::bootTimeUnix()
{
    const auto text = ctx_.files.read("/proc/stat", 1 << 20);
    if (!text)
        return std::nullopt;
    for (const auto& line : splitLines(*text))
        if (line.compare(0, 6, "btime ") == 0)
            return parseInteger(trimBlanks(line.substr(6)));
    return std::nullopt;
}

std::optional<int64_t> LinuxOs::lastShutdownUnix()
{
    if (ctx_.replay) {
        const auto v = machineFacts_.get("last_shutdown");
        return v ? parseInteger(*v) : std::nullopt;
    }
    // The login records keep a run-level record named "shutdown" for every
    // orderly shutdown; only its time is kept, never who logged in.
    std::optional<int64_t> last;
    // utmpxname sets the file for the whole process, so the usual one is put back after the loop.
    // The records are appended over time, which is why the loop runs to the end and the last match
    // stands.
    if (::utmpxname(_PATH_WTMP) == 0) {
        ::setutxent();
        while (const utmpx* u = ::getutxent())
            if (u->ut_type == RUN_LVL && std::strncmp(u->ut_user, "shutdown", sizeof u->ut_user) == 0)
                last = u->ut_tv.tv_sec;
        ::endutxent();
        ::utmpxname(_PATH_UTMP);
    }
    // With no record found no key is written, and a replay then gives nothing too.
    if (last)
        machineFacts_.put("last_shutdown", std::to_string(*last));
    return last;
}

LockKeyStates LinuxOs::lockKeys()
{
    // Every keyboard's LEDs follow the lock state; any lit one counts.
    LockKeyStates keys;
    const auto entries = ctx_.files.list("/sys/class/leds");
    if (!entries)
        return keys;
    for (const auto& e : *entries) {
        // Points at the field this LED reports to and stays null for LEDs that are no lock keys.
        std::optional<bool>* slot = nullptr;
        const auto ends = [&](const char* suffix) {
            const std::size_t n = std::strlen(suffix);
            return e.name.size() > n && e.name.compare(e.name.size() - n, n, suffix) == 0;
        };
        if (ends("::capslock"))
            slot = &keys.capsLock;
        else if (ends("::numlock"))
            slot = &keys.numLock;
        else if (ends("::scrolllock"))
            slot = &keys.scrollLock;
        if (!slot || e.name.find('/') != std::string::npos)
            continue;
        const auto text = ctx_.files.read("/sys/class/leds/" + e.name + "/brightness", 64);
        if (!text)
            continue;
        // A field without a value means no such LED was found; false means one was found but none
        // lit. With two keyboards reading 0 and 1, the field goes from empty to false to true.
        const auto level = parseInteger(trimRight(firstLine(*text)));
        *slot = slot->value_or(false) || (level && *level > 0);
    }
    return keys;
}

DomainFacts LinuxOs::domainFacts()
{
    DomainFacts facts;
    std::map<std::string, std::string> samba;
    if (const auto text = ctx_.files.read("/etc/samba/smb.conf", 1 << 20))
        samba = parseSambaGlobals(*text);
    // An absent key reads as an empty string, the same as a key with no value.
    const auto value = [&](const char* key) {
        const auto it = samba.find(key);
        return it == samba.end() ? std::string() : it->second;
    };
    const std::string security = lowerAscii(value("security"));
    if (security == "ads" || security == "domain") {
        facts.member = true;
        // An Active Directory member is named by its realm, or by the workgroup when no realm is
        // set; a "domain" member is named by the workgroup.
        facts.name = security == "ads" && !value("realm").empty() ? value("realm") : value("workgroup");
        return facts;
    }
    // A machine joined through SSSD keeps its realm in the Kerberos settings;
    // sssd.conf itself is readable by root only, so its presence is the sign.
    if (ctx_.files.exists("/etc/sssd/sssd.conf")) {
        facts.member = true;
        if (const auto krb = ctx_.files.read("/etc/krb5.conf", 1 << 20))
            for (const auto& line : splitLines(*krb)) {
                const std::string t = trimBlanks(line);
                if (t.compare(0, 13, "default_realm") == 0 && t.find('=') != std::string::npos)
                    facts.name = trimBlanks(t.substr(t.find('=') + 1));
            }
        return facts;
    }
    // Neither sign of membership was found, so the name is just the workgroup, empty if none is
    // configured.
    facts.name = value("workgroup");
    return facts;
}

ComputerFacts LinuxOs::computerFacts()
{
    ComputerFacts facts;
    facts.acpi = ctx_.files.exists("/sys/firmware/acpi");
    auto model = ctx_.files.read("/sys/firmware/devicetree/base/model", 4096);
    if (!model)
        model = ctx_.files.read("/proc/device-tree/model", 4096);
    // Device tree strings end in a null byte that is part of the file's content, so the text is
    // cut there before trimming.
    if (model)
        facts.deviceTreeModel = trimRight(model->substr(0, model->find('\0')));
    return facts;
}

std::vector<ThermalZoneReading> LinuxOs::thermalZones()
{
    std::vector<ThermalZoneReading> zones;
    const auto entries = ctx_.files.list("/sys/class/thermal");
    if (!entries)
        return zones;
    for (const auto& e : *entries) {
        // The folder also lists cooling devices, which have no temperature.
        if (e.name.compare(0, 12, "thermal_zone") != 0 || e.name.find('/') != std::string::npos)
            continue;
        const std::string base = "/sys/class/thermal/" + e.name;
        const auto temp = ctx_.files.read(base + "/temp", 64);
        const auto value = temp ? parseInteger(trimRight(firstLine(*temp))) : std::nullopt;
        if (!value)
            continue;
        const auto type = ctx_.files.read(base + "/type", 256);
        // The kernel gives thousandths of a degree Celsius and the number is passed on unscaled:
        // 45000 is 45 degrees. A zone without a readable type goes by its folder name.
        zones.push_back({type ? trimRight(firstLine(*type)) : e.name, *value});
    }
    return zones;
}

}  // namespace platform::linuxhost
