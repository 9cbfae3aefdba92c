// Drive health from the system's disk service (UDisks2) on the system bus: the
// ATA S.M.A.R.T. properties and attributes and the NVMe controller health,
// which the service reads as root on behalf of any user.

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "platform/linux/LinuxStorage.h"

#ifdef VINTREL_HAVE_SDBUS
#include "platform/linux/SdBus.h"
#endif

namespace platform::linuxhost {

#ifdef VINTREL_HAVE_SDBUS
namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kRoot = "/org/freedesktop/UDisks2";
constexpr const char* kBlock = "org.freedesktop.UDisks2.Block";
constexpr const char* kAta = "org.freedesktop.UDisks2.Drive.Ata";
constexpr const char* kNvme = "org.freedesktop.UDisks2.NVMe.Controller";
// Microseconds, so 5 seconds. The limit applies to each call on its own, so a query that asks
// several drives can wait longer in total.
constexpr uint64_t kCallTimeoutUs = 5 * 1000 * 1000;
constexpr int kMaxObjects = 100000;

using Bus = SdBus;
using Message = SdBusMessage;

// A property value as much as this client needs of it.
struct TValue {
    // Set once a numeric value was read. It stays false for strings, arrays and skipped types, and
    // that is how num() knows to use its fallback.
    bool isNumber = false;
    int64_t number = 0;
    // Filled together with number for each numeric type. A double of 310.15 gives real 310.15 and
    // number 310, because number drops the fraction.
    double real = 0;
    std::string text;  // strings, object paths, byte arrays (to the first zero)
    std::vector<std::string> texts;
};
using TProperties = std::map<std::string, TValue>;

// Reads one variant and leaves the message positioned just after it, or returns a negative errno.
// Contents of a type not handled here are skipped and v keeps its defaults, so one unfamiliar
// property does not end the walk over the others.
int readVariant(sd_bus_message* m, TValue& v)
{
    char type = 0;
    const char* contents = nullptr;
    int r = sd_bus_message_peek_type(m, &type, &contents);
    // Peeking gives 0 at the end of the current container. That becomes an error, since a caller
    // who expects a value would take 0 for success.
    if (r <= 0)
        return r < 0 ? r : -EBADMSG;
    if (type != SD_BUS_TYPE_VARIANT)
        return -EBADMSG;
    r = sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, contents);
    if (r < 0)
        return r;
    const std::string sig = contents ? contents : "";
    // The union has room for any basic D-Bus type. sd-bus stores a boolean as an int, hence the
    // int member for 'b' rather than a bool.
    const auto number = [&](char t) -> int {
        union {
            uint8_t y;
            int16_t n;
            uint16_t q;
            int32_t i;
            uint32_t u;
            int64_t x;
            uint64_t t;
            int b;
            double d;
        } u {};
        const int rr = sd_bus_message_read_basic(m, t, &u);
        if (rr < 0)
            return rr;
        v.isNumber = true;
        switch (t) {
        case 'y': v.number = u.y; break;
        case 'n': v.number = u.n; break;
        case 'q': v.number = u.q; break;
        case 'i': v.number = u.i; break;
        case 'u': v.number = u.u; break;
        case 'x': v.number = u.x; break;
        // Values above the int64_t maximum turn negative here. queryDiskService() keeps only NVMe
        // values that are zero or more, so such a value is left out there.
        case 't': v.number = static_cast<int64_t>(u.t); break;
        case 'b': v.number = u.b ? 1 : 0; break;
        case 'd': v.real = u.d; v.number = static_cast<int64_t>(u.d); break;
        }
        if (t != 'd')
            v.real = static_cast<double>(v.number);
        return rr;
    };
    // The length test comes first because "ay" and "as" must reach their own branches, and because
    // strchr() would also find the terminating zero of an empty signature.
    if (sig.size() == 1 && std::strchr("ynqiuxtbd", sig[0])) {
        r = number(sig[0]);
    } else if (sig == "s" || sig == "o") {
        const char* s = nullptr;
        r = sd_bus_message_read_basic(m, sig[0], &s);
        if (r >= 0 && s)
            v.text = s;
    } else if (sig == "ay") {
        // The pointer refers to memory inside the message, so the bytes are copied. The service
        // sends device paths as zero-terminated byte arrays: the nine bytes of "/dev/sda" and its
        // zero become a text of eight characters.
        const void* p = nullptr;
        size_t n = 0;
        r = sd_bus_message_read_array(m, 'y', &p, &n);
        if (r >= 0 && p) {
            v.text.assign(static_cast<const char*>(p), n);
            if (const auto z = v.text.find('\0'); z != std::string::npos)
                v.text.resize(z);
        }
    } else if (sig == "as") {
        char** list = nullptr;
        // sd_bus_message_read_strv() hands over the list and each string in it, so both are freed
        // here after copying.
        r = sd_bus_message_read_strv(m, &list);
        if (r >= 0 && list) {
            for (char** s = list; *s; ++s) {
                v.texts.emplace_back(*s);
                free(*s);
            }
            free(list);
        }
    } else {
        r = sd_bus_message_skip(m, contents);
    }
    if (r < 0)
        return r;
    // Leaving the variant is what moves the message on to the next element. It fails if the
    // contents were not read to their end.
    return sd_bus_message_exit_container(m);
}

