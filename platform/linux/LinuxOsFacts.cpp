// The facts the Operating System page reads: uptime, environment, time zone,
// locale, power supplies, folders, security modules and installed runtimes.

#include <fcntl.h>
#include <grp.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

#include "platform/RawText.h"
#include "platform/Secrets.h"
#include "platform/linux/LinuxOs.h"

// The C library's null-terminated array of "NAME=value" strings; POSIX leaves its declaration to
// the program.
extern "C" char** environ;

namespace platform::linuxhost {

namespace {

constexpr std::size_t kSmallFile = 1u << 20;
// Earlier file times come from images built without a clock (1970) or a
// wrong one; they are no installation date.
constexpr int64_t kEarliestInstall = 946684800;  // 2000-01-01

// The counterpart of splitNonEmpty: userGroups stores its names in this form and takes them apart
// with the same separator on replay.
std::string joinList(const std::vector<std::string>& items, char sep)
{
    std::string out;
    for (const auto& s : items)
        out += (out.empty() ? "" : std::string(1, sep)) + s;
    return out;
}

// Stricter than a bare strtoll: the whole text must be the number, so "12 " or "12x" gives
// nothing, and so does a value out of range. errno is cleared first because strtoll sets it only
// on failure.
std::optional<int64_t> toInt(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0')
        return std::nullopt;
    return v;
}

// Shell-style value of user-dirs.dirs: "$HOME/Path" or "/Path", with
// backslash escapes.
std::string userDirValue(const std::string& raw, const std::string& home)
{
    std::string v = trimBoth(raw);
    // The size test keeps a lone quote character from being taken for both the opening and the
    // closing one.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size())
            out += v[++i];
        else
            out += v[i];
    }
    // With the home folder /home/u, "$HOME/Docs" becomes "/home/u/Docs". A relative path yields an
    // empty string, which systemFolders takes as "keep the default".
    if (out.rfind("$HOME", 0) == 0)
        out = home + out.substr(5);
    else if (out.empty() || out[0] != '/')
        return {};
    return out;
}

// Numeric order of dotted versions, text order as the tie-breaker.
bool versionLess(const std::string& a, const std::string& b)
{
    // Walks both texts in step, comparing digit runs as numbers and all else character by
    // character. This puts "8.0.9" before "8.0.10", which plain text order would reverse.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie])))
                ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je])))
                ++je;
            const std::string na = a.substr(i, ie - i), nb = b.substr(j, je - j);
            // Dropping leading zeros lets the length decide first: without them the longer run is
            // the larger number. Runs of equal length then compare correctly as text, and no run
            // is too long, as nothing is converted to an integer.
            const auto la = na.find_first_not_of('0'), lb = nb.find_first_not_of('0');
            const std::string sa = la == std::string::npos ? "" : na.substr(la);
            const std::string sb = lb == std::string::npos ? "" : nb.substr(lb);
            if (sa.size() != sb.size())
                return sa.size() < sb.size();
            if (sa != sb)
                return sa < sb;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // One text has run out with no difference found, so the one with less left comes first: "8.0"
    // before "8.0.1". Equal texts give false, as std::sort requires.
    return a.size() - i < b.size() - j;
}

std::optional<int64_t> birthTime(const std::string& path)
{
    struct statx sx {};
    // statx can succeed on a file system that keeps no birth time; only the returned mask tells
    // whether stx_btime was filled in.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        return static_cast<int64_t>(sx.stx_btime.tv_sec);
    return std::nullopt;
}

// A section of an XDG key file ("[Default Applications]"), as key/value pairs.
std::vector<std::pair<std::string, std::string>> keyFileSection(const std::string& text, const std::string& section)
{
    // A vector keeps the file's order and its repeated keys, so callers see entries as written.
    std::vector<std::pair<std::string, std::string>> out;
    bool inSection = false;
    for (const auto& raw : splitLines(text)) {
        const std::string line = trimBoth(raw);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[') {
            // The header must match exactly, so "[Desktop Action new]" ends a "[Desktop Entry]"
            // section and its own Name isn't mistaken for the program's.
            inSection = line == "[" + section + "]";
            continue;
        }
        if (!inSection)
            continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // Splits at the first equals sign, so a value may contain more of them.
        out.emplace_back(trimBoth(line.substr(0, eq)), trimBoth(line.substr(eq + 1)));
    }
    return out;
}

}  // namespace

