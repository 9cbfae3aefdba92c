#include "platform/RedactedRecording.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/RawText.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr std::uintmax_t kFileLimit = 64u << 20;

// Binary mode keeps every byte as it is; a file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether a value is distinctive enough to be searched for everywhere. Under three characters it
// would hit unrelated text; zeros with separators, as in an all-zero hardware address, are
// placeholders; and loopback addresses are the same on every machine.
bool Telling(const std::string& v)
{
    if (v.size() < 3)
        return false;
    if (std::all_of(v.begin(), v.end(), [](char c) { return c == '0' || c == ':' || c == '.' || c == '-' || c == ' '; }))
        return false;
    return v.rfind("127.", 0) != 0 && v != "::1" && v != "0.0.0.0";
}

std::string Lower(std::string s)
{
    // The unsigned char matters: tolower() is undefined for the negative values a plain char may
    // have.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// The kind of a recorder's key=value key that holds identity.
TPersonalKind KeyKind(const std::string& file, const std::string& key)
{
    const std::string k = Lower(key);
    // The patterns are searched for anywhere in the lowered key, except that "mac" must stand
    // between dots, underscores or the key's ends, so that a key such as "machine" does not count
    // as an address.
    static const std::regex ssid("ssid"), bssid("bssid"), serial("serial"), uuid("uuid|guid|machine_id"),
        mac("(^|[._])mac($|[._])|hw_?addr"), host("hostname|host_name|canonical_name"), ip("host_addresses|ip_?(v4|v6)?_?address"),
        uri("device_uri|printer_uri"), domain("domain");
    // Tested before ssid, because "bssid" contains "ssid" and would otherwise be taken for a
    // network name.
    if (std::regex_search(k, bssid))
        return pkBssid;
    if (std::regex_search(k, ssid))
        return pkSsid;
    if (std::regex_search(k, serial))
        return pkSerial;
    if (std::regex_search(k, uuid))
        return pkUuid;
    if (std::regex_search(k, mac))
        return pkMacAddress;
    if (std::regex_search(k, host))
        return pkHostName;
    if (std::regex_search(k, ip))
        return pkIpAddress;
    if (std::regex_search(k, uri))
        return pkPrinterUri;
    if (std::regex_search(k, domain))
        return pkDomainName;
    // This key means a user name in session.txt alone; in another file it has no kind.
    if (file == "session.txt" && k == "process_user")
        return pkUserName;
    return pkNone;
}

// Only letters and digits continue a word. Underscores, dashes and dots are boundaries, so a
// serial is also found inside "ata-model_serial".
bool WordAt(const std::string& text, std::size_t at, std::size_t n)
{
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    return (at == 0 || !word(text[at - 1])) && (at + n >= text.size() || !word(text[at + n]));
}

// Replaces whole-word occurrences; true when anything changed.
bool ReplaceAll(std::string& text, const std::string& from, const std::string& to, bool whole)
{
    // `from` must not be empty, as find() would then match without end. Callers pass values that
    // Telling() let through or hex forms of 8 or 32 digits.
    bool changed = false;
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        if (whole && !WordAt(text, at, from.size())) {
            // One step and not the whole length, because a proper match may begin inside the one
            // just refused.
            at += 1;
            continue;
        }
        text.replace(at, from.size(), to);
        // Goes on behind the inserted text, so a replacement that contains `from` is not replaced
        // again.
        at += to.size();
        changed = true;
    }
    return changed;
}

// A token at the original's length, so that a binary layout keeps its offsets.
std::string StandIn(const std::string& token, std::size_t n)
{
    // Repeats the token and cuts it: "SN-12" at length 8 becomes "SN-12SN-", at length 3 "SN-".
    // The token must not be empty, or the loop would not end.
    std::string s;
    while (s.size() < n)
        s += token;
    s.resize(n);
    return s;
}

// Each 128-byte EDID block must add up to 0 modulo 256, with its last byte making up the
// difference. If the first 127 bytes add up to 300, that is 44 modulo 256 and the last byte
// becomes 212. The outer % 256 turns 256 into 0 when the sum already fits. An incomplete block at
// the end stays as it is.
void FixEdidChecksums(std::string& e)
{
    for (std::size_t b = 0; b + 128 <= e.size(); b += 128) {
        unsigned sum = 0;
        for (std::size_t i = b; i < b + 127; ++i)
            sum += static_cast<unsigned char>(e[i]);
        e[b + 127] = static_cast<char>((256 - sum % 256) % 256);
    }
}