// Walks an array of dict entries (`array` the array's contents, `entry` an
// entry's), calling `body` inside each entry; at most kMaxObjects entries.
template <typename Body>
int forEachEntry(sd_bus_message* m, const char* array, const char* entry, Body&& body)
{
    int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, array);
    if (r < 0)
        return r;
    int guard = 0;
    // Entering returns 1 for another entry, 0 at the end of the array and a negative errno on
    // failure. The result stays in r so that the code after the loop can tell the end from an
    // error.
    while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, entry)) > 0 && ++guard < kMaxObjects) {
        // The body has to read its entry completely, otherwise leaving the entry below fails and
        // the whole walk ends with that error.
        r = body();
        if (r < 0)
            return r;
        r = sd_bus_message_exit_container(m);
        if (r < 0)
            return r;
    }
    if (r < 0)
        return r;
    return sd_bus_message_exit_container(m);
}

// a{sv}
int readProperties(sd_bus_message* m, TProperties& props)
{
    // Adds to props rather than replacing it. A repeated name keeps the later value, and after a
    // failure the entries read so far remain, so callers check the result before they use them.
    return forEachEntry(m, "{sv}", "sv", [&] {
        const char* name = nullptr;
        int r = sd_bus_message_read(m, "s", &name);
        if (r < 0)
            return r;
        TValue v;
        r = readVariant(m, v);
        if (r >= 0)
            props[name ? name : ""] = std::move(v);
        return r;
    });
}

// One object of the service: interface name to that interface's properties.
struct TObject {
    std::map<std::string, TProperties> interfaces;
};

// Unpacks three nested dictionaries: object path, interface name, property name. The two outer
// levels are walked here and the innermost by readProperties().
int readManagedObjects(sd_bus_message* m, std::map<std::string, TObject>& objects)
{
    return forEachEntry(m, "{oa{sa{sv}}}", "oa{sa{sv}}", [&] {
        const char* path = nullptr;
        const int r = sd_bus_message_read(m, "o", &path);
        if (r < 0)
            return r;
        // The reference stays valid while the inner walk runs, because inserting into a std::map
        // does not move its elements.
        TObject& obj = objects[path ? path : ""];
        return forEachEntry(m, "{sa{sv}}", "sa{sv}", [&] {
            const char* iface = nullptr;
            const int rr = sd_bus_message_read(m, "s", &iface);
            return rr < 0 ? rr : readProperties(m, obj.interfaces[iface ? iface : ""]);
        });
    });
}

// Returns the fallback both for a missing property and for one that is not a number, so an older
// service with fewer properties still gives a usable record.
int64_t num(const TProperties& p, const char* name, int64_t fallback = 0)
{
    const auto it = p.find(name);
    return it != p.end() && it->second.isNumber ? it->second.number : fallback;
}

