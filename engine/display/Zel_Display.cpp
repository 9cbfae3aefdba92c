/*
 * Turns the adapters reported by the platform source into TDisplayAdapter records and their sensor
 * readings into name and value texts. RefreshData empties both lists, builds a location text and a
 * device path for each adapter, and parses these again with ParseLocation and
 * ParseDeviceIdentifiers to fill the numeric fields. Sensors are read in a second pass, because
 * their names depend on how many adapters were kept. The lookups and published properties read
 * only these two lists, so they show the state of the last refresh.
 */
#include "engine/display/Zel_Display.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "engine/core/TextUtils.h"
#include "engine/display/Zel_GpuEngines.h"
#include "engine/monitor/Zel_PerfMon.h"

namespace {

constexpr const char* kDisplayClassGuid = "{4D36E968-E325-11CE-BFC1-08002BE10318}";

// Delphi's StrToIntDef(Trim(s), 0).
int32_t DecimalOrZero(const std::string& s)
{
    const std::string t = Trim(s);
    if (t.empty())
        return 0;
    // One leading sign is allowed and the rest must be digits: "-12" gives -12, while "12a" or a
    // lone "+" gives 0.
    std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size())
        return 0;
    for (std::size_t k = i; k < t.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(t[k])))
            return 0;
    return static_cast<int32_t>(std::strtol(t.c_str(), nullptr, 10));
}

// Reads exactly `digits` hex digits behind the first `marker`: "DEV_1A2B" with marker "DEV_" and 4
// digits gives 0x1A2B. A missing marker, a text that ends too early or a character that is no hex
// digit gives 0, which a caller cannot tell from a real 0.
uint32_t HexAfter(const std::string& text, const std::string& marker, std::size_t digits)
{
    const auto at = text.find(marker);
    if (at == std::string::npos || at + marker.size() + digits > text.size())
        return 0;
    uint32_t v = 0;
    for (std::size_t k = at + marker.size(); k < at + marker.size() + digits; ++k) {
        const char c = text[k];
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return 0;
        v = v << 4 | static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                       : (std::toupper(c) - 'A' + 10));
    }
    return v;
}

// The kind fixes unit and precision; the value is not converted, so the source must deliver it in
// that unit already. A kind not tested here is shown as volts, 0.85 as "0.850 V". SensorKind has
// the same fallback, so a new kind needs a branch in both.
std::string SensorValue(const platform::GpuSensorReading& r)
{
    if (r.kind == "temp")
        return fmt::format("{:.0f} \u00b0C", r.value);
    if (r.kind == "fan")
        return fmt::format("{:.0f} RPM", r.value);
    if (r.kind == "fan%")
        return fmt::format("{:.0f} %", r.value);
    if (r.kind == "power")
        return fmt::format("{:.1f} W", r.value);
    if (r.kind == "freq")
        return fmt::format("{:.0f} MHz", r.value);
    return fmt::format("{:.3f} V", r.value);
}

std::string SensorKind(const std::string& kind)
{
    if (kind == "temp")
        return "Temperature";
    if (kind == "fan" || kind == "fan%")
        return "Fan";
    if (kind == "power")
        return "Power";
    if (kind == "freq")
        return "Clock";
    return "Voltage";
}

}  // namespace

void ParseLocation(const std::string& location, int32_t& bus, int32_t& device, int32_t& function)
{
    // Cuts the text at its commas and takes the number that ends each part: "PCI bus 3, device 0,
    // function 1" gives 3, 0 and 1. Without a comma all three stay -1.
    bus = device = function = -1;
    std::string s = location;
    if (const auto open = s.find('('); open != std::string::npos) {
        const auto close = s.find(')', open + 1);
        // Only the inside of the parentheses counts, or the rest of the text when the closing one
        // is missing; "(3,0,1)" becomes " 3, 0, 1".
        s = s.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        std::string spaced;
        for (char c : s)
            spaced += c == ',' ? std::string(", ") : std::string(1, c);
        s = " " + spaced;
    }
    // The whole number in front of a comma: buses above 99 exist, and two
    // characters would cut 193 to 93.
    auto numberBefore = [](const std::string& t, std::size_t end) {
        std::size_t e = end;
        while (e > 0 && std::isspace(static_cast<unsigned char>(t[e - 1])))
            --e;
        std::size_t b = e;
        while (b > 0 && std::isdigit(static_cast<unsigned char>(t[b - 1])))
            --b;
        return DecimalOrZero(t.substr(b, e - b));
    };
    auto comma = s.find(',');
    if (comma == std::string::npos)
        return;
    bus = numberBefore(s, comma);
    s = s.substr(comma + 1);
    comma = s.find(',');
    if (comma == std::string::npos) {
        // With a single comma the second part is the function: "PCI bus 3, function 1" leaves
        // device at -1.
        function = numberBefore(s, s.size());
        return;
    }
    device = numberBefore(s, comma);
    s = s.substr(comma + 1);
    function = numberBefore(s, s.size());
}