// Goes through processEnvironment rather than getenv, so that a replay sees the recorded
// variables. An unset variable and an empty one look the same to the caller, and each lookup
// builds the whole list again.
std::string LinuxOs::environmentValue(const std::string& name)
{
    if (const auto vars = processEnvironment())
        for (const auto& [k, v] : *vars)
            if (k == name)
                return v;
    return {};
}

std::optional<std::vector<std::pair<std::string, std::string>>> LinuxOs::processEnvironment()
{
    std::vector<std::pair<std::string, std::string>> vars;
    if (ctx_.replay) {
        // No recorded environment gives no value at all, which differs from an environment that
        // was recorded empty.
        const auto text = ctx_.files.read("/raw/environment.txt");
        if (!text)
            return std::nullopt;
        for (const auto& [k, v] : parseKeyValues(*text))
            vars.emplace_back(k, v);
        return vars;
    }
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        // An entry without an equals sign, or with nothing before it, has no usable name.
        if (eq == std::string::npos || eq == 0)
            continue;
        vars.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    }
    if (ctx_.recorder) {
        // Only the recording gets masked values; the caller receives the real ones. A replay
        // therefore returns the masked text for those variables.
        std::map<std::string, std::string> masked;
        for (const auto& [k, v] : vars)
            masked[k] = maskedValue(k, v);
        ctx_.recorder->raw("environment.txt", formatKeyValues(masked));
    }
    return vars;
}

std::optional<std::string> LinuxOs::machineEnvironmentText()
{
    auto text = ctx_.files.read("/etc/environment", kSmallFile);
    // The reader kept a copy for the recording; keep it without secrets.
    if (text && ctx_.recorder)
        ctx_.recorder->file("/etc/environment", maskEnvironmentText(*text));
    return text;
}

// Gathers names and offset from the C library and the zone's id from TZ, the /etc/localtime link
// or /etc/timezone, in that order. The bias counts minutes west of UTC, so a zone one hour east
// has `timezone` -3600 and a bias of -60.
TimeZoneFacts LinuxOs::timeZone()
{
    TimeZoneFacts tz;
    if (ctx_.replay) {
        // The live branch stores a bias each time, so its absence means that no time zone was
        // recorded, and the facts stay unavailable.
        const auto bias = zone_.get("bias_minutes");
        if (!bias)
            return tz;
        tz.available = true;
        tz.zoneId = zone_.get("zone_id").value_or("");
        tz.standardName = zone_.get("standard_name").value_or("");
        tz.daylightName = zone_.get("daylight_name").value_or("");
        tz.biasMinutes = static_cast<int>(toInt(*bias).value_or(0));
        return tz;
    }
    ::tzset();
    tz.available = true;
    tz.standardName = ::tzname[0] ? ::tzname[0] : "";
    tz.daylightName = ::tzname[1] ? ::tzname[1] : "";
    // glibc's `timezone`: seconds west of UTC in standard time.
    tz.biasMinutes = static_cast<int>(::timezone / 60);
    const char* env = std::getenv("TZ");
    if (env) {
        std::string id = env;
        // POSIX lets a leading colon introduce an implementation-defined value; glibc reads what
        // follows as a file name.
        if (!id.empty() && id[0] == ':')
            id = id.substr(1);
        // A full path to a zone file is reduced to the id: "/usr/share/zoneinfo/Europe/Paris"
        // becomes "Europe/Paris". The 10 is the length of "/zoneinfo/".
        const auto at = id.find("/zoneinfo/");
        if (at != std::string::npos)
            id = id.substr(at + 10);
        // An empty TZ means UTC to the C library, unlike an unset one, which means the system's
        // zone.
        if (id.empty())
            id = "UTC";
        // A bare rule ("EST5EDT", "<+03>-3") names no zone unless the database has it.
        if (id.find("..") == std::string::npos && id[0] != '/' && ctx_.files.exists("/usr/share/zoneinfo/" + id))
            tz.zoneId = id;
    } else if (const auto link = ctx_.files.readLink("/etc/localtime")) {
        // The search has no leading slash, so a link target that begins with "zoneinfo/" matches
        // as well; 9 is the length of the searched text.
        const auto at = link->find("zoneinfo/");
        if (at != std::string::npos)
            tz.zoneId = link->substr(at + 9);
    }
    // With TZ set, the system's zone doesn't apply to this process, so a TZ that names no known
    // zone leaves the id empty rather than borrowing the one in /etc/timezone.
    if (tz.zoneId.empty() && !env)
        if (const auto text = ctx_.files.read("/etc/timezone", 4096))
            tz.zoneId = trimBoth(firstLine(*text));
    zone_.put("zone_id", tz.zoneId);
    zone_.put("standard_name", tz.standardName);
    zone_.put("daylight_name", tz.daylightName);
    zone_.put("bias_minutes", std::to_string(tz.biasMinutes));
    return tz;
}

