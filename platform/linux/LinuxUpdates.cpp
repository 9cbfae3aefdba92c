/*
 * Reads the state of APT and dpkg for update reports, from the live machine or from a recording.
 * In replay the availability answer and the pending list come from the text in /raw/apt.txt, while
 * a live run asks the apt helpers and, if a recorder is set, writes their answer in that same
 * key-value form. Both live queries write apt.txt, so in a recording run the pending list has to
 * be asked for last to be what the file holds. History logs, configuration and installed-package
 * checks go through ctx_.files in both modes.
 */
#include "platform/linux/LinuxUpdates.h"

#include <zlib.h>

#include <algorithm>
#include <map>

#include "platform/RawText.h"

namespace platform::linuxhost {

namespace {

// The architecture dpkg names this build's packages with.
constexpr const char* kNativeDpkgArchitecture =
#if defined(__x86_64__) && !defined(__ILP32__)
    "amd64";
#elif defined(__aarch64__) && defined(__AARCH64EL__)
    "arm64";
#elif defined(__i386__)
    "i386";
#elif defined(__arm__) && defined(__ARM_PCS_VFP)
    "armhf";
#elif defined(__arm__)
    "armel";
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    "ppc64el";
#elif defined(__s390x__)
    "s390x";
#elif defined(__riscv) && __riscv_xlen == 64
    "riscv64";
#elif defined(__mips__) && defined(__MIPSEL__) && _MIPS_SIM == _ABI64
    "mips64el";
#elif defined(__mips__) && defined(__MIPSEL__)
    "mipsel";
#else
    "";
#endif

// 64 MiB, passed both to the read of a log file and to gunzip, so a small .gz cannot expand
// without bound.
constexpr std::size_t kLogLimit = 64u << 20;
// These two caps bound the loops in parsePendingPackages, whose counts come from recorded text and
// may be damaged.
constexpr std::size_t kMaxPackages = 100000;
constexpr std::size_t kMaxOrigins = 64;

// Accepts the current log and its rotated copies: "history.log", "history.log.1" and
// "history.log.12.gz" pass, while "history.log." and "history.log.old" do not.
bool isHistoryLogName(const std::string& name)
{
    static const std::string base = "history.log";
    if (name.rfind(base, 0) != 0)
        return false;
    std::string rest = name.substr(base.size());
    if (rest.empty())
        return true;
    // The length must exceed 3 so that something is left in front of ".gz". For "history.log.gz"
    // the rest stays ".gz" and fails the digit test below.
    if (rest.size() > 3 && rest.compare(rest.size() - 3, 3, ".gz") == 0)
        rest.resize(rest.size() - 3);
    if (rest.size() < 2 || rest[0] != '.')
        return false;
    return std::all_of(rest.begin() + 1, rest.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool endsWith(const std::string& s, const std::string& suffix)
{
    // The size test has to come first: the subtraction is unsigned and would wrap for a string
    // shorter than the suffix.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Which files of apt.conf.d APT reads: its own name rules (fileutl.cc) with
// the default Dir::Ignore-Files-Silently patterns.
bool isAptConfName(const std::string& name)
{
    if (name.empty() || name[0] == '.')
        return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_' && c != '-' && c != '.')
            return false;
    for (const char* ignored : {"~", ".disabled", ".bak", ".save", ".orig", ".distUpgrade"})
        if (endsWith(name, ignored))
            return false;
    // These are matched anywhere in the name, because the last extension alone would let
    // "50x.dpkg-new.conf" through.
    for (const char* infix : {".dpkg-", ".ucf-"})
        if (name.find(infix) != std::string::npos)
            return false;
    // A name without a dot is accepted, otherwise the last extension must be ".conf":
    // "50unattended-upgrades" and "20auto.conf" pass, "20auto.txt" does not.
    const auto dot = name.rfind('.');
    return dot == std::string::npos || name.substr(dot) == ".conf";
}

std::string flag(bool b) { return b ? "1" : "0"; }

}  // namespace

// Inflates gzip data in 64 KiB steps. Returns nothing when zlib cannot start, when the output
// exceeds limit, or when the first member is corrupt. Cut-off input is not an error and gives the
// text recovered so far, so empty input gives an empty string.
std::optional<std::string> gunzip(const std::string& bytes, std::size_t limit)
{
    z_stream zs {};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer; plain zlib or raw
    // deflate data is then reported as an error.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    std::string out;
    // zlib declares next_in non-const by default, but inflate does not write to its input.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size(), UINT32_MAX));
    char buf[65536];
    bool firstMember = true;
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        // Appended before rc is looked at, because the call that ends a member or runs out of
        // input can still have produced bytes.
        out.append(buf, sizeof buf - zs.avail_out);
        // Checked after each step, so out can pass the limit by at most one buffer before the
        // result is dropped. Output of exactly limit bytes is accepted.
        if (out.size() > limit) {
            inflateEnd(&zs);
            return std::nullopt;
        }
        if (rc == Z_STREAM_END) {
            // Concatenated members, as `gzip -c a b > c` writes them.
            firstMember = false;
            // inflateReset keeps next_in and avail_in, so the next round starts at the byte after
            // the finished member.
            if (zs.avail_in == 0 || inflateReset(&zs) != Z_OK)
                break;
            continue;
        }
        // A truncated file (still being rotated) keeps what was inflated.
        if (rc == Z_BUF_ERROR || (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0))
            break;
        if (rc != Z_OK) {
            // Garbage after a complete member is ignored, as gzip does.
            if (!firstMember)
                break;
            inflateEnd(&zs);
            return std::nullopt;
        }
    }
    inflateEnd(&zs);
    return out;
}

// Writes what parsePendingPackages and the replay branch of packageManagerAvailable read back, so
// a key changed here must change there too. A null pending leaves out pending_ok, which the parser
// takes to mean that the list was not recorded, as opposed to recorded and empty.
std::string formatPendingPackages(bool available, const std::string& availabilityError,
                                  const PendingPackages* pending)
{
    std::map<std::string, std::string> kv;
    kv["available"] = flag(available);
    kv["available_error"] = availabilityError;
    if (pending) {
        kv["pending_ok"] = flag(pending->ok);
        kv["pending_error"] = pending->error;
        kv["count"] = std::to_string(pending->packages.size());
        for (std::size_t i = 0; i < pending->packages.size(); ++i) {
            const auto& p = pending->packages[i];
            // Keys are numbered from 0: the site of the second origin of the first package is
            // "0.origin.1.site", and "0.origins" holds how many origins there are.
            const std::string k = std::to_string(i) + ".";
            kv[k + "name"] = p.name;
            kv[k + "architecture"] = p.architecture;
            kv[k + "current"] = p.currentVersion;
            kv[k + "candidate"] = p.candidateVersion;
            kv[k + "summary"] = p.summary;
            kv[k + "size"] = std::to_string(p.downloadSize);
            kv[k + "downloaded"] = flag(p.downloaded);
            kv[k + "held"] = flag(p.held);
            kv[k + "origins"] = std::to_string(p.origins.size());
            for (std::size_t j = 0; j < p.origins.size(); ++j) {
                const auto& o = p.origins[j];
                const std::string ok = k + "origin." + std::to_string(j) + ".";
                kv[ok + "origin"] = o.origin;
                kv[ok + "label"] = o.label;
                kv[ok + "archive"] = o.archive;
                kv[ok + "codename"] = o.codename;
                kv[ok + "site"] = o.site;
            }
        }
    }
    return formatKeyValues(kv);
}

// Rebuilds the list from recorded text. Missing keys read as empty strings, so a count higher than
// the entries present yields packages with empty fields instead of a failure.
PendingPackages parsePendingPackages(const std::string& text)
{
    const auto kv = parseKeyValues(text);
    auto get = [&](const std::string& key) {
        const auto it = kv.find(key);
        return it == kv.end() ? std::string() : it->second;
    };
    // Reads a decimal count without overflow by stopping as soon as it passes cap. With a cap of
    // 64, "250" goes 2, 25, 250 and returns 64; an empty value or "12x" returns 0.
    auto count = [&](const std::string& key, std::size_t cap) {
        const std::string v = get(key);
        std::size_t n = 0;
        for (char c : v) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return std::size_t(0);
            n = n * 10 + static_cast<std::size_t>(c - '0');
            if (n > cap)
                return cap;
        }
        return n;
    };
    PendingPackages result;
    if (get("pending_ok").empty()) {
        result.error = "The recording holds no pending updates";
        return result;
    }
    result.ok = get("pending_ok") == "1";
    result.error = get("pending_error");
    const std::size_t n = count("count", kMaxPackages);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string k = std::to_string(i) + ".";
        PendingPackage p;
        p.name = get(k + "name");
        p.architecture = get(k + "architecture");
        p.currentVersion = get(k + "current");
        p.candidateVersion = get(k + "candidate");
        p.summary = get(k + "summary");
        // A missing or non-numeric size becomes 0.
        p.downloadSize = std::strtoull(get(k + "size").c_str(), nullptr, 10);
        p.downloaded = get(k + "downloaded") == "1";
        p.held = get(k + "held") == "1";
        const std::size_t m = count(k + "origins", kMaxOrigins);
        for (std::size_t j = 0; j < m; ++j) {
            const std::string ok = k + "origin." + std::to_string(j) + ".";
            p.origins.push_back({get(ok + "origin"), get(ok + "label"), get(ok + "archive"), get(ok + "codename"),
                                 get(ok + "site")});
        }
        result.packages.push_back(std::move(p));
    }
    return result;
}

bool LinuxUpdates::historyAvailable(std::string& error)
{
    // APT's history is its own log: a system with dpkg's database has it,
    // and reading it needs neither libapt-pkg nor APT's initialisation (3-5
    // ms and 4 MB for a report, which shows no pending list). A recording
    // keeps the answer it recorded.
    if (!ctx_.replay && ctx_.files.exists("/var/lib/dpkg/status"))
        return true;
    // Reached in replay, or live when dpkg's status file is absent. The shortcut above leaves
    // error untouched.
    return packageManagerAvailable(error);
}

bool LinuxUpdates::packageManagerAvailable(std::string& error)
{
    if (ctx_.replay) {
        const auto text = ctx_.files.read("/raw/apt.txt");
        if (!text) {
            error = "The recording holds no package manager data";
            return false;
        }
        const auto kv = parseKeyValues(*text);
        const auto it = kv.find("available");
        // A missing key counts as unavailable, and the recorded reason is passed on if there is
        // one.
        if (it == kv.end() || it->second != "1") {
            const auto e = kv.find("available_error");
            error = e != kv.end() && !e->second.empty() ? e->second : "The package manager is not available";
            return false;
        }
        return true;
    }
    const bool ok = aptAvailable(error);
    if (ctx_.recorder) {
        // A later query of the pending list rewrites the file with it.
        ctx_.recorder->raw("apt.txt", formatPendingPackages(ok, ok ? std::string() : error, nullptr));
    }
    return ok;
}

// Failure is reported through ok and error in the result, both for a live query and for a
// recording without the list.
PendingPackages LinuxUpdates::pendingPackages()
{
    if (ctx_.replay) {
        const auto text = ctx_.files.read("/raw/apt.txt");
        if (!text) {
            PendingPackages none;
            none.error = "The recording holds no package manager data";
            return none;
        }
        return parsePendingPackages(*text);
    }
    PendingPackages result = aptPendingPackages();
    if (ctx_.recorder) {
        std::string error;
        // A successful query already proves availability, so aptAvailable is asked only after a
        // failure, to record whether APT itself was missing or just the query failed.
        const bool available = result.ok || aptAvailable(error);
        ctx_.recorder->raw("apt.txt", formatPendingPackages(available, error, &result));
    }
    return result;
}

// Logs come back in the order of the directory listing, unsorted. A missing directory gives an
// empty result, and a file that cannot be read or inflated is skipped so the others still count.
std::vector<PackageText> LinuxUpdates::historyLogs()
{
    std::vector<PackageText> logs;
    const auto entries = ctx_.files.list("/var/log/apt");
    if (!entries)
        return logs;
    for (const auto& e : *entries) {
        if (e.isDirectory || !isHistoryLogName(e.name))
            continue;
        auto bytes = ctx_.files.read("/var/log/apt/" + e.name, kLogLimit);
        if (!bytes)
            continue;
        if (endsWith(e.name, ".gz")) {
            auto text = gunzip(*bytes, kLogLimit);
            if (!text)
                continue;
            // The entry keeps its ".gz" name although its text is now plain, so callers must not
            // inflate it again.
            bytes = std::move(text);
        }
        logs.push_back({e.name, std::move(*bytes)});
    }
    return logs;
}

// The order of the result matters: APT reads the apt.conf.d parts first and apt.conf after them,
// and a later setting overrides an earlier one.
std::vector<PackageText> LinuxUpdates::packageManagerConfig()
{
    std::vector<PackageText> files;
    if (const auto entries = ctx_.files.list("/etc/apt/apt.conf.d")) {
        std::vector<std::string> names;
        for (const auto& e : *entries)
            if (!e.isDirectory && isAptConfName(e.name))
                names.push_back(e.name);
        // Compares bytes, not numbers, so "10periodic" comes before "9local".
        std::sort(names.begin(), names.end());
        for (const auto& name : names)
            if (auto text = ctx_.files.read("/etc/apt/apt.conf.d/" + name, 1u << 20))
                files.push_back({name, std::move(*text)});
    }
    if (auto main = ctx_.files.read("/etc/apt/apt.conf", 1u << 20))
        files.push_back({"apt.conf", std::move(*main)});
    return files;
}

// Looks for the package's file list under dpkg's info directory, first without and then with an
// architecture: for "libc6" on amd64, libc6.list and then libc6:amd64.list. The name becomes part
// of a path, so one with "/" is refused, as is one that already carries ":amd64".
bool LinuxUpdates::packageInstalled(const std::string& name)
{
    // Debian package names: lower-case letters, digits, "+", "-" and ".".
    if (name.empty() || name.size() > 128 ||
        !std::all_of(name.begin(), name.end(), [](unsigned char c) {
            return std::islower(c) || std::isdigit(c) || c == '+' || c == '-' || c == '.';
        }))
        return false;
    // dpkg keeps the file list of every installed package; multi-arch
    // packages carry their architecture in the name: the native one or one
    // of those dpkg was told to accept.
    const std::string info = "/var/lib/dpkg/info/" + name;
    if (ctx_.files.read(info + ".list", 1u << 20))
        return true;
    std::vector<std::string> architectures;
    if (kNativeDpkgArchitecture[0] != '\0')
        architectures.push_back(kNativeDpkgArchitecture);
    // An entry with "/" is dropped because it would change the directory of the path built below,
    // and duplicates are dropped to avoid a second read.
    if (const auto text = ctx_.files.read("/var/lib/dpkg/arch", 64u << 10))
        for (const auto& line : splitLines(*text))
            if (const std::string a = trimRight(line); !a.empty() && a.find('/') == std::string::npos &&
                                                       std::find(architectures.begin(), architectures.end(), a) ==
                                                           architectures.end())
                architectures.push_back(a);  // the native one is listed first where the file exists
    for (const auto& a : architectures)
        if (ctx_.files.read(info + ":" + a + ".list", 1u << 20))
            return true;
    // A recorded machine may be of another architecture than this build;
    // its folder holds only the lists it recorded, so looking through it is
    // cheap (the live one holds thousands of files).
    if (!ctx_.replay)
        return false;
    const auto entries = ctx_.files.list("/var/lib/dpkg/info");
    if (!entries)
        return false;
    // The ":" in the prefix keeps "libc" from matching "libc6:amd64.list". The first match decides
    // the answer.
    for (const auto& e : *entries)
        if (e.name == name + ".list" || (e.name.rfind(name + ":", 0) == 0 && endsWith(e.name, ".list")))
            return ctx_.files.read("/var/lib/dpkg/info/" + e.name, 1u << 20).has_value();
    return false;
}

}  // namespace platform::linuxhost
