// Block devices from sysfs and the udev database, mounts, free space, the
// kernel's CD-ROM table, and the requests sent to a drive itself (SG_IO and
// the NVMe admin ioctl), each recorded so that a replay answers the same.

#include "platform/linux/LinuxStorage.h"

#include <fcntl.h>
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/TextNumbers.h"
#include "platform/RawText.h"
#include "platform/linux/LinuxFirmware.h"

namespace platform::linuxhost {

namespace {

constexpr std::size_t kAttrLimit = 4096;
// 1,048,576 bytes, the largest single request readDevice accepts.
constexpr std::size_t kMaxDeviceRead = 1u << 20;
constexpr unsigned kSgTimeoutMs = 5000;

// Used on link targets: "../../../0:0:0:0" gives "0:0:0:0". Text without a slash comes back whole.
std::string lastPart(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Splits "8:1" into 8 and 1. The first number has to end exactly at the colon, so "8x:1" is
// refused. The outputs may already have been written when the answer is false.
bool parseDev(const std::string& text, uint32_t& major, uint32_t& minor)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    char* end = nullptr;
    major = static_cast<uint32_t>(std::strtoul(text.c_str(), &end, 10));
    if (end != text.c_str() + colon)
        return false;
    minor = static_cast<uint32_t>(std::strtoul(text.c_str() + colon + 1, &end, 10));
    return *end == '\0';
}

// Stricter than a bare strtoull: missing or empty text and anything after the number give no
// value, so "2048" is 2048 and "2048 kB" is nothing.
std::optional<uint64_t> toU64(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    char* end = nullptr;
    const uint64_t v = std::strtoull(text->c_str(), &end, 10);
    if (*end != '\0')
        return std::nullopt;
    return v;
}

// The kernel writes blanks, tabs, newlines and backslashes in mount fields as three octal digits.
// "\040" is 0*64 + 4*8 + 0 = 32, a blank.
std::string unescapeMount(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A first digit up to 3 keeps the value within one byte, as octal 377 is 255. A backslash
        // that starts no full escape is kept as it is.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' &&
            s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            // Together with the loop's own step this passes all four characters of the escape.
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// These names are part of the keys in a recording; after a change, answers recorded under the old
// name are no longer found.
const char* queryKey(DriveQuery q)
{
    switch (q) {
    case DriveQuery::AtaIdentify: return "ata_identify";
    case DriveQuery::AtaSmartData: return "ata_smart_data";
    case DriveQuery::AtaSmartThresholds: return "ata_smart_thresholds";
    case DriveQuery::NvmeIdentifyController: return "nvme_identify";
    case DriveQuery::NvmeHealthLog: return "nvme_health";
    case DriveQuery::ScsiInquiry: return "inquiry";
    case DriveQuery::ModeSenseCapabilities: return "mode_sense_2a";
    }
    return "";
}

// Where the attribute folders of a partition are: "/sys/block/sda/sda1".
bool isPartitionOf(const std::string& disk, const std::string& name)
{
    if (name.size() <= disk.size() || name.compare(0, disk.size(), disk) != 0)
        return false;
    std::size_t i = disk.size();
    // A disk whose name ends in a digit has a "p" before the partition number: "nvme0n1" has
    // "nvme0n1p2", while "sda" has "sda1".
    if (name[i] == 'p' && std::isdigit(static_cast<unsigned char>(disk.back())))
        ++i;
    // Without this a name ending right after the "p" would pass, because all_of is true for an
    // empty range.
    if (i >= name.size())
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(i), name.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Returns a descriptor the caller must close, or the negated errno, so the reason survives without
// errno being read later. The callers turn it back with -fd.
int openNode(const std::string& device)
{
    const std::string node = "/dev/" + device;
    // Non-blocking, so that an optical drive opens without a disc.
    int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    return fd;
}

DriveReply sgCommand(const std::string& device, const unsigned char* cdb, unsigned char cdbLength, std::size_t length)
{
    DriveReply reply;
    const int fd = openNode(device);
    if (fd < 0) {
        reply.error = -fd;
        return reply;
    }
    // The drive's answer is written straight into this string, so it must not be resized before
    // the ioctl has returned.
    std::string data(length, '\0');
    unsigned char sense[32] = {};
    sg_io_hdr_t io {};
    io.interface_id = 'S';
    io.dxfer_direction = SG_DXFER_FROM_DEV;
    io.cmd_len = cdbLength;
    io.cmdp = const_cast<unsigned char*>(cdb);
    io.dxfer_len = static_cast<unsigned>(length);
    io.dxferp = data.data();
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    io.timeout = kSgTimeoutMs;
    const int r = ::ioctl(fd, SG_IO, &io);
    // Saved first, because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    // A negative result means the request was not carried out at all. A command the drive itself
    // refused returns 0 here and shows in the status fields tested below.
    if (r < 0) {
        reply.error = err;
        return reply;
    }
    // Sense key 0 or 1 (recovered) with ATA return descriptors is success.
    const int senseKey = io.sb_len_wr > 2 ? ((sense[0] & 0x7F) >= 0x72 ? sense[1] & 0x0F : sense[2] & 0x0F) : 0;
    // A check condition alone is no failure, since a drive can report one with a good answer:
    // status 2 with sense key 1 passes, the same status with key 5 (illegal request) gives EIO. A
    // host error fails whatever the sense key is.
    if (io.host_status != 0 || (io.status != 0 && senseKey > 1) || ((io.driver_status & 0x0F) != 0 && senseKey > 1)) {
        reply.error = EIO;
        return reply;
    }
    // resid is the part of the buffer the drive did not fill: 192 asked with a resid of 132 leaves
    // 60 bytes. A negative resid counts as 0, otherwise the string would grow past what was read.
    const std::size_t got = length - static_cast<std::size_t>(std::max(0, io.resid));
    data.resize(got);
    reply.data = std::move(data);
    return reply;
}

// ATA PASS-THROUGH(16), PIO data-in of one sector.
DriveReply ataCommand(const std::string& device, uint8_t command, uint8_t features)
{
    unsigned char cdb[16] = {};
    cdb[0] = 0x85;
    // The protocol number starts at bit 1, because bit 0 is the flag for 48-bit commands; 4 << 1
    // is 8.
    cdb[1] = 4 << 1;  // PIO data-in
    cdb[2] = 0x0E;    // length in the sector count, in blocks, from the device
    cdb[4] = features;
    // One sector, which has to match the 512 bytes requested at the end.
    cdb[6] = 1;
    // SMART commands carry a fixed signature in the middle and high LBA bytes, and a drive rejects
    // them without it.
    if (command == 0xB0) {
        cdb[10] = 0x4F;
        cdb[12] = 0xC2;
    }
    cdb[14] = command;
    return sgCommand(device, cdb, sizeof cdb, 512);
}

DriveReply nvmeAdmin(const std::string& controller, uint8_t opcode, uint32_t nsid, uint32_t cdw10, std::size_t length)
{
    DriveReply reply;
    const int fd = openNode(controller);
    if (fd < 0) {
        reply.error = -fd;
        return reply;
    }
    std::string data(length, '\0');
    nvme_admin_cmd cmd {};
    cmd.opcode = opcode;
    cmd.nsid = nsid;
    // The kernel takes the buffer as a plain number, so nothing ties it to the string; data has to
    // stay unchanged until the ioctl returns.
    cmd.addr = reinterpret_cast<uint64_t>(data.data());
    cmd.data_len = static_cast<uint32_t>(length);
    cmd.cdw10 = cdw10;
    cmd.timeout_ms = kSgTimeoutMs;
    const int r = ::ioctl(fd, NVME_IOCTL_ADMIN_CMD, &cmd);
    const int err = errno;
    ::close(fd);
    if (r != 0) {
        // A positive result is the drive's own NVMe status and no errno, so it is reported as EIO.
        reply.error = r < 0 ? err : EIO;
        return reply;
    }
    // This request reports no shorter length, so the full buffer is returned.
    reply.data = std::move(data);
    return reply;
}

}  // namespace

// Names that pass are joined to "/dev/" and "/sys/block/" and start the keys of a recording, so
// slashes, blanks and equals signs are out. "nvme0n1" and "dm-0" pass; "../sda" fails on its first
// character.
bool safeDeviceName(const std::string& name)
{
    if (name.empty() || name.size() > 64 || name[0] == '.' || name[0] == '-')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':';
    });
}

std::vector<MountEntry> parseMountInfo(const std::string& text)
{
    std::vector<MountEntry> out;
    for (const std::string& line : splitLines(text)) {
        const auto fields = splitNonEmpty(line, ' ');
        // id parent maj:min root mountpoint options [optional...] - fstype source superoptions
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        // The number of optional fields varies, so the later ones are counted from the dash. In
        // "36 35 8:1 / /mnt rw shared:1 - ext4 /dev/sda1 rw" the dash is field 7, the type 8 and
        // the source 9. The tests ensure six fields before the dash and two after it, which the
        // reads below rely on.
        if (fields.size() < 7 || dash == fields.end() || dash - fields.begin() < 6 || fields.end() - dash < 3)
            continue;
        MountEntry e;
        if (!parseDev(fields[2], e.major, e.minor))
            continue;
        e.root = unescapeMount(fields[3]);
        e.mountPoint = unescapeMount(fields[4]);
        e.options = fields[5];
        e.fsType = unescapeMount(*(dash + 1));
        e.source = unescapeMount(*(dash + 2));
        e.superOptions = dash + 3 < fields.end() ? *(dash + 3) : "";
        // Tells "/dev/sda1" from sources such as "tmpfs" or "proc".
        e.deviceSource = e.source.compare(0, 5, "/dev/") == 0;
        out.push_back(std::move(e));
    }
    return out;
}

// The kernel's table has a row for each property and a column for each drive. "drive name: sr1
// sr0" followed by "drive speed: 24 48" gives sr1 the speed 24 and sr0 the speed 48.
std::map<std::string, CdromCapabilities> parseCdromInfo(const std::string& text)
{
    std::map<std::string, CdromCapabilities> out;
    std::vector<std::string> drives;
    for (const std::string& line : splitLines(text)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string label = trimBoth(line.substr(0, colon));
        std::vector<std::string> values;
        for (auto& v : splitNonEmpty(line.substr(colon + 1), '\t'))
            for (auto& w : splitNonEmpty(v, ' '))
                values.push_back(w);
        if (label == "drive name") {
            drives = values;
            // Creates an empty entry, so a drive is listed even if no property row follows.
            for (const auto& d : drives)
                out[d];
            continue;
        }
        // Stops at the shorter of the two lists. Rows before the drive names, such as the title
        // line, find no drives and are dropped.
        for (std::size_t i = 0; i < values.size() && i < drives.size(); ++i)
            out[drives[i]][label] = values[i];
    }
    return out;
}

std::vector<std::string> LinuxStorage::driveIdentities()
{
    std::vector<std::string> ids;
    const auto blocks = ctx_.files.list("/sys/block");
    if (!blocks)
        return ids;
    for (const auto& e : *blocks) {
        const std::string dev = "/sys/block/" + e.name + "/device/";
        std::string id;
        // Joins what is there with a blank: vendor "ACME" and model "Disk 1" give "ACME Disk 1". A
        // device with neither, such as a loop device, adds nothing to the list.
        for (const char* attr : {"vendor", "model"}) {
            if (const auto v = ctx_.files.read(dev + attr, 4096)) {
                const std::string t = trimRight(firstLine(*v));
                if (!t.empty())
                    id += (id.empty() ? "" : " ") + t;
            }
        }
        if (!id.empty())
            ids.push_back(id);
    }
    return ids;
}

BlockDevice LinuxStorage::readBlockDevice(const std::string& name,
                                          const std::map<std::string, std::pair<uint32_t, uint32_t>>& stats,
                                          const std::vector<std::string>& statNames)
{
    BlockDevice d;
    d.name = name;
    const std::string base = "/sys/block/" + name + "/";
    const auto attr = [&](const std::string& rel) -> std::optional<std::string> {
        const auto v = ctx_.files.read(base + rel, kAttrLimit);
        if (!v)
            return std::nullopt;
        return trimBoth(*v);
    };
    if (const auto dev = attr("dev"))
        parseDev(*dev, d.major, d.minor);
    // A major number of 0 is taken as not known, and the statistics list fills in for trees
    // without a "dev" file.
    if (d.major == 0)
        if (const auto it = stats.find(name); it != stats.end())
            std::tie(d.major, d.minor) = it->second;

    static const char* const kAttributes[] = {
        "size", "removable", "ro", "capability", "serial", "wwid", "queue/rotational",
        "queue/logical_block_size", "queue/physical_block_size", "device/vendor", "device/model",
        "device/rev", "device/serial", "device/firmware_rev", "device/wwid", "device/type", "device/transport",
        "device/state", "dm/name", "dm/uuid", "md/level",
    };
    // The relative path is also the map key, so a reader looks up "queue/rotational". A file that
    // cannot be read leaves no key, which differs from one that is empty.
    for (const char* a : kAttributes)
        if (auto v = attr(a))
            d.attributes[a] = *v;

    if (const auto link = ctx_.files.readLink(base + "device"))
        d.deviceLink = lastPart(*link);
    if (const auto link = ctx_.files.readLink(base + "device/subsystem"))
        d.subsystem = lastPart(*link);
    // Through a namespace's controller folder the subsystem is the controller's.
    if (d.subsystem.empty() && d.deviceLink.compare(0, 4, "nvme") == 0)
        d.subsystem = "nvme";

    // The udev record is found by device number, so this has to come after both ways of getting
    // that number.
    d.udev = readBlockUdevRecord(ctx_.files, d.major, d.minor);

    if (d.subsystem == "scsi") {
        // Not read through attr, because these pages are binary and trimming could remove bytes
        // that belong to them.
        const auto bin = [&](const char* rel) { return ctx_.files.read(base + rel, kAttrLimit).value_or(""); };
        d.inquiry = bin("device/inquiry");
        d.vpd80 = bin("device/vpd_pg80");
        d.vpd83 = bin("device/vpd_pg83");
        d.vpd89 = bin("device/vpd_pg89");
    }

    // Partitions: their folders, else the kernel's statistics list.
    std::vector<std::string> partNames;
    if (const auto entries = ctx_.files.list("/sys/block/" + name))
        for (const auto& e : *entries)
            if (e.isDirectory && isPartitionOf(name, e.name) && ctx_.files.exists(base + e.name + "/partition"))
                partNames.push_back(e.name);
    // The fallback works by name alone, and is used just when no partition folder was found.
    if (partNames.empty())
        for (const auto& s : statNames)
            if (isPartitionOf(name, s))
                partNames.push_back(s);
    for (const std::string& pn : partNames) {
        BlockPartition p;
        p.name = pn;
        const std::string pbase = base + pn + "/";
        const auto pattr = [&](const char* rel) -> std::optional<std::string> {
            const auto v = ctx_.files.read(pbase + rel, kAttrLimit);
            return v ? std::optional<std::string>(trimBoth(*v)) : std::nullopt;
        };
        if (const auto dev = pattr("dev"))
            parseDev(*dev, p.major, p.minor);
        if (p.major == 0)
            if (const auto it = stats.find(pn); it != stats.end())
                std::tie(p.major, p.minor) = it->second;
        if (const auto n = toU64(pattr("partition")))
            p.number = static_cast<uint32_t>(*n);
        // sysfs counts start and size in units of 512 bytes whatever the drive's logical block
        // size, so a start of 2048 is 1 MiB.
        p.startSectors = toU64(pattr("start"));
        p.sizeSectors = toU64(pattr("size"));
        p.udev = readBlockUdevRecord(ctx_.files, p.major, p.minor);
        d.partitions.push_back(std::move(p));
    }
    // The devices this one is built on, as for a device-mapper volume or a RAID array.
    if (const auto entries = ctx_.files.list(base + "slaves"))
        for (const auto& e : *entries)
            d.slaves.push_back(e.name);

    // The drive's temperature sensor: drivetemp under the SCSI device, the
    // NVMe controller's own hwmon.
    for (const std::string& folder : {base + "device/hwmon", base + "device"}) {
        const auto entries = ctx_.files.list(folder);
        if (!entries)
            continue;
        for (const auto& e : *entries) {
            // In the second folder "hwmon" is the container that the first pass has already looked
            // into, not a sensor.
            if (e.name.compare(0, 5, "hwmon") != 0 || e.name == "hwmon")
                continue;
            // The value is in thousandths of a degree. strtoull wraps a negative reading around,
            // and the cast to a signed type brings it back: "-5000" ends as -5000.
            if (const auto t = toU64(
                    [&]() -> std::optional<std::string> {
                        const auto v = ctx_.files.read(folder + "/" + e.name + "/temp1_input", 64);
                        return v ? std::optional<std::string>(trimBoth(*v)) : std::nullopt;
                    }()))
                d.temperatureMilliC = static_cast<int64_t>(*t);
        }
        // The first folder that yields a temperature settles it.
        if (d.temperatureMilliC)
            break;
    }
    return d;
}

void LinuxStorage::holdResults(bool hold)
{
    std::lock_guard lock(mutex_);
    devices_.hold(hold);
}

void LinuxStorage::prefetch()
{
    // The mutex guards both devices_ and pending_, which blockDevices uses together.
    std::lock_guard lock(mutex_);
    pending_.start([this] { return readBlockDevices(); });
}

std::vector<BlockDevice> LinuxStorage::blockDevices()
{
    std::lock_guard lock(mutex_);
    // A list read ahead by prefetch is used if there is one; otherwise the devices are read here,
    // with the mutex held.
    return devices_.get([this] {
        if (auto list = pending_.take(devices_.holding()))
            return std::move(*list);
        return readBlockDevices();
    });
}

// Does not lock mutex_ itself, because blockDevices calls it while holding the lock. Code added
// here must not call blockDevices, prefetch or holdResults.
std::vector<BlockDevice> LinuxStorage::readBlockDevices()
{
    std::vector<BlockDevice> out;
    // The kernel's statistics name every block device with its number; trees
    // without the "dev" attributes still map to their udev records.
    std::map<std::string, std::pair<uint32_t, uint32_t>> stats;
    std::vector<std::string> statNames;
    if (const auto text = ctx_.files.read("/proc/diskstats", 1 << 20)) {
        for (const std::string& line : splitLines(*text)) {
            const auto f = splitNonEmpty(line, ' ');
            if (f.size() < 3)
                continue;
            // A line such as "8 0 sda ..." becomes stats["sda"] = {8, 0}.
            stats[f[2]] = {static_cast<uint32_t>(std::strtoul(f[0].c_str(), nullptr, 10)),
                           static_cast<uint32_t>(std::strtoul(f[1].c_str(), nullptr, 10))};
            statNames.push_back(f[2]);
        }
    }
    const auto blocks = ctx_.files.list("/sys/block");
    if (!blocks)
        return out;
    std::vector<std::string> names;
    for (const auto& e : *blocks)
        if (safeDeviceName(e.name))
            names.push_back(e.name);
    // Makes the result independent of the order in which the folder is listed. The order is by
    // text, so "sdaa" comes before "sdb".
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
        out.push_back(readBlockDevice(n, stats, statNames));
    return out;
}

std::vector<MountEntry> LinuxStorage::mounts()
{
    const auto text = ctx_.files.read("/proc/self/mountinfo", 4 << 20);
    return text ? parseMountInfo(*text) : std::vector<MountEntry> {};
}

std::optional<VolumeSpace> LinuxStorage::volumeSpace(const std::string& mountPoint)
{
    // The mount point becomes part of a key, so paths with an equals sign, a newline or a
    // backslash are not recorded. A live call still answers for them, a replay gives nothing.
    const bool recordable = mountPoint.find_first_of("=\n\\") == std::string::npos && !mountPoint.empty() &&
                            mountPoint[0] == '/';
    if (ctx_.replay) {
        if (!recordable)
            return std::nullopt;
        // The block size doubles as the sign that this volume was recorded. A live call that
        // failed wrote no keys and so fails in a replay too; other missing values read as 0.
        const auto bs = space_.get(mountPoint + ".block_size");
        if (!bs)
            return std::nullopt;
        const auto num = [&](const char* k) { return toU64(space_.get(mountPoint + "." + k)).value_or(0); };
        VolumeSpace v;
        v.blockSize = num("block_size");
        v.blocks = num("blocks");
        v.freeBlocks = num("free");
        v.availableBlocks = num("available");
        v.flags = num("flags");
        v.maxNameLength = num("name_max");
        return v;
    }
    struct statvfs s {};
    if (::statvfs(mountPoint.c_str(), &s) != 0)
        return std::nullopt;
    VolumeSpace v;
    // The block counts are in units of f_frsize, so 1000 blocks of 4096 are 4,096,000 bytes.
    // f_bsize, the preferred transfer size, stands in just when the file system reports 0.
    v.blockSize = s.f_frsize ? s.f_frsize : s.f_bsize;
    v.blocks = s.f_blocks;
    v.freeBlocks = s.f_bfree;
    // Unlike f_bfree, this leaves out the blocks reserved for root.
    v.availableBlocks = s.f_bavail;
    v.flags = s.f_flag;
    v.maxNameLength = s.f_namemax;
    if (recordable) {
        space_.put(mountPoint + ".block_size", std::to_string(v.blockSize));
        space_.put(mountPoint + ".blocks", std::to_string(v.blocks));
        space_.put(mountPoint + ".free", std::to_string(v.freeBlocks));
        space_.put(mountPoint + ".available", std::to_string(v.availableBlocks));
        space_.put(mountPoint + ".flags", std::to_string(v.flags));
        space_.put(mountPoint + ".name_max", std::to_string(v.maxNameLength));
    }
    return v;
}

std::map<std::string, CdromCapabilities> LinuxStorage::cdromCapabilities()
{
    const auto text = ctx_.files.read("/proc/sys/dev/cdrom/info", 1 << 16);
    return text ? parseCdromInfo(*text) : std::map<std::string, CdromCapabilities> {};
}

namespace {

// Reads the forms recordReply writes: "!13" is error 13 and hex digits are the bytes. A missing
// key gives ENOENT, text that is neither form gives EIO.
DriveReply replayReply(RawValues& values, const std::string& key)
{
    DriveReply r;
    const auto v = values.get(key);
    if (!v) {
        r.error = ENOENT;
    } else if (!v->empty() && (*v)[0] == '!') {
        r.error = std::atoi(v->c_str() + 1);
    } else if (auto bytes = bytesFromHex(*v)) {
        r.data = std::move(*bytes);
    } else {
        r.error = EIO;
    }
    return r;
}

void recordReply(RawValues& values, const std::string& key, const DriveReply& r)
{
    // An answer without data is stored as an error, with EIO when none was set. The exclamation
    // mark is no hex digit, so the two forms cannot be confused.
    values.put(key, r.data.empty() ? "!" + std::to_string(r.error ? r.error : EIO) : hexFromBytes(r.data));
}

}  // namespace

DriveReply LinuxStorage::query(const std::string& device, DriveQuery what)
{
    // Checked before the name is used in a key or a path; a refused name is not recorded.
    if (!safeDeviceName(device))
        return {{}, EINVAL};
    const std::string key = device + "." + queryKey(what);
    if (ctx_.replay)
        return replayReply(queries_, key);
    DriveReply r;
    switch (what) {
    case DriveQuery::AtaIdentify: r = ataCommand(device, 0xEC, 0); break;
    // 0xB0 is the SMART command, and the features byte picks what it returns: 0xD0 the attribute
    // data, 0xD1 the thresholds.
    case DriveQuery::AtaSmartData: r = ataCommand(device, 0xB0, 0xD0); break;
    case DriveQuery::AtaSmartThresholds: r = ataCommand(device, 0xB0, 0xD1); break;
    case DriveQuery::NvmeIdentifyController: r = nvmeAdmin(device, 0x06, 0, 1, 4096); break;
    // The upper half of cdw10 is the number of 4-byte words less one, so 127 means 128 * 4 = 512
    // bytes and must change together with the length. The lower half is the log page, and the
    // namespace 0xFFFFFFFF asks for the controller as a whole.
    case DriveQuery::NvmeHealthLog: r = nvmeAdmin(device, 0x02, 0xFFFFFFFF, (127u << 16) | 0x02, 512); break;
    case DriveQuery::ScsiInquiry: {
        // 0xC0 is 192, the same length as passed to sgCommand below; the two must stay equal.
        const unsigned char cdb[6] = {0x12, 0, 0, 0, 0xC0, 0};
        r = sgCommand(device, cdb, sizeof cdb, 192);
        break;
    }
    case DriveQuery::ModeSenseCapabilities: {
        // 0x08 asks the drive to leave out the block descriptors, so the page follows the header
        // directly. 0x2A is the page, and 0xC0 is again the 192 bytes passed below.
        const unsigned char cdb[6] = {0x1A, 0x08, 0x2A, 0, 0xC0, 0};
        r = sgCommand(device, cdb, sizeof cdb, 192);
        break;
    }
    }
    // Failures are recorded as well, so a replay gives the same error.
    recordReply(queries_, key, r);
    return r;
}

DriveReply LinuxStorage::readDevice(const std::string& device, uint64_t offset, std::size_t length)
{
    if (!safeDeviceName(device) || length == 0 || length > kMaxDeviceRead)
        return {{}, EINVAL};
    // Reads as "sda@0+512". A replay finds an answer just for the same offset and length, so a
    // caller that changes its read size no longer matches older recordings.
    const std::string key = device + "@" + std::to_string(offset) + "+" + std::to_string(length);
    if (ctx_.replay)
        return replayReply(sectors_, key);
    DriveReply r;
    const int fd = openNode(device);
    if (fd < 0) {
        r.error = -fd;
    } else {
        std::string data(length, '\0');
        std::size_t done = 0;
        // pread may return less than asked, so the loop goes on behind the bytes it has. A signal
        // repeats the same read.
        while (done < length) {
            const ssize_t n = ::pread(fd, data.data() + done, length - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            // Zero bytes mean the end of the device, which is no error by itself.
            if (n <= 0) {
                r.error = n < 0 ? errno : 0;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        data.resize(done);
        r.data = std::move(data);
        // Whatever was read counts as success: 512 of 4096 bytes followed by an error give 512
        // bytes and error 0, so callers must check the size. Nothing read gives the error, or EIO
        // at the end of the device.
        if (!r.data.empty())
            r.error = 0;
        else if (!r.error)
            r.error = EIO;
    }
    recordReply(sectors_, key, r);
    return r;
}

ServiceHealthList LinuxStorage::serviceHealth()
{
    // This branch mirrors the recording one further down, key for key; a field added to one has to
    // be added to the other. Missing keys read as empty text, which becomes 0 or false.
    if (ctx_.replay) {
        ServiceHealthList list;
        const auto get = [&](const std::string& k) { return service_.get(k).value_or(""); };
        const auto num = [&](const std::string& k) { return std::strtoull(get(k).c_str(), nullptr, 10); };
        list.available = get("available") == "1";
        list.error = get("error");
        const auto count = num("count");
        // The fixed limits here and on the attributes below keep a damaged count from running on.
        for (uint64_t i = 0; i < count && i < 4096; ++i) {
            const std::string p = std::to_string(i) + ".";
            ServiceDriveHealth d;
            d.device = get(p + "device");
            d.kind = get(p + "kind");
            d.smartSupported = get(p + "smart_supported") == "1";
            d.smartEnabled = get(p + "smart_enabled") == "1";
            d.smartFailing = get(p + "smart_failing") == "1";
            d.updated = num(p + "updated");
            d.temperatureKelvin = std::strtod(get(p + "temperature_k").c_str(), nullptr);
            d.powerOnSeconds = num(p + "power_on_seconds");
            d.powerOnHours = num(p + "power_on_hours");
            d.attributesFailing = static_cast<int>(std::strtol(get(p + "attributes_failing").c_str(), nullptr, 10));
            d.criticalWarnings = splitNonEmpty(get(p + "critical_warnings"), ',');
            const auto n = num(p + "attribute_count");
            for (uint64_t k = 0; k < n && k < 256; ++k) {
                const std::string a = p + "attr." + std::to_string(k) + ".";
                ServiceSmartAttribute s;
                s.id = static_cast<uint8_t>(num(a + "id"));
                s.name = get(a + "name");
                s.flags = static_cast<uint16_t>(num(a + "flags"));
                s.value = static_cast<int>(std::strtol(get(a + "value").c_str(), nullptr, 10));
                s.worst = static_cast<int>(std::strtol(get(a + "worst").c_str(), nullptr, 10));
                s.threshold = static_cast<int>(std::strtol(get(a + "threshold").c_str(), nullptr, 10));
                s.pretty = std::strtoll(get(a + "pretty").c_str(), nullptr, 10);
                s.prettyUnit = static_cast<int>(num(a + "pretty_unit"));
                d.attributes.push_back(s);
            }
            // The value names are not known in advance, so the recording lists them under
            // "nvme_keys" and the values are fetched one by one.
            for (const std::string& k : splitNonEmpty(get(p + "nvme_keys"), ','))
                d.nvmeValues[k] = num(p + "nvme." + k);
            list.drives.push_back(std::move(d));
        }
        return list;
    }
    ServiceHealthList list = queryDiskService();
    // The flat form serves just the recording, so it is not built without a recorder.
    if (ctx_.recorder) {
        std::map<std::string, std::string> v;
        v["available"] = list.available ? "1" : "0";
        v["error"] = list.error;
        v["count"] = std::to_string(list.drives.size());
        for (std::size_t i = 0; i < list.drives.size(); ++i) {
            const auto& d = list.drives[i];
            const std::string p = std::to_string(i) + ".";
            v[p + "device"] = d.device;
            v[p + "kind"] = d.kind;
            v[p + "smart_supported"] = d.smartSupported ? "1" : "0";
            v[p + "smart_enabled"] = d.smartEnabled ? "1" : "0";
            v[p + "smart_failing"] = d.smartFailing ? "1" : "0";
            v[p + "updated"] = std::to_string(d.updated);
            // to_string writes six decimals, so 310.15 is stored as "310.150000".
            v[p + "temperature_k"] = std::to_string(d.temperatureKelvin);
            v[p + "power_on_seconds"] = std::to_string(d.powerOnSeconds);
            v[p + "power_on_hours"] = std::to_string(d.powerOnHours);
            v[p + "attributes_failing"] = std::to_string(d.attributesFailing);
            std::string warnings, keys;
            // The warnings are split at the commas again in a replay, so a warning must not hold
            // one; the same goes for the names in nvme_keys.
            for (const auto& w : d.criticalWarnings)
                warnings += (warnings.empty() ? "" : ",") + w;
            v[p + "critical_warnings"] = warnings;
            v[p + "attribute_count"] = std::to_string(d.attributes.size());
            for (std::size_t k = 0; k < d.attributes.size(); ++k) {
                const auto& s = d.attributes[k];
                const std::string a = p + "attr." + std::to_string(k) + ".";
                // The 8-bit id is widened to int by to_string, so 194 is written as "194" and not
                // as a single character.
                v[a + "id"] = std::to_string(s.id);
                v[a + "name"] = s.name;
                v[a + "flags"] = std::to_string(s.flags);
                v[a + "value"] = std::to_string(s.value);
                v[a + "worst"] = std::to_string(s.worst);
                v[a + "threshold"] = std::to_string(s.threshold);
                v[a + "pretty"] = std::to_string(s.pretty);
                v[a + "pretty_unit"] = std::to_string(s.prettyUnit);
            }
            for (const auto& [k, n] : d.nvmeValues) {
                keys += (keys.empty() ? "" : ",") + k;
                v[p + "nvme." + k] = std::to_string(n);
            }
            v[p + "nvme_keys"] = keys;
        }
        for (const auto& [k, val] : v)
            service_.put(k, val);
    }
    return list;
}

}  // namespace platform::linuxhost