// Uses a locale object of its own instead of setlocale, which would change number and date
// formatting for the whole process.
LocaleFacts LinuxOs::userLocale()
{
    LocaleFacts lf;
    if (ctx_.replay) {
        const auto name = locale_.get("name");
        if (!name)
            return lf;
        lf.available = true;
        lf.name = *name;
        lf.languageName = locale_.get("language_name").value_or("");
        lf.countryName = locale_.get("country_name").value_or("");
        lf.englishLanguage = locale_.get("english_language").value_or("");
        lf.currencySymbol = locale_.get("currency_symbol").value_or("");
        lf.dateFormat = locale_.get("date_format").value_or("");
        lf.timeFormat = locale_.get("time_format").value_or("");
        return lf;
    }
    // The categories as the environment sets them; a locale that is not
    // installed falls back to C, as setlocale would leave it.
    locale_t loc = ::newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    // Remembered because the environment's locale name must not be reported when the data below
    // comes from C.
    const bool fallback = loc == static_cast<locale_t>(0);
    if (fallback)
        loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0))
        return lf;
    // Copies the text at once, since the pointer from nl_langinfo_l belongs to the locale object,
    // which is freed before the facts are returned.
    auto item = [&](nl_item what) {
        const char* v = ::nl_langinfo_l(what, loc);
        return v ? std::string(v) : std::string();
    };
    lf.available = true;
    // The first variable that is set and not empty gives the name, LC_ALL first as it overrides
    // the others. With LC_ALL empty, LC_TIME "de_DE.UTF-8" and LANG "en_US.UTF-8", the name is
    // "de_DE.UTF-8".
    std::string name = "C";
    if (!fallback)
        for (const char* var : {"LC_ALL", "LC_TIME", "LANG"})
            if (const char* v = std::getenv(var); v && *v) {
                name = v;
                break;
            }
    lf.name = name;
    lf.languageName = item(_NL_ADDRESS_LANG_NAME);
    lf.countryName = item(_NL_ADDRESS_COUNTRY_NAME);
    lf.englishLanguage = item(_NL_IDENTIFICATION_LANGUAGE);
    lf.currencySymbol = item(CURRENCY_SYMBOL);
    lf.dateFormat = item(D_FMT);
    lf.timeFormat = item(T_FMT);
    ::freelocale(loc);
    // The name must be stored with the rest: a replay takes a missing "name" to mean that no
    // locale was recorded.
    locale_.put("name", lf.name);
    locale_.put("language_name", lf.languageName);
    locale_.put("country_name", lf.countryName);
    locale_.put("english_language", lf.englishLanguage);
    locale_.put("currency_symbol", lf.currencySymbol);
    locale_.put("date_format", lf.dateFormat);
    locale_.put("time_format", lf.timeFormat);
    return lf;
}

std::optional<std::vector<PowerSupply>> LinuxOs::powerSupplies()
{
    // No folder gives no value, while a folder without entries, as on many desktop machines, gives
    // an empty list.
    const auto entries = ctx_.files.list("/sys/class/power_supply");
    if (!entries)
        return std::nullopt;
    std::vector<PowerSupply> supplies;
    for (const auto& e : *entries) {
        if (e.name.find('/') != std::string::npos)
            continue;
        // The uevent file holds all properties of a supply in one text, so one read gives values
        // taken together.
        const auto text = ctx_.files.read("/sys/class/power_supply/" + e.name + "/uevent", 65536);
        if (!text)
            continue;
        PowerSupply s;
        s.name = e.name;
        for (const auto& line : splitLines(*text)) {
            const auto eq = line.find('=');
            if (eq == std::string::npos || line.rfind("POWER_SUPPLY_", 0) != 0)
                continue;
            // Strips the 13 characters of the prefix: "POWER_SUPPLY_CAPACITY=87" is stored as
            // CAPACITY with "87". The prefix has no equals sign, so `eq` is at least 13 and the
            // length can't wrap around.
            s.properties[line.substr(13, eq - 13)] = line.substr(eq + 1);
        }
        supplies.push_back(std::move(s));
    }
    return supplies;
}