void ParseDeviceIdentifiers(const std::string& path, uint32_t& vendor, uint32_t& device, uint32_t& subsys,
                            uint32_t& revision)
{
    std::string p = path;
    // Symbolic links separate their parts with '#', instance paths with a backslash; after this
    // both forms are searched alike.
    std::replace(p.begin(), p.end(), '#', '\\');
    const std::string u = UpperCase(p);
    vendor = device = subsys = revision = 0;
    if (u.find("VEN_") != std::string::npos) {
        vendor = HexAfter(u, "VEN_", 4);
        device = HexAfter(u, "DEV_", 4);
        // Eight digits hold two ids: RefreshData writes the subsystem's device id into the upper
        // half and its vendor id into the lower, so 0x1234 and 0x5678 come back as 0x12345678.
        subsys = HexAfter(u, "SUBSYS_", 8);
        revision = HexAfter(u, "REV_", 2);
    } else if (u.find("VID_") != std::string::npos) {
        vendor = HexAfter(u, "VID_", 4);
        device = HexAfter(u, "PID_", 4);
        revision = HexAfter(u, "&REV", 4);
    }
}

void TTorvik_Display::Clear()
{
    FAdapters.clear();
    FSensors.clear();
}

void TTorvik_Display::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    platform::DisplaySource* source = Host().display.get();
    if (!source)
        return;
    const auto list = source->adapters();
    if (!list)
        return;  // no device list: DataAvailable keeps its value
    // Runs parallel to FAdapters: slots[i] is the PCI address of FAdapters[i]. Both must grow
    // together, as the sensor loop reads them by the same index.
    std::vector<std::string> slots;
    for (const auto& info : *list) {
        TDisplayAdapter a;
        a.Name = Trim(info.deviceName.empty() ? info.className : info.deviceName);
        if (a.Name.empty())  // no id database: the ids as lspci -n shows them
            a.Name = fmt::format("{:04X}:{:04X}", info.vendorId & 0xFFFF, info.deviceId & 0xFFFF);
        a.Chipset = info.deviceName;
        a.Manufacturer = info.vendorName;
        a.BIOS = info.biosVersion;
        a.Memory = static_cast<int64_t>(info.memoryBytes);
        if (!info.memoryRegions.empty())
            if (const auto regions =
                    DecodeDrmMemoryRegions(info.driver == "xe" ? TDrmMemoryQuery::Xe : TDrmMemoryQuery::I915,
                                           info.memoryRegions.data(), info.memoryRegions.size())) {
                // Decoded regions replace the figure from info.memoryBytes; when the block cannot
                // be decoded, that figure stays.
                a.Memory = static_cast<int64_t>(LocalMemoryBytes(*regions));
                a.SharedMemory = a.Memory == 0;
            }
        // The engines are the nodes wherever utilisation can be read; the
        // counters number them in the same order, the whole-device figure last.
        if (info.clientStatistics)
            a.Nodes = GpuEngineNodes(info.driver, info.engines);
        if (info.deviceBusy)
            a.Nodes.push_back(kDeviceEngineName);
        a.NodeCount = static_cast<int32_t>(a.Nodes.size());
        a.Service = info.driver;
        a.Driver = info.card;
        a.DriverVersion = info.driverVersion;
        a.SubSysName = info.subsystemName;
        a.VulkanVersion = info.vulkanVersion;
        const bool pci = info.pciBus >= 0;
        // Hexadecimal here, decimal in Location: bus 193 is "0000:c1:00.0" in the slot and "PCI
        // bus 193" in the location. The slot is also the key of the sensor query.
        const std::string slot = pci ? fmt::format("{:04x}:{:02x}:{:02x}.{:x}", info.pciDomain, info.pciBus,
                                                   info.pciDevice, info.pciFunction)
                                     : std::string();
        // The device instance in the form the identifier parse reads.
        const std::string instance =
            fmt::format("PCI\\VEN_{:04X}&DEV_{:04X}&SUBSYS_{:04X}{:04X}&REV_{:02X}\\{}", info.vendorId & 0xFFFF,
                        info.deviceId & 0xFFFF, info.subDeviceId & 0xFFFF, info.subVendorId & 0xFFFF,
                        info.revision & 0xFF, pci ? slot : info.card);
        std::string link = instance;
        std::replace(link.begin(), link.end(), '\\', '#');
        a.SymbolicLink = "\\\\?\\" + link + "#" + kDisplayClassGuid;
        if (pci) {
            a.Location = fmt::format("PCI bus {}, device {}, function {}", info.pciBus, info.pciDevice,
                                     info.pciFunction);
            a.LUID = MakeAdapterLUID(info.pciDomain, info.pciBus, info.pciDevice, info.pciFunction);
        }
        ParseLocation(a.Location, a.PCI, a.Dev, a.Func);
        if (!info.card.empty() && !info.software)
            a.Flags |= kAdapterRenderSupported;
        if (info.software)
            a.Flags |= kAdapterSoftwareDevice;
        ParseDeviceIdentifiers(a.SymbolicLink, a.VendorID, a.DeviceID, a.SubSysID, a.Revision);

        // The link includes the slot, so two identical cards in different slots are both kept. An
        // adapter without a PCI address has no Location and is left out below, as is a software
        // device.
        const bool duplicate = std::any_of(FAdapters.begin(), FAdapters.end(), [&](const TDisplayAdapter& o) {
            return SameText(o.SymbolicLink, a.SymbolicLink);
        });
        if (a.Location.empty() || duplicate || (a.Flags & kAdapterSoftwareDevice))
            continue;
        FAdapters.push_back(std::move(a));
        slots.push_back(slot);
    }
    for (std::size_t i = 0; i < FAdapters.size(); ++i) {
        // One adapter needs no number in its sensor names.
        const std::string gpu = FAdapters.size() == 1 ? "GPU" : fmt::format("GPU{}", i + 1);
        for (const auto& r : source->sensors(slots[i])) {
            std::string name = gpu + " " + SensorKind(r.kind);
            if (!r.label.empty())
                name += " (" + r.label + ")";
            FSensors.emplace_back(std::move(name), SensorValue(r));
        }
    }
    FDA = true;
}

int TTorvik_Display::GetAdapterByLUID(const TLUID& luid) const
{
    for (std::size_t i = 0; i < FAdapters.size(); ++i)
        if (FAdapters[i].LUID == luid)
            return static_cast<int>(i);
    return -1;
}

// An adapter counts only when it has at least one node, which takes client statistics or a
// whole-device busy figure; a card listed without either does not make this true.
bool TTorvik_Display::GPUPresent() const
{
    return std::any_of(FAdapters.begin(), FAdapters.end(), [](const TDisplayAdapter& a) { return a.NodeCount > 0; });
}

std::vector<TPublishedProperty> TTorvik_Display::PublishedProperties() const
{
    auto list = TTorvik_Component::PublishedProperties();
    list.push_back({"AdapterCount", [this] { return std::optional<std::string>(std::to_string(FAdapters.size())); }});
    // Each getter keeps an index and reads the value when called, so a property list belongs to
    // the sensor list it was built from and must be fetched anew after a refresh.
    for (std::size_t i = 0; i < FSensors.size(); ++i)
        list.push_back({FSensors[i].first, [this, i] { return std::optional<std::string>(FSensors[i].second); }});
    return list;
}
