#include "platform/linux/LinuxDevices.h"

#include <cctype>
#include <cstdlib>

#include <fmt/format.h>

namespace platform::linuxhost {

// ---- PCI listing

namespace {

std::optional<uint32_t> hexAttribute(FileReader& files, const std::string& path)
{
    const auto text = files.read(path, 64);
    if (!text)
        return std::nullopt;
    const std::string t = trimRight(firstLine(*text));
    if (t.empty())
        return std::nullopt;
    char* end = nullptr;
    const unsigned long v = std::strtoul(t.c_str(), &end, 16);
    if (!end || *end != '\0')
        return std::nullopt;
    return static_cast<uint32_t>(v);
}

bool pciAddress(const std::string& name)
{
    // DDDD:BB:DD.F
    if (name.size() != 12 || name[4] != ':' || name[7] != ':' || name[10] != '.')
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (i != 4 && i != 7 && i != 10 && !std::isxdigit(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

}  // namespace

std::vector<PciDeviceInfo> LinuxDevices::pciDevices()
{
    std::vector<PciDeviceInfo> result;
    const auto entries = ctx_.files.list("/sys/bus/pci/devices");
    if (!entries)
        return result;
    for (const auto& e : *entries) {
        if (!pciAddress(e.name))
            continue;
        const std::string base = "/sys/bus/pci/devices/" + e.name + "/";
        const auto vendor = hexAttribute(ctx_.files, base + "vendor");
        const auto device = hexAttribute(ctx_.files, base + "device");
        if (!vendor || !device)
            continue;
        const uint32_t subVendor = hexAttribute(ctx_.files, base + "subsystem_vendor").value_or(0);
        const uint32_t subDevice = hexAttribute(ctx_.files, base + "subsystem_device").value_or(0);
        const uint32_t revision = hexAttribute(ctx_.files, base + "revision").value_or(0);
        const uint32_t cls = hexAttribute(ctx_.files, base + "class").value_or(0);
        PciDeviceInfo info;
        info.location = e.name;
        const std::string id = fmt::format("PCI\\VEN_{:04X}&DEV_{:04X}", *vendor & 0xFFFF, *device & 0xFFFF);
        const std::string subsys = fmt::format("&SUBSYS_{:04X}{:04X}", subDevice & 0xFFFF, subVendor & 0xFFFF);
        info.hardwareIds = {
            id + subsys + fmt::format("&REV_{:02X}", revision & 0xFF),
            id + subsys,
            id + fmt::format("&CC_{:06X}", cls & 0xFFFFFF),
            id + fmt::format("&CC_{:04X}", (cls >> 8) & 0xFFFF),
        };
        const uint8_t baseClass = static_cast<uint8_t>(cls >> 16);
        const uint8_t subClass = static_cast<uint8_t>(cls >> 8);
        if (auto name = pciIds_.deviceName(static_cast<uint16_t>(*vendor), static_cast<uint16_t>(*device)))
            info.description = *name;
        else if (auto sub = pciIds_.subclassName(baseClass, subClass))
            info.description = *sub;
        else if (auto c = pciIds_.className(baseClass))
            info.description = *c;
        else
            info.description = "PCI device";
        result.push_back(info);
    }
    return result;
}

}  // namespace platform::linuxhost