InstallDateFacts chooseInstallDate(const std::vector<int64_t>& installerLogTimes, std::optional<int64_t> rootBirth,
                                   std::optional<int64_t> machineIdBirth, int64_t now)
{
    // A time up to a day (86400 seconds) ahead of `now` still passes, which tolerates a clock that
    // was slightly off.
    auto plausible = [now](int64_t t) { return t >= kEarliestInstall && t <= now + 86400; };
    InstallDateFacts facts;
    // The installer's log folder is written once, while the system is set up;
    // its oldest entry is the closest to the installation.
    for (const int64_t t : installerLogTimes)
        if (plausible(t) && (!facts.unixSeconds || t < *facts.unixSeconds))
            facts.unixSeconds = t;
    // Any plausible log time settles the matter, even if the root file system or the machine id is
    // older.
    if (facts.unixSeconds) {
        facts.source = "installer log";
        return facts;
    }
    // The root file system is made while installing; the machine id at the
    // first start.
    if (rootBirth && plausible(*rootBirth)) {
        facts.unixSeconds = rootBirth;
        facts.source = "root file system";
    } else if (machineIdBirth && plausible(*machineIdBirth)) {
        facts.unixSeconds = machineIdBirth;
        facts.source = "machine id";
    }
    return facts;
}

// Collects the candidates and leaves the choice to chooseInstallDate. Only the chosen date and its
// source are stored, so a replay repeats the result without choosing again.
InstallDateFacts LinuxOs::installDate()
{
    InstallDateFacts facts;
    if (ctx_.replay) {
        if (const auto v = os_.get("install_date"))
            facts.unixSeconds = toInt(*v);
        facts.source = os_.get("install_source").value_or("");
        return facts;
    }
    std::vector<int64_t> logTimes;
    if (const auto entries = ctx_.files.list("/var/log/installer"))
        for (const auto& e : *entries) {
            // lstat takes the time of a link itself, not of its target, which may have been
            // changed long after the installation.
            struct stat st {};
            if (::lstat(("/var/log/installer/" + e.name).c_str(), &st) == 0)
                logTimes.push_back(static_cast<int64_t>(st.st_mtime));
        }
    facts = chooseInstallDate(logTimes, birthTime("/"), birthTime("/etc/machine-id"),
                              static_cast<int64_t>(std::time(nullptr)));
    // An unknown date is stored as an empty text, which toInt turns back into no value on replay.
    os_.put("install_date", facts.unixSeconds ? std::to_string(*facts.unixSeconds) : std::string());
    os_.put("install_source", facts.source);
    return facts;
}