// The form a value takes in the files: one a reader can still parse for
// addresses (derived from the token, so equal values stay equal), else the
// token.
std::string FileForm(TPersonalKind kind, const std::string& value, const std::string& token)
{
    // The last eight characters of the token serve as four bytes: "1a2b3c4d" gives 0x1a, 0x2b,
    // 0x3c and 0x4d.
    const std::string hex = token.substr(token.size() >= 8 ? token.size() - 8 : 0);
    auto byte = [&](int i) { return std::stoi(hex.substr(std::size_t(i) * 2, 2), nullptr, 16); };
    // Has to come before the first call of byte(), since stoi() throws on text that is no number.
    // A token without eight hex digits at its end is used as it is.
    if (hex.size() != 8 || !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return token;
    static const std::regex mac("([0-9A-Fa-f]{2})([:-][0-9A-Fa-f]{2}){5}");
    if ((kind == pkMacAddress || kind == pkBssid) && std::regex_match(value, mac)) {
        const char sep = value[2];
        const bool upper = std::any_of(value.begin(), value.end(), [](char c) { return c >= 'A' && c <= 'F'; });
        char buf[32];
        std::snprintf(buf, sizeof buf, upper ? "02%c00%c%02X%c%02X%c%02X%c%02X" : "02%c00%c%02x%c%02x%c%02x%c%02x", sep,
                      sep, byte(0), sep, byte(1), sep, byte(2), sep, byte(3));
        return buf;
    }
    if (kind == pkIpAddress) {
        in_addr a4 {};
        in6_addr a6 {};
        char buf[INET6_ADDRSTRLEN];
        if (inet_pton(AF_INET, value.c_str(), &a4) == 1) {
            // With the bytes above, the numbers after 10 are 26, 43 and 0x3c ^ 0x4d = 113. The
            // max() keeps the last one from being 0, which commonly names a network and not a
            // host. A value with a prefix length behind it is no address to inet_pton() and ends
            // up as the token.
            std::snprintf(buf, sizeof buf, "10.%d.%d.%d", byte(0), byte(1), std::max(1, byte(2) ^ byte(3)));
            return buf;
        }
        if (inet_pton(AF_INET6, value.c_str(), &a6) == 1) {
            // Link-local addresses stay link-local.
            const bool link = value.rfind("fe80", 0) == 0 || value.rfind("FE80", 0) == 0;
            // Other IPv6 addresses move into the unique local range, with the four bytes as the
            // last two groups, 1a2b:3c4d.
            std::snprintf(buf, sizeof buf, link ? "fe80::%02x%02x:%02x%02x" : "fd00::%02x%02x:%02x%02x", byte(0), byte(1),
                          byte(2), byte(3));
            return buf;
        }
    }
    return token;
}

// The address and its stand-in as /proc/net/route (IPv4, little-endian
// hex) and /proc/net/if_inet6 (IPv6, 32 hex digits) write them.
std::vector<std::pair<std::string, std::string>> HexForms(const std::string& value, const std::string& standIn)
{
    std::vector<std::pair<std::string, std::string>> out;
    in_addr a {}, b {};
    in6_addr c {}, d {};
    char x[40], y[40];
    if (inet_pton(AF_INET, value.c_str(), &a) == 1 && inet_pton(AF_INET, standIn.c_str(), &b) == 1) {
        // s_addr holds the bytes in network order, and printing it as a number gives the kernel's
        // notation: on a little-endian machine the bytes 192, 0, 2, 5 become 050200C0.
        std::snprintf(x, sizeof x, "%08X", a.s_addr);
        std::snprintf(y, sizeof y, "%08X", b.s_addr);
        out.emplace_back(x, y);
    } else if (inet_pton(AF_INET6, value.c_str(), &c) == 1 && inet_pton(AF_INET6, standIn.c_str(), &d) == 1) {
        for (int i = 0; i < 16; ++i) {
            std::snprintf(x + 2 * i, 3, "%02x", c.s6_addr[i]);
            std::snprintf(y + 2 * i, 3, "%02x", d.s6_addr[i]);
        }
        out.emplace_back(x, y);
    }
    return out;
}

}  // namespace

