/*
 * Asks the Vulkan loader and NVIDIA's management library about the graphics devices, resolving
 * each entry point by name at run time so that a machine without them still works. The Vulkan
 * answer is probed once, under a lock, and then served from a static; without the Vulkan headers
 * that query is compiled to return nullopt. The NVML query runs afresh on every call, as it
 * carries changing readings such as temperature and load, and brackets its work between init and
 * shutdown. Both pass over details a library or driver does not offer and leave the matching
 * fields at their defaults.
 */
#include "platform/linux/LinuxGpuLibraries.h"

#include "platform/linux/DynamicLibrary.h"

#include <cctype>
#include <cstring>
#include <fmt/format.h>
#include <mutex>

#if VINTREL_HAVE_VULKAN_HEADERS
#include <vulkan/vulkan_core.h>
#endif

namespace platform::linuxhost {

#if VINTREL_HAVE_VULKAN_HEADERS

namespace {

// Creates an instance, lists its physical devices and copies their properties into plain structs.
// nullopt means no loader or no instance; an empty vector means an instance was made but no
// devices could be listed.
std::optional<std::vector<VulkanDeviceFacts>> probeVulkanDevices()
{
    DynamicLibrary vk("libvulkan.so.1");
    auto getProc = vk.get<PFN_vkGetInstanceProcAddr>("vkGetInstanceProcAddr");
    if (!getProc)
        return std::nullopt;
    // vkCreateInstance is one of the few commands that may be looked up with a null instance; the
    // lookups further down need the instance it creates.
    auto createInstance = reinterpret_cast<PFN_vkCreateInstance>(getProc(nullptr, "vkCreateInstance"));
    if (!createInstance)
        return std::nullopt;
    VkApplicationInfo app {};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "Vintrel";
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo info {};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    if (createInstance(&info, nullptr, &instance) != VK_SUCCESS) {
        // A 1.0 loader refuses a 1.1 application; ask again as 1.0.
        app.apiVersion = VK_API_VERSION_1_0;
        if (createInstance(&info, nullptr, &instance) != VK_SUCCESS)
            return std::nullopt;
    }
    auto destroy = reinterpret_cast<PFN_vkDestroyInstance>(getProc(instance, "vkDestroyInstance"));
    auto enumerate = reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(getProc(instance, "vkEnumeratePhysicalDevices"));
    auto properties =
        reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(getProc(instance, "vkGetPhysicalDeviceProperties"));
    auto properties2 =
        reinterpret_cast<PFN_vkGetPhysicalDeviceProperties2>(getProc(instance, "vkGetPhysicalDeviceProperties2"));
    auto extensions = reinterpret_cast<PFN_vkEnumerateDeviceExtensionProperties>(
        getProc(instance, "vkEnumerateDeviceExtensionProperties"));
    std::vector<VulkanDeviceFacts> out;
    uint32_t count = 0;
    // Usual two-step listing: the first call yields the count, the second fills the array. The
    // upper bound of 64 keeps an absurd count from a driver from sizing the vector.
    if (enumerate && properties && enumerate(instance, &count, nullptr) == VK_SUCCESS && count > 0 && count < 64) {
        std::vector<VkPhysicalDevice> devices(count);
        // VK_INCOMPLETE is positive while errors are negative, so >= VK_SUCCESS also accepts a
        // partly filled list. The second call rewrites count with the number delivered, and the
        // resize drops the unused handles.
        if (enumerate(instance, &count, devices.data()) >= VK_SUCCESS) {
            devices.resize(count);
            for (VkPhysicalDevice d : devices) {
                VkPhysicalDeviceProperties p {};
                properties(d, &p);
                VulkanDeviceFacts f;
                f.name = p.deviceName;
                f.apiVersion = fmt::format("{}.{}.{}", VK_API_VERSION_MAJOR(p.apiVersion),
                                           VK_API_VERSION_MINOR(p.apiVersion), VK_API_VERSION_PATCH(p.apiVersion));
                f.type = static_cast<int>(p.deviceType);
                f.vendorId = p.vendorID;
                f.deviceId = p.deviceID;
                bool pciInfo = false;
                uint32_t n = 0;
                // Same two-step pattern; n is rewritten by the second call, so the loop visits
                // only the entries really filled.
                if (extensions && extensions(d, nullptr, &n, nullptr) == VK_SUCCESS && n < 4096) {
                    std::vector<VkExtensionProperties> ext(n);
                    if (extensions(d, nullptr, &n, ext.data()) >= VK_SUCCESS)
                        for (uint32_t i = 0; i < n; ++i)
                            pciInfo |= std::strcmp(ext[i].extensionName, VK_EXT_PCI_BUS_INFO_EXTENSION_NAME) == 0;
                }
                // vkGetPhysicalDeviceProperties2 is core only from 1.1, so it is skipped when the
                // instance had to be created as 1.0. The bus structure may be chained only if the
                // device lists the extension. If any condition fails, the PCI fields stay -1.
                if (pciInfo && properties2 && app.apiVersion >= VK_API_VERSION_1_1) {
                    VkPhysicalDevicePCIBusInfoPropertiesEXT bus {};
                    bus.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PCI_BUS_INFO_PROPERTIES_EXT;
                    VkPhysicalDeviceProperties2 p2 {};
                    p2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
                    // The driver walks the pNext chain and fills bus through it, which is why
                    // sType must be set on both structures before the call.
                    p2.pNext = &bus;
                    properties2(d, &p2);
                    f.pciDomain = static_cast<int>(bus.pciDomain);
                    f.pciBus = static_cast<int>(bus.pciBus);
                    f.pciDevice = static_cast<int>(bus.pciDevice);
                    f.pciFunction = static_cast<int>(bus.pciFunction);
                }
                out.push_back(std::move(f));
            }
        }
    }
    // The instance is kept: destroying it unloads the drivers, whose own
    // allocations would then be lost; the devices do not change in a run.
    [[maybe_unused]] static VkInstance kept = VK_NULL_HANDLE;
    kept = instance;
    (void)destroy;
    return out;
}

}  // namespace

std::optional<std::vector<VulkanDeviceFacts>> queryVulkanDevices()
{
    // Asked once per run; loader start-up is not reentrant in every driver.
    static std::mutex serial;
    static bool asked = false;
    static std::optional<std::vector<VulkanDeviceFacts>> devices;
    // The lock is held during the probe too, so a second caller waits for the first result instead
    // of starting its own probe.
    std::lock_guard lock(serial);
    if (!asked) {
        // Set before the probe so that a failure is remembered as well: later calls get the stored
        // nullopt and do not load the library again.
        asked = true;
        devices = probeVulkanDevices();
    }
    return devices;
}

#else

std::optional<std::vector<VulkanDeviceFacts>> queryVulkanDevices() { return std::nullopt; }

#endif

namespace {

// The few NVML entry points used, as the library declares them.
using nvmlReturn = int;
using nvmlDevice = void*;
// The library writes through pointers to these structs, so field order, types and sizes must match
// its own declarations. Swapping free and used, for example, would compile and silently report the
// wrong number.
struct NvmlMemory {
    unsigned long long total, free, used;
};
// Only gpu is read later, but the library writes both fields, so memory must stay.
struct NvmlUtilization {
    unsigned int gpu, memory;
};
// The library fills the whole struct, so busIdLegacy has to remain in front even though only busId
// is used.
struct NvmlPciInfo {
    char busIdLegacy[16];
    unsigned int domain, bus, device, pciDeviceId, pciSubSystemId;
    char busId[32];
};
constexpr int kNvmlTemperatureGpu = 0;
constexpr int kNvmlClockGraphics = 0;
constexpr int kNvmlClockMem = 2;

std::string lowerBusId(const char* id)
{
    // NVML writes "00000000:01:00.0"; sysfs "0000:01:00.0".
    std::string s(id, strnlen(id, 32));
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto colon = s.find(':');
    // Keeps the last four digits of the domain: in "00000000:01:00.0" the first colon is at 8, so
    // the text from position 4 on remains, "0000:01:00.0". With the colon at 4 or earlier, or none
    // at all, the text is left as it is.
    if (colon != std::string::npos && colon > 4)
        s = s.substr(colon - 4);
    return s;
}

}  // namespace

std::optional<NvmlFacts> queryNvml()
{
    DynamicLibrary nv("libnvidia-ml.so.1");
    if (!nv)
        return std::nullopt;
    auto init = nv.get<nvmlReturn (*)()>("nvmlInit_v2");
    auto shutdown = nv.get<nvmlReturn (*)()>("nvmlShutdown");
    auto count = nv.get<nvmlReturn (*)(unsigned int*)>("nvmlDeviceGetCount_v2");
    auto byIndex = nv.get<nvmlReturn (*)(unsigned int, nvmlDevice*)>("nvmlDeviceGetHandleByIndex_v2");
    auto pci = nv.get<nvmlReturn (*)(nvmlDevice, NvmlPciInfo*)>("nvmlDeviceGetPciInfo_v3");
    auto name = nv.get<nvmlReturn (*)(nvmlDevice, char*, unsigned int)>("nvmlDeviceGetName");
    auto memory = nv.get<nvmlReturn (*)(nvmlDevice, NvmlMemory*)>("nvmlDeviceGetMemoryInfo");
    auto utilization = nv.get<nvmlReturn (*)(nvmlDevice, NvmlUtilization*)>("nvmlDeviceGetUtilizationRates");
    auto temperature = nv.get<nvmlReturn (*)(nvmlDevice, int, unsigned int*)>("nvmlDeviceGetTemperature");
    auto fan = nv.get<nvmlReturn (*)(nvmlDevice, unsigned int*)>("nvmlDeviceGetFanSpeed");
    auto power = nv.get<nvmlReturn (*)(nvmlDevice, unsigned int*)>("nvmlDeviceGetPowerUsage");
    auto clock = nv.get<nvmlReturn (*)(nvmlDevice, int, unsigned int*)>("nvmlDeviceGetClockInfo");
    auto driver = nv.get<nvmlReturn (*)(char*, unsigned int)>("nvmlSystemGetDriverVersion");
    // init() is evaluated last, so it runs only once the required functions are known to exist;
    // none of these early returns leaves a started library without its shutdown. The other entry
    // points are optional and tested at each use.
    if (!init || !count || !byIndex || init() != 0)
        return std::nullopt;
    NvmlFacts facts;
    char text[96] = {};
    if (driver && driver(text, sizeof text) == 0)
        facts.driverVersion = std::string(text, strnlen(text, sizeof text));
    unsigned int n = 0;
    // If counting fails, the facts are still returned, with the driver version and an empty device
    // list.
    if (count(&n) == 0) {
        for (unsigned int i = 0; i < n && i < 64; ++i) {
            nvmlDevice dev = nullptr;
            // A device that gives no handle is skipped, so positions in facts.devices need not
            // equal NVML indices; busId identifies a device.
            if (byIndex(i, &dev) != 0)
                continue;
            NvmlDeviceFacts d;
            NvmlPciInfo p {};
            if (pci && pci(dev, &p) == 0)
                d.busId = lowerBusId(p.busId);
            char nm[96] = {};
            if (name && name(dev, nm, sizeof nm) == 0)
                d.name = std::string(nm, strnlen(nm, sizeof nm));
            NvmlMemory m {};
            if (memory && memory(dev, &m) == 0) {
                d.memoryTotal = m.total;
                d.memoryUsed = m.used;
            }
            NvmlUtilization u {};
            if (utilization && utilization(dev, &u) == 0)
                d.gpuPercent = u.gpu;
            // v is shared by the readings below. Each is copied only after its own call succeeded,
            // so a failed one leaves its optional empty rather than repeating the previous value.
            unsigned int v = 0;
            if (temperature && temperature(dev, kNvmlTemperatureGpu, &v) == 0)
                d.temperatureC = v;
            if (fan && fan(dev, &v) == 0)
                d.fanPercent = v;
            // NVML reports milliwatts: 35500 becomes 35.5 W. The floating divisor keeps the
            // fraction.
            if (power && power(dev, &v) == 0)
                d.powerW = v / 1000.0;
            if (clock && clock(dev, kNvmlClockGraphics, &v) == 0)
                d.graphicsClockMhz = v;
            if (clock && clock(dev, kNvmlClockMem, &v) == 0)
                d.memoryClockMhz = v;
            facts.devices.push_back(std::move(d));
        }
    }
    // Pairs with the successful init() above; all results have been copied into facts by now.
    if (shutdown)
        shutdown();
    return facts;
}

}  // namespace platform::linuxhost