SystemFolders LinuxOs::systemFolders()
{
    SystemFolders f;
    f.root = "/";
    f.system = "/usr/bin";
    f.temp = environmentValue("TMPDIR");
    // A relative TMPDIR would depend on the current folder, so it is treated like an unset one.
    if (f.temp.empty() || f.temp[0] != '/')
        f.temp = "/tmp";
    // The temporary folder ends in a slash, "/tmp/" by default; the other folders are given
    // without an added one. The text can't be empty here, so back() is valid.
    if (f.temp.back() != '/')
        f.temp += '/';
    f.home = environmentValue("HOME");
    const std::string configHome = environmentValue("XDG_CONFIG_HOME");
    const std::string dataHome = environmentValue("XDG_DATA_HOME");
    // The XDG base directory rules tell programs to ignore relative paths, so such a value falls
    // through to the default below the home folder.
    if (!configHome.empty() && configHome[0] == '/')
        f.config = configHome;
    else if (!f.home.empty())
        f.config = f.home + "/.config";
    if (!dataHome.empty() && dataHome[0] == '/')
        f.data = dataHome;
    else if (!f.home.empty())
        f.data = f.home + "/.local/share";
    // Without a home folder there is nothing to build the desktop and documents paths on, nor to
    // put in place of $HOME.
    if (f.home.empty())
        return f;
    // xdg-user-dir's own defaults: the desktop folder, else the home folder.
    f.desktop = f.home + "/Desktop";
    f.documents = f.home;
    // The file is looked up in the configuration folder found above, so this step must come after
    // f.config is set.
    if (!f.config.empty())
        if (const auto text = ctx_.files.read(f.config + "/user-dirs.dirs", 65536)) {
            for (const auto& raw : splitLines(*text)) {
                const std::string line = trimBoth(raw);
                if (line.empty() || line[0] == '#')
                    continue;
                const auto eq = line.find('=');
                if (eq == std::string::npos)
                    continue;
                const std::string key = line.substr(0, eq);
                const std::string value = userDirValue(line.substr(eq + 1), f.home);
                // An unusable value leaves the default, or the result of an earlier line, in
                // place.
                if (value.empty())
                    continue;
                if (key == "XDG_DESKTOP_DIR")
                    f.desktop = value;
                else if (key == "XDG_DOCUMENTS_DIR")
                    f.documents = value;
            }
        }
    return f;
}

std::vector<std::string> LinuxOs::userGroups()
{
    if (ctx_.replay)
        return splitNonEmpty(session_.get("groups").value_or(""), ',');
    std::vector<std::string> names;
    // A size of 0 only asks for the number of groups. The second call can still fail if the number
    // grew in between, and then only the effective group is left.
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> ids(static_cast<std::size_t>(n > 0 ? n : 0));
    if (n > 0 && ::getgroups(n, ids.data()) < 0)
        ids.clear();
    // POSIX leaves open whether getgroups includes the effective group. It is added here, and
    // `seen` drops it again if it was already listed.
    ids.push_back(::getegid());
    std::set<gid_t> seen;
    for (gid_t id : ids) {
        if (!seen.insert(id).second)
            continue;
        std::vector<char> buf(16384);
        group gr {};
        group* found = nullptr;
        if (::getgrgid_r(id, &gr, buf.data(), buf.size(), &found) == 0 && found && found->gr_name)
            names.push_back(found->gr_name);
    }
    // Sorted so that the result doesn't depend on the order in which the kernel lists the ids.
    std::sort(names.begin(), names.end());
    session_.put("groups", joinList(names, ','));
    return names;
}

AccessControlFacts LinuxOs::accessControl()
{
    // Each field is set only when its file could be read, so a module the kernel doesn't have
    // leaves its field as constructed.
    AccessControlFacts facts;
    if (const auto lsm = ctx_.files.read("/sys/kernel/security/lsm", 4096))
        facts.activeModules = trimBoth(*lsm);
    if (const auto aa = ctx_.files.read("/sys/module/apparmor/parameters/enabled", 64))
        facts.apparmorEnabled = trimBoth(*aa) == "Y";
    if (const auto se = ctx_.files.read("/sys/fs/selinux/enforce", 64))
        if (const auto v = toInt(trimBoth(*se)))
            facts.selinuxEnforce = static_cast<int>(*v);
    return facts;
}

FirewallFiles LinuxOs::firewallFiles()
{
    FirewallFiles f;
    // ufw's text is handed on for the caller to interpret. For the other two only the presence of
    // a readable file counts, which says nothing about whether the firewall is running.
    f.ufwConf = ctx_.files.read("/etc/ufw/ufw.conf", 65536);
    f.firewalldInstalled = ctx_.files.read("/etc/firewalld/firewalld.conf", 65536).has_value();
    f.nftablesConfigured = ctx_.files.read("/etc/nftables.conf", kSmallFile).has_value();
    return f;
}

