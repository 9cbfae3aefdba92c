/*
 * Collects firmware facts of a Linux machine: DMI strings, SMBIOS and ACPI tables, UEFI variables,
 * udev properties and TPM data. File-based queries go through ctx_.files, so the same code serves
 * a live system and a replayed recording. Legacy BIOS memory and TPM commands need a device node
 * instead, so those two branch on ctx_.replay: live they open the node and hand the result to the
 * recorder or to tpmReplies_, in replay they look up what was kept. Missing data comes back as
 * nullopt or an empty container.
 */
#include "platform/linux/LinuxFirmware.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/TextNumbers.h"

namespace platform::linuxhost {

namespace {

constexpr const char* kDmiTables = "/sys/firmware/dmi/tables";
// The start 0xC0000 plus the size 0x40000 ends at 0x100000, so this is the last 256 KiB of the
// first megabyte.
constexpr off_t kLegacyAreaStart = 0xC0000;
constexpr std::size_t kLegacyAreaSize = 0x40000;
constexpr const char* kLegacyAreaRaw = "/raw/legacy_bios_area.bin";

// Callers paste these names into sysfs paths. A slash or a leading dot (which covers "..") could
// lead to another directory, and an empty name would leave the directory itself as the path.
bool safeName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name[0] != '.';
}

}  // namespace

std::map<std::string, std::string> parseUdevProperties(const std::string& text)
{
    std::map<std::string, std::string> props;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // The last line may lack its newline; end then becomes the text size, and start = end + 1
        // finishes the loop.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.size() < 3 || line.compare(0, 2, "E:") != 0)
            continue;
        const auto eq = line.find('=', 2);
        // Only the first '=' after the prefix splits, so "E:A=b=c" gives key A and value "b=c". A
        // line without '=' or with an empty key is dropped, and a repeated key keeps its last
        // value.
        if (eq == std::string::npos || eq == 2)
            continue;
        props[line.substr(2, eq - 2)] = line.substr(eq + 1);
    }
    return props;
}

std::optional<std::string> LinuxFirmware::dmiField(const std::string& name)
{
    if (!safeName(name))
        return std::nullopt;
    auto text = ctx_.files.read("/sys/class/dmi/id/" + name, 4096);
    if (!text)
        return std::nullopt;
    return trimRight(firstLine(*text));
}

std::optional<SmbiosTables> LinuxFirmware::smbiosTables()
{
    auto entry = ctx_.files.read(std::string(kDmiTables) + "/smbios_entry_point", 64);
    if (!entry || entry->empty())
        return std::nullopt;
    auto table = ctx_.files.read(std::string(kDmiTables) + "/DMI");
    if (!table || table->empty())
        return std::nullopt;
    return SmbiosTables {*entry, *table};
}