// Returns the reply, or null with error filled: the service's own message if it sent one,
// otherwise the text of the errno.
Message call(sd_bus* bus, const std::string& path, const char* iface, const char* method, std::string& error)
{
    sd_bus_message* reply = nullptr;
    sd_bus_error err = SD_BUS_ERROR_NULL;
    // Every method asked here takes one a{sv} of options; none are given.
    const int r = sd_bus_call_method(bus, kService, path.c_str(), iface, method, &err, &reply, "a{sv}", 0);
    if (r < 0) {
        error = err.message && *err.message ? err.message : std::strerror(-r);
        sd_bus_error_free(&err);
        return nullptr;
    }
    sd_bus_error_free(&err);
    return Message(reply);
}

// a(ysqiiixia{sv}): id, name, flags, value, worst, threshold, pretty, unit, expansion.
void readAtaAttributes(sd_bus_message* m, std::vector<ServiceSmartAttribute>& out)
{
    // Any failure ends the reading quietly and keeps the attributes already appended, so a damaged
    // reply gives a shorter list and no error.
    if (sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "(ysqiiixia{sv})") < 0)
        return;
    // The id is a single byte, so 256 entries cover each id it can hold.
    while (sd_bus_message_enter_container(m, SD_BUS_TYPE_STRUCT, "ysqiiixia{sv}") > 0 && out.size() < 256) {
        ServiceSmartAttribute a;
        uint8_t id = 0;
        const char* name = nullptr;
        uint16_t flags = 0;
        int32_t value = 0, worst = 0, threshold = 0, unit = 0;
        int64_t pretty = 0;
        if (sd_bus_message_read(m, "ysqiiixi", &id, &name, &flags, &value, &worst, &threshold, &pretty, &unit) < 0)
            return;
        // The expansion is not kept, but it must be read: the struct cannot be left while part of
        // it is still unread.
        TProperties expansion;
        if (readProperties(m, expansion) < 0)
            return;
        a.id = id;
        a.name = name ? name : "";
        a.flags = flags;
        a.value = value;
        a.worst = worst;
        a.threshold = threshold;
        a.pretty = pretty;
        a.prettyUnit = unit;
        out.push_back(a);
        if (sd_bus_message_exit_container(m) < 0)
            return;
    }
    sd_bus_message_exit_container(m);
}

}  // namespace