// Merges the "shared/<framework>/<version>" folders of every known root, so a version installed in
// two places is listed once.
std::vector<RuntimeFramework> LinuxOs::dotnetRuntimes()
{
    std::vector<std::string> roots = {"/usr/lib/dotnet", "/usr/share/dotnet", "/opt/dotnet",
                                      "/usr/local/share/dotnet", "/snap/dotnet-sdk/current"};
    const std::string envRoot = environmentValue("DOTNET_ROOT");
    if (!envRoot.empty() && envRoot[0] == '/')
        roots.push_back(envRoot);
    const std::string home = environmentValue("HOME");
    if (!home.empty() && home[0] == '/')
        roots.push_back(home + "/.dotnet");
    std::map<std::string, std::set<std::string>> found;
    std::set<std::string> seenRoots;
    for (const auto& root : roots) {
        const auto frameworks = ctx_.files.list(root + "/shared");
        // DOTNET_ROOT may repeat one of the fixed roots; a root already handled is skipped.
        if (!frameworks || !seenRoots.insert(root).second)
            continue;
        for (const auto& fw : *frameworks) {
            if (!fw.isDirectory)
                continue;
            const auto versions = ctx_.files.list(root + "/shared/" + fw.name);
            if (!versions)
                continue;
            // A version folder begins with a digit; anything else in there is passed over.
            for (const auto& v : *versions)
                if (v.isDirectory && !v.name.empty() && std::isdigit(static_cast<unsigned char>(v.name[0]))) {
                    // Listing the folder keeps it in a recording.
                    ctx_.files.list(root + "/shared/" + fw.name + "/" + v.name);
                    found[fw.name].insert(v.name);
                }
        }
    }
    std::vector<RuntimeFramework> out;
    for (const auto& [name, versions] : found) {
        RuntimeFramework r;
        r.name = name;
        r.versions.assign(versions.begin(), versions.end());
        // The set holds the versions in text order, with "10.0.0" before "8.0.0", so they are
        // sorted again by number.
        std::sort(r.versions.begin(), r.versions.end(), versionLess);
        out.push_back(std::move(r));
    }
    return out;
}

// Tries the numbered folders from the newest down, then the snap. The first that gives a version
// wins, even if another program file would run first from PATH.
std::optional<std::string> LinuxOs::powerShellVersion()
{
    std::vector<std::string> folders;
    if (const auto majors = ctx_.files.list("/opt/microsoft/powershell")) {
        std::vector<std::string> names;
        for (const auto& e : *majors)
            if (e.isDirectory)
                names.push_back(e.name);
        std::sort(names.begin(), names.end(), versionLess);
        for (auto it = names.rbegin(); it != names.rend(); ++it)
            folders.push_back("/opt/microsoft/powershell/" + *it);
    }
    folders.push_back("/snap/powershell/current/opt/powershell");
    for (const auto& folder : folders) {
        // The program's dependency file names the exact version: "pwsh/7.4.1".
        if (const auto deps = ctx_.files.read(folder + "/pwsh.deps.json", 8u << 20)) {
            // The opening quote is part of the search, so a package whose name merely ends in
            // "pwsh" doesn't match.
            const auto at = deps->find("\"pwsh/");
            if (at != std::string::npos) {
                const auto end = deps->find('"', at + 6);
                // For "pwsh/7.4.1" the version starts 6 characters after the match and ends before
                // the closing quote. The length limit rejects a match that is no plain version.
                if (end != std::string::npos && end - (at + 6) < 64)
                    return deps->substr(at + 6, end - (at + 6));
            }
        }
        // Without a usable dependency file the folder's name, such as "7", serves as a coarser
        // version. The snap's folder has no version in its name and is left out.
        if (ctx_.files.list(folder) && folder.rfind("/opt/microsoft/powershell/", 0) == 0)
            return folder.substr(folder.rfind('/') + 1);
    }
    return std::nullopt;
}