std::optional<std::string> LinuxFirmware::legacyBiosArea()
{
    // Replay must not touch the memory of the machine it runs on, so the area comes from the
    // recording, and is absent if none was kept.
    if (ctx_.replay)
        return ctx_.files.read(kLegacyAreaRaw, kLegacyAreaSize);
    // Root only, and only where the kernel still lets the first megabyte be
    // read; it is the source of kernels without the sysfs tables.
    const int fd = ::open("/dev/mem", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string image(kLegacyAreaSize, '\0');
    std::size_t done = 0;
    // pread may deliver less than asked, so both the buffer position and the file offset advance
    // by done. An interrupted call is repeated; an error or end of file stops the loop.
    while (done < image.size()) {
        const ssize_t n = ::pread(fd, image.data() + done, image.size() - done,
                                  kLegacyAreaStart + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A partly read area is discarded, because the zero bytes left in the buffer would look like
    // real content.
    if (done != image.size())
        return std::nullopt;
    // A recording keeps the area only when an entry point is in it.
    if (ctx_.recorder && (image.find("_SM_") != std::string::npos || image.find("_DMI_") != std::string::npos ||
                          image.find("_SM3_") != std::string::npos))
        ctx_.recorder->raw("legacy_bios_area.bin", image);
    return image;
}

std::map<std::string, std::string> readUdevRecord(FileReader& files, const std::string& id, std::size_t limit)
{
    const auto text = files.read("/run/udev/data/" + id, limit);
    return text ? parseUdevProperties(*text) : std::map<std::string, std::string>();
}

std::map<std::string, std::string> readBlockUdevRecord(FileReader& files, unsigned major, unsigned minor)
{
    // Major 0 belongs to unnamed devices, which have no block record, so the result is empty
    // whatever the minor number is.
    if (major == 0)
        return {};
    return readUdevRecord(files, "b" + std::to_string(major) + ":" + std::to_string(minor));
}

std::map<std::string, std::string> LinuxFirmware::dmiDeviceProperties()
{
    return readUdevRecord(ctx_.files, "+dmi:id", 1 << 20);
}

std::optional<std::string> LinuxFirmware::acpiTable(const std::string& signature)
{
    if (!safeName(signature))
        return std::nullopt;
    return ctx_.files.read("/sys/firmware/acpi/tables/" + signature);
}

std::vector<std::string> LinuxFirmware::acpiTableNames()
{
    std::vector<std::string> names;
    // The directory also holds subdirectories; only plain files are tables that acpiTable() can
    // read by name.
    if (const auto entries = ctx_.files.list("/sys/firmware/acpi/tables"))
        for (const auto& e : *entries)
            if (!e.isDirectory)
                names.push_back(e.name);
    return names;
}

bool LinuxFirmware::uefiFirmware() { return ctx_.files.exists("/sys/firmware/efi"); }

std::optional<std::string> LinuxFirmware::uefiVariable(const std::string& name, const std::string& guid)
{
    if (!safeName(name) || !safeName(guid))
        return std::nullopt;
    // efivarfs puts the 32-bit attribute word in front of the data.
    if (auto data = ctx_.files.read("/sys/firmware/efi/efivars/" + name + "-" + guid, 1 << 16)) {
        // A file too short for the attribute word ends the query here; the older interface is
        // tried only when the efivars read gives nothing.
        if (data->size() < 4)
            return std::nullopt;
        return data->substr(4);
    }
    // Kernels without efivarfs: the older sysfs interface.
    return ctx_.files.read("/sys/firmware/efi/vars/" + name + "-" + guid + "/data", 1 << 16);
}

std::vector<TpmAttributes> LinuxFirmware::tpmDevices()
{
    std::vector<TpmAttributes> result;
    const auto entries = ctx_.files.list("/sys/class/tpm");
    if (!entries)
        return result;
    for (const auto& e : *entries) {
        if (e.name.compare(0, 3, "tpm") != 0 || !safeName(e.name))
            continue;
        const std::string base = "/sys/class/tpm/" + e.name;
        TpmAttributes attrs;
        attrs["name"] = e.name;
        static const char* const kFiles[] = {
            "tpm_version_major", "device/caps",        "device/enabled",         "device/active",
            "device/owned",      "device/description", "device/firmware_node/hid", "device/modalias",
        };
        // Each attribute is optional: a file that cannot be read just leaves its key out, so a
        // device may end up with only "name".
        for (const char* file : kFiles) {
            if (auto text = ctx_.files.read(base + "/" + file, 4096)) {
                std::string key = file;
                // Only the leading "device/" goes: "device/owned" becomes "owned",
                // "device/firmware_node/hid" becomes "firmware_node/hid".
                if (key.compare(0, 7, "device/") == 0)
                    key = key.substr(7);
                // caps spans several lines, so it is kept whole; the other attributes are single
                // values.
                if (key == "caps")
                    attrs[key] = *text;
                else
                    attrs[key] = trimRight(firstLine(*text));
            }
        }
        result.push_back(attrs);
    }
    return result;
}

std::optional<std::string> LinuxFirmware::tpmCommand(int index, const std::string& command)
{
    if (index < 0 || command.empty())
        return std::nullopt;
    // The key joins the device index with the full command bytes in hex, so a replay finds a reply
    // only for exactly the same command to the same index.
    const std::string key = "tpm" + std::to_string(index) + "." + hexFromBytes(command);
    if (ctx_.replay) {
        const auto hex = tpmReplies_.get(key);
        return hex ? bytesFromHex(*hex) : std::nullopt;
    }
    // The resource manager node lets several programs share the module.
    int fd = -1;
    for (const std::string& node : {"/dev/tpmrm" + std::to_string(index), "/dev/tpm" + std::to_string(index)}) {
        fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0)
            break;
    }
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> reply;
    // The driver takes one whole command per write, so a short write counts as failure and no
    // reply is awaited.
    if (::write(fd, command.data(), command.size()) == static_cast<ssize_t>(command.size())) {
        pollfd p {fd, POLLIN, 0};
        // A module answers a capability query within milliseconds; do not
        // hang on a broken one.
        if (::poll(&p, 1, 2000) == 1) {
            std::string buf(4096, '\0');
            const ssize_t n = ::read(fd, buf.data(), buf.size());
            if (n > 0)
                reply = buf.substr(0, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    // Only real replies are stored; a timeout or error leaves no entry, and a replay then gets
    // nullopt as well.
    if (reply)
        tpmReplies_.put(key, hexFromBytes(*reply));
    return reply;
}

}  // namespace platform::linuxhost