// Makes blocking calls on a connection of its own. Failing to reach the service or to read its
// object list gives an error and no drives, while a failing attribute call only leaves that drive
// without attributes.
ServiceHealthList queryDiskService()
{
    ServiceHealthList list;
    sd_bus* raw = nullptr;
    int r = sd_bus_open_system(&raw);
    if (r < 0) {
        list.error = std::string("Failed to connect to the system bus: ") + std::strerror(-r);
        return list;
    }
    Bus bus(raw);
    sd_bus_set_method_call_timeout(raw, kCallTimeoutUs);
    sd_bus_message* reply = nullptr;
    sd_bus_error err = SD_BUS_ERROR_NULL;
    // Not started on demand: looking must not start a daemon.
    {
        sd_bus_message* owner = nullptr;
        r = sd_bus_call_method(raw, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", &err, &owner, "s", kService);
        // Stays 0 if the call fails or its reply cannot be read, so doubt counts as not running.
        int running = 0;
        if (r >= 0)
            sd_bus_message_read(owner, "b", &running);
        sd_bus_message_unref(owner);
        // Freeing also resets the error to its empty state, which the next call needs because it
        // receives the same variable.
        sd_bus_error_free(&err);
        if (r < 0 || !running) {
            list.error = "The disk service is not running";
            return list;
        }
    }
    // One reply carries each object with its properties. The two loops below work from that
    // snapshot, and only the attribute tables need further calls.
    r = sd_bus_call_method(raw, kService, kRoot, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", &err,
                           &reply, "");
    if (r < 0) {
        list.error = err.message && *err.message ? err.message : std::strerror(-r);
        sd_bus_error_free(&err);
        return list;
    }
    sd_bus_error_free(&err);
    Message owned(reply);
    std::map<std::string, TObject> objects;
    if (readManagedObjects(reply, objects) < 0) {
        list.error = "The disk service sent an unreadable object list";
        return list;
    }
    // Set once the list is readable, even if no drive follows: a running service without SMART
    // drives is not an error.
    list.available = true;
    // Each drive is named by the first block device that points at it.
    std::map<std::string, std::string> deviceOfDrive;
    for (const auto& [path, obj] : objects) {
        const auto b = obj.interfaces.find(kBlock);
        if (b == obj.interfaces.end())
            continue;
        const auto drive = b->second.find("Drive"), dev = b->second.find("Device");
        const auto partOf = obj.interfaces.find("org.freedesktop.UDisks2.Partition");
        // Partitions are passed over so that a drive gets the name of the whole disk. A path of
        // "/" is how the service says that a block device has no drive, as for a loop device.
        if (drive == b->second.end() || dev == b->second.end() || drive->second.text.empty() ||
            drive->second.text == "/" || partOf != obj.interfaces.end())
            continue;
        std::string node = dev->second.text;
        // "/dev/nvme0n1" becomes "nvme0n1"; a name without the prefix is kept as it is.
        if (node.compare(0, 5, "/dev/") == 0)
            node = node.substr(5);
        if (!deviceOfDrive.count(drive->second.text))
            deviceOfDrive[drive->second.text] = node;
    }
    for (const auto& [path, obj] : objects) {
        const auto ata = obj.interfaces.find(kAta), nvme = obj.interfaces.find(kNvme);
        if (ata == obj.interfaces.end() && nvme == obj.interfaces.end())
            continue;
        ServiceDriveHealth d;
        // Empty when no whole-disk block device points at this drive; the drive is still listed.
        d.device = deviceOfDrive.count(path) ? deviceOfDrive[path] : "";
        if (ata != obj.interfaces.end()) {
            const TProperties& p = ata->second;
            d.kind = "ata";
            d.smartSupported = num(p, "SmartSupported");
            d.smartEnabled = num(p, "SmartEnabled");
            d.smartFailing = num(p, "SmartFailing");
            d.updated = static_cast<uint64_t>(num(p, "SmartUpdated"));
            if (const auto t = p.find("SmartTemperature"); t != p.end())
                d.temperatureKelvin = t->second.real;
            d.powerOnSeconds = static_cast<uint64_t>(num(p, "SmartPowerOnSeconds"));
            // -1 means the service did not give the number, which is different from 0 failing
            // attributes.
            d.attributesFailing = static_cast<int>(num(p, "SmartNumAttributesFailing", -1));
            // An update time of 0 means that no SMART data has been read yet, so asking for the
            // attributes would bring nothing.
            if (d.smartSupported && d.smartEnabled && d.updated) {
                std::string error;
                if (Message m = call(raw, path, kAta, "SmartGetAttributes", error))
                    readAtaAttributes(m.get(), d.attributes);
            }
        } else {
            const TProperties& p = nvme->second;
            d.kind = "nvme";
            // The NVMe interface has no such switches, so a controller that offers it counts as
            // supported and enabled.
            d.smartSupported = d.smartEnabled = true;
            d.updated = static_cast<uint64_t>(num(p, "SmartUpdated"));
            d.temperatureKelvin = static_cast<double>(num(p, "SmartTemperature"));
            d.powerOnHours = static_cast<uint64_t>(num(p, "SmartPowerOnHours"));
            if (const auto w = p.find("SmartCriticalWarning"); w != p.end())
                d.criticalWarnings = w->second.texts;
            // There is no single failing flag for NVMe here; one listed warning is enough.
            d.smartFailing = !d.criticalWarnings.empty();
            std::string error;
            if (Message m = call(raw, path, kNvme, "SmartGetAttributes", error)) {
                TProperties values;
                // The names are passed on as the service gives them. Texts and lists are left out,
                // as are negative numbers, which would become huge once unsigned.
                if (readProperties(m.get(), values) >= 0)
                    for (const auto& [k, v] : values)
                        if (v.isNumber && v.number >= 0)
                            d.nvmeValues[k] = static_cast<uint64_t>(v.number);
            }
        }
        list.drives.push_back(std::move(d));
    }
    return list;
}
#else
ServiceHealthList queryDiskService()
{
    ServiceHealthList list;
    list.error = "Built without the system bus";
    return list;
}
#endif

}  // namespace platform::linuxhost