// Looks up the handler for web links as desktop programs do, then turns its desktop file id into a
// readable name. All lookups go through ctx_.files and environmentValue, so a replay follows the
// same path.
WebBrowserFacts LinuxOs::defaultWebBrowser()
{
    WebBrowserFacts browser;
    const std::string home = environmentValue("HOME");
    auto absolute = [](const std::string& p) { return !p.empty() && p[0] == '/'; };
    std::string configHome = environmentValue("XDG_CONFIG_HOME");
    // An empty result means that the folder is unknown; addDir and the checks below then leave it
    // out.
    if (!absolute(configHome))
        configHome = absolute(home) ? home + "/.config" : std::string();
    std::string dataHome = environmentValue("XDG_DATA_HOME");
    if (!absolute(dataHome))
        dataHome = absolute(home) ? home + "/.local/share" : std::string();
    std::vector<std::string> configDirs = splitNonEmpty(environmentValue("XDG_CONFIG_DIRS"), ':');
    if (configDirs.empty())
        configDirs = {"/etc/xdg"};
    std::vector<std::string> dataDirs = splitNonEmpty(environmentValue("XDG_DATA_DIRS"), ':');
    if (dataDirs.empty())
        dataDirs = {"/usr/local/share", "/usr/share"};
    std::vector<std::string> desktops;
    // "ubuntu:GNOME" gives "ubuntu" and "gnome", kept in that order because the earlier desktop
    // has priority.
    for (auto d : splitNonEmpty(environmentValue("XDG_CURRENT_DESKTOP"), ':')) {
        std::transform(d.begin(), d.end(), d.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // A desktop name is a file-name prefix, never a path.
        if (d.find('/') == std::string::npos && d.find("..") == std::string::npos)
            desktops.push_back(d);
    }

    // The mimeapps.list search order freedesktop.org sets for MIME handlers.
    std::vector<std::string> lists;
    // Within a folder the desktop's own lists come before the general one. The order of the addDir
    // calls below is the order of precedence, so moving one can change the browser found.
    auto addDir = [&](const std::string& dir) {
        if (!absolute(dir))
            return;
        for (const auto& d : desktops)
            lists.push_back(dir + "/" + d + "-mimeapps.list");
        lists.push_back(dir + "/mimeapps.list");
    };
    addDir(configHome);
    for (const auto& d : configDirs)
        addDir(d);
    addDir(dataHome.empty() ? std::string() : dataHome + "/applications");
    for (const auto& d : dataDirs)
        addDir(absolute(d) ? d + "/applications" : std::string());

    // Holds the places for desktop files, the user's first, so a user's own copy of an entry hides
    // the system's.
    std::vector<std::string> appDirs;
    if (!dataHome.empty())
        appDirs.push_back(dataHome + "/applications");
    for (const auto& d : dataDirs)
        if (absolute(d))
            appDirs.push_back(d + "/applications");
    // Gives no value when no folder has the file, which lets the search go on to the next
    // candidate. An id with a slash or ".." could lead out of these folders and counts as not
    // found.
    auto desktopEntryName = [&](const std::string& id) -> std::optional<std::string> {
        if (id.empty() || id.find('/') != std::string::npos || id.find("..") != std::string::npos)
            return std::nullopt;
        for (const auto& dir : appDirs)
            if (const auto text = ctx_.files.read(dir + "/" + id, 65536)) {
                // Only the plain "Name" key matches; translated ones such as "Name[de]" are
                // different keys.
                for (const auto& [k, v] : keyFileSection(*text, "Desktop Entry"))
                    if (k == "Name")
                        return v;
                return id;
            }
        return std::nullopt;
    };

    // The type is the outer loop: an http handler in the last list still beats an https or HTML
    // handler in the first.
    for (const char* mime : {"x-scheme-handler/http", "x-scheme-handler/https", "text/html"}) {
        for (const auto& list : lists) {
            const auto text = ctx_.files.read(list, 65536);
            if (!text)
                continue;
            for (const auto& [k, v] : keyFileSection(*text, "Default Applications")) {
                if (k != mime)
                    continue;
                // The value may list several ids, as in "a.desktop;b.desktop;". A program that has
                // been removed leaves its id behind, so the first id with a desktop file is taken.
                for (const auto& id : splitNonEmpty(v, ';'))
                    if (const auto name = desktopEntryName(trimBoth(id))) {
                        browser.desktopId = trimBoth(id);
                        browser.name = *name;
                        return browser;
                    }
            }
        }
    }
    // Debian's alternatives system names the system-wide browser.
    if (const auto target = ctx_.files.readLink("/etc/alternatives/x-www-browser")) {
        // Keeps only the program's file name: "/usr/bin/firefox" gives "firefox". No desktop file
        // is involved, so desktopId stays as constructed.
        const auto slash = target->rfind('/');
        browser.name = slash == std::string::npos ? *target : target->substr(slash + 1);
    }
    return browser;
}

}  // namespace platform::linuxhost