// The list may hold a value several times and under several kinds; RedactRecording() sorts that
// out, with the earlier entry winning, so the order of the sources below matters.
std::vector<std::pair<TPersonalKind, std::string>> RecordingIdentity(const std::string& root)
{
    std::vector<std::pair<TPersonalKind, std::string>> out;
    // Splits a value at line ends and commas and keeps the trimmed pieces that Telling() accepts,
    // so that each address of a list is later found by itself.
    auto add = [&](TPersonalKind kind, const std::string& value) {
        std::string part;
        std::istringstream in(value);
        for (std::string line; std::getline(in, line);) {
            std::size_t start = 0;
            // The <= lets a line that ends in a comma run once more with an empty piece, which
            // Telling() drops.
            while (start <= line.size()) {
                const auto comma = line.find(',', start);
                const std::string piece = trimBoth(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                if (Telling(piece))
                    out.emplace_back(kind, piece);
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        }
    };
    auto file = [&](TPersonalKind kind, const std::string& rel) {
        // With an error code, a file the recording lacks is skipped and does not throw.
        std::error_code ec;
        if (fs::is_regular_file(root + "/" + rel, ec))
            add(kind, ReadAll(root + "/" + rel));
    };
    file(pkHostName, "proc/sys/kernel/hostname");
    file(pkHostName, "etc/hostname");
    file(pkUuid, "etc/machine-id");
    file(pkUuid, "var/lib/dbus/machine-id");
    for (const char* f : {"product_serial", "board_serial", "chassis_serial", "board_asset_tag", "chassis_asset_tag"})
        file(pkSerial, std::string("sys/class/dmi/id/") + f);
    file(pkUuid, "sys/class/dmi/id/product_uuid");
    std::error_code ec;
    for (const auto& nic : fs::directory_iterator(root + "/sys/class/net", ec))
        file(pkMacAddress, "sys/class/net/" + nic.path().filename().string() + "/address");
    // Properties in udev's database files look like "E:ID_SERIAL_SHORT=AB123"; the first group is
    // the key, the second the value. Keys with UUID in them count as ids, the others as serials.
    static const std::regex udev("^E:(ID_SERIAL_SHORT|ID_SERIAL|ID_FS_UUID|ID_FS_UUID_ENC|ID_PART_ENTRY_UUID|"
                                 "ID_PART_TABLE_UUID|ID_WWN|ID_WWN_WITH_EXTENSION|ID_NET_NAME_MAC)=(.*)$");
    for (const auto& f : fs::directory_iterator(root + "/run/udev/data", ec)) {
        std::istringstream in(ReadAll(f.path()));
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_match(line, m, udev)) {
                const std::string key = m[1];
                add(key.find("UUID") != std::string::npos ? pkUuid : pkSerial, m[2]);
            }
        }
    }
    for (auto it = fs::recursive_directory_iterator(root + "/sys", fs::directory_options::none, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec || it->is_symlink(ec) || it->path().filename() != "edid" || !it->is_regular_file(ec))
            continue;
        const std::string e = ReadAll(it->path());
        // The base block has four 18-byte descriptors, at 54, 72, 90 and 108. Two leading zero
        // bytes tell a text descriptor from a timing, and type 0xFF is the serial number: up to 13
        // characters from offset 5, ended by a line feed when shorter. The size test covers an
        // EDID that is cut short.
        for (std::size_t d = 54; d + 18 <= 126 && d + 18 <= e.size(); d += 18)
            if (e[d] == 0 && e[d + 1] == 0 && static_cast<unsigned char>(e[d + 3]) == 0xFF) {
                std::string text = e.substr(d + 5, 13);
                text = text.substr(0, text.find('\n'));
                add(pkSerial, text);
            }
    }
    for (const auto& f : fs::directory_iterator(root + "/raw", ec)) {
        const std::string name = f.path().filename().string();
        if (name == kRedactionFile || f.path().extension() != ".txt")
            continue;
        for (const auto& [key, value] : parseKeyValues(ReadAll(f.path())))
            if (const TPersonalKind kind = KeyKind(name, key); kind != pkNone)
                add(kind, value);
    }
    return out;
}

TRedactionResult RedactRecording(const std::string& root, const TRedactor& redactor,
                                 const std::vector<THiddenValue>& shown)
{
    TRedactionResult result;
    // The shown values go in first, so their kind and token win over those found in the recording
    // when a value is in both.
    std::vector<THiddenValue> all;
    for (const auto& h : shown)
        if (Telling(h.value))
            all.push_back(h);
    std::vector<std::pair<std::string, std::string>> pieces;
    for (const auto& [kind, value] : RecordingIdentity(root)) {
        std::vector<std::string> forms {value};
        // Addresses and ids are written in either case by different tools.
        if (kind == pkMacAddress || kind == pkBssid || kind == pkUuid)
            forms = {value, Lower(value), Upper(value)};
        for (const auto& form : forms) {
            pieces.clear();
            redactor.pieces(kind, form, pieces);
            for (auto& [from, to] : pieces)
                if (Telling(from))
                    all.push_back({kind, from, to});
        }
    }

    // What the files get instead of each value: environment values keep
    // their text (their names are replaced as the names they are), every
    // other kind its token or a stand-in a reader can parse. The first kind
    // other than the environment wins for a value that has several.
    std::map<std::string, std::string> replace;
    // Remembered for the content pass, which looks for the kernel's hex notation of IP addresses
    // as well.
    std::map<std::string, TPersonalKind> replaceKind;
    for (const auto& h : all) {
        if (h.kind == pkEnvironment)
            continue;
        if (replace.count(h.value))
            continue;
        replace[h.value] = FileForm(h.kind, h.value, h.token);
        replaceKind[h.value] = h.kind;
    }
    std::vector<std::pair<std::string, std::string>> order(replace.begin(), replace.end());
    // Longest first: if the host name "alpha" were replaced before "alpha.example", the longer
    // value would no longer be found. Equal lengths go by text, which makes the order the same on
    // each run.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.first.size() != b.first.size() ? a.first.size() > b.first.size() : a.first < b.first;
    });
    result.values = order.size();
    auto inText = [&](std::string text) {
        for (const auto& [from, to] : order)
            ReplaceAll(text, from, to, true);
        return text;
    };
    // What a report reads from the files, mapped to what it shows.
    std::map<std::pair<int, std::string>, std::string> map;
    for (const auto& h : all) {
        // An environment value is looked up by the text the files will hold after the
        // replacements; each other value already has its entry in `replace`. Where the files hold
        // the token itself, no mapping is needed.
        const std::string recorded = h.kind == pkEnvironment ? inText(h.value) : replace[h.value];
        // A value shown under another kind than the file's form was made for.
        if (recorded != h.token && !map.count({h.kind, recorded}))
            map[{h.kind, recorded}] = h.token;
    }

    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) {
            result.error = ec.message();
            return result;
        }
        if (it->is_symlink(ec) || !it->is_regular_file(ec))
            continue;
        const fs::path path = it->path();
        if (path.filename() == kRedactionFile && path.parent_path().filename() == "raw")
            continue;
        if (fs::file_size(path, ec) > kFileLimit)
            continue;
        std::string text = ReadAll(path);
        const bool binary = text.find('\0') != std::string::npos;
        bool changed = false;
        for (const auto& [from, to] : order) {
            if (binary) {
                const std::string standIn = StandIn(to, from.size());
                if (ReplaceAll(text, from, standIn, false)) {
                    // Kind -1 stands for any kind: the repeated or cut token found in a binary
                    // file leads back to the full one.
                    map[{-1, standIn}] = to;
                    changed = true;
                }
            } else {
                changed |= ReplaceAll(text, from, to, true);
                // The kernel's hexadecimal forms of the same address
                // (/proc/net/route, /proc/net/if_inet6).
                if (replaceKind[from] == pkIpAddress)
                    for (const auto& [a, b] : HexForms(from, to))
                        changed |= ReplaceAll(text, a, b, true);
            }
        }
        if (!changed)
            continue;
        // The new serial text changes the block's sum, and a reader that checks it would reject
        // the EDID.
        if (path.filename() == "edid")
            FixEdidChecksums(text);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) {
            result.error = "cannot write " + path.string();
            return result;
        }
        ++result.filesChanged;
    }
    // Entry names carry identity too (/dev/disk/by-id/ata-<model>_<serial>,
    // by-uuid/<uuid>): links and files are renamed as their contents are
    // rewritten; folders keep their names, which readers walk by.
    std::vector<fs::path> entries;
    // The entries are gathered before the first rename, because renaming during the walk could
    // make the iterator miss an entry or meet it twice.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code e;
        // symlink_status() judges the link itself, so links whose target is not in the recording
        // are included.
        const fs::file_status st = it->symlink_status(e);
        if (!e && (fs::is_symlink(st) || fs::is_regular_file(st)))
            entries.push_back(it->path());
    }
    // Folders keep their names, so the paths gathered above stay valid throughout the loop.
    for (const fs::path& entry : entries) {
        std::string name = entry.filename().string();
        bool changed = false;
        for (const auto& [from, to] : order)
            if (to.find('/') == std::string::npos)
                changed |= ReplaceAll(name, from, to, true);
        if (changed && !name.empty() && name != "." && name != "..") {
            fs::rename(entry, entry.parent_path() / name, ec);
            if (ec) {
                result.error = "cannot rename " + entry.string() + ": " + ec.message();
                return result;
            }
            ++result.filesChanged;
        }
    }

    // Names too short to be looked for everywhere ("vm") are still replaced
    // where they are the whole value: the name files and the recorders'
    // identity keys.
    std::set<std::string> shortNames;
    // Just the names that Telling() turned away above; longer ones have been replaced by now.
    for (const auto& h : shown)
        if ((h.kind == pkHostName || h.kind == pkUserName || h.kind == pkDomainName) && !h.value.empty() && !Telling(h.value))
            shortNames.insert(h.value);
    for (const auto& name : shortNames) {
        const std::string token = redactor.token(pkHostName, name);
        std::string tokenFor = token;
        // The token the report shows for this name takes precedence over the one asked for as a
        // host name.
        for (const auto& h : shown)
            if (h.value == name)
                tokenFor = h.token;
        for (const char* rel : {"proc/sys/kernel/hostname", "etc/hostname"}) {
            const fs::path p = root + "/" + rel;
            // Links are left out, since writing through one would change its target. The file must
            // hold the name and nothing else but surrounding blanks.
            if (fs::is_regular_file(p, ec) && !fs::is_symlink(p, ec) && trimBoth(ReadAll(p)) == name) {
                std::ofstream(p, std::ios::binary | std::ios::trunc) << tokenFor << "\n";
                ++result.filesChanged;
            }
        }
        for (const auto& f : fs::directory_iterator(root + "/raw", ec)) {
            const std::string fileName = f.path().filename().string();
            if (fileName == kRedactionFile || f.path().extension() != ".txt")
                continue;
            auto values = parseKeyValues(ReadAll(f.path()));
            bool changed = false;
            // Both conditions are needed: "vm" may be an ordinary value under a key that holds no
            // identity.
            for (auto& [key, value] : values)
                if (value == name && KeyKind(fileName, key) != pkNone) {
                    value = tokenFor;
                    changed = true;
                }
            if (changed) {
                std::ofstream(f.path(), std::ios::binary | std::ios::trunc) << formatKeyValues(values);
                ++result.filesChanged;
            }
        }
    }
    std::map<std::string, std::string> marker {{"redacted", "1"}};
    // Keys read "map.<tag>.<recorded text>", with * as the tag for kind -1, as in "map.*.SN-12SN-"
    // for the token "SN-12". The kind's number is the index into kPersonalKinds, so that table
    // must keep the order of the kinds.
    for (const auto& [key, token] : map)
        marker["map." + (key.first < 0 ? std::string("*") : std::string(kPersonalKinds[key.first].tag)) + "." +
               key.second] = token;
    fs::create_directories(root + "/raw", ec);
    std::ofstream out(root + "/raw/" + kRedactionFile, std::ios::binary | std::ios::trunc);
    out << formatKeyValues(marker);
    if (!out) {
        result.error = "cannot write raw/" + std::string(kRedactionFile);
        return result;
    }
    result.ok = true;
    return result;
}

// Takes the marker's map lines apart again; other lines, such as "redacted", are passed over.
std::vector<TRecordedStandIn> RecordedStandIns(const std::string& redactionText)
{
    std::vector<TRecordedStandIn> out;
    for (const auto& [key, value] : parseKeyValues(redactionText)) {
        if (key.rfind("map.", 0) != 0)
            continue;
        // The first dot after "map." ends the tag, and later dots belong to the recorded text:
        // "map.*.a.b" gives kind -1 and "a.b".
        const auto dot = key.find('.', 4);
        if (dot == std::string::npos)
            continue;
        const std::string tag = key.substr(4, dot - 4);
        int kind = -2;
        if (tag == "*")
            kind = -1;
        for (const auto& k : kPersonalKinds)
            if (k.kind != pkNone && tag == k.tag)
                kind = k.kind;
        if (kind != -2 && dot + 1 < key.size())
            out.push_back({kind, key.substr(dot + 1), value});
    }
    return out;
}

}  // namespace platform
