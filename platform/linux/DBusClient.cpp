/*
 * Reads properties and calls a few methods on the D-Bus system bus through sd-bus, handing the
 * results back as plain C++ values. system() opens the connection and creates the client. Each
 * getter gives withProperty a D-Bus type and a lambda; withProperty makes the call, runs the
 * lambda on the reply and frees the reply afterwards. A failed read comes back as nullopt, and
 * lastError_ gets a text when the call itself failed. The first timeout sets timedOut_, after
 * which the client sends no more requests. Without VINTREL_HAVE_SDBUS the same members are stubs
 * and system() returns null.
 */
#include "platform/linux/DBusClient.h"

#include <cerrno>
#include <cstring>
#include <functional>

#ifdef VINTREL_HAVE_SDBUS
#include <systemd/sd-bus.h>
#endif

namespace platform::linuxhost {

namespace {
// Answers are never trusted to be small.
constexpr std::size_t kMaxListEntries = 4096;
}  // namespace

#ifdef VINTREL_HAVE_SDBUS

// Owns the bus connection, which closes with the client. Messages still queued are written out
// before the close. bus is null when opening failed, and then there is nothing to close.
struct DBusClient::Impl {
    sd_bus* bus = nullptr;
    ~Impl()
    {
        if (bus)
            sd_bus_flush_close_unref(bus);
    }
};

namespace {

// Prefers the message that came with the D-Bus error and falls back to the errno text. sd-bus
// returns negative errno values, so r = -ETIMEDOUT becomes strerror(ETIMEDOUT).
std::string errorText(const sd_bus_error& err, int r)
{
    if (err.message && *err.message)
        return err.message;
    return std::strerror(r < 0 ? -r : r);
}

// Asks one property and lets `read` take its value from the reply, which is
// positioned inside the variant.
bool withProperty(sd_bus* bus, std::string& lastError, bool& timedOut, const std::string& service,
                  const std::string& path, const std::string& iface, const std::string& name, const char* type,
                  const std::function<bool(sd_bus_message*)>& read)
{
    // One timeout ends the traffic for this client: a silent bus or service costs a single
    // timeout, not one for each property asked. lastError keeps the text of the call that timed
    // out.
    if (timedOut)
        return false;
    sd_bus_error err = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // sd-bus compares the property's actual type with `type` and fails on a mismatch, so `read`
    // runs just on a reply whose value has the type its getter asked for.
    int r = sd_bus_get_property(bus, service.c_str(), path.c_str(), iface.c_str(), name.c_str(), &err, &reply,
                                type);
    bool ok = false;
    if (r == -ETIMEDOUT)
        timedOut = true;
    // The text must be taken before sd_bus_error_free below, as err owns the message. When the
    // call succeeds but `read` fails, lastError is left as it was.
    if (r < 0)
        lastError = errorText(err, r);
    else
        ok = read(reply);
    // Strings and arrays that `read` obtained point into the reply, so it must have copied them by
    // now. After a failed call reply is still null, which the unref accepts.
    sd_bus_message_unref(reply);
    sd_bus_error_free(&err);
    return ok;
}

}  // namespace

// Returns null when the bus cannot be opened, with the reason in *error if the caller passed a
// pointer. callTimeoutUs is in microseconds and applies to each call, not to the client's
// lifetime.
std::unique_ptr<DBusClient> DBusClient::system(uint64_t callTimeoutUs, std::string* error)
{
    auto impl = std::make_unique<Impl>();
    const int r = sd_bus_open_system(&impl->bus);
    if (r < 0) {
        // Makes ~Impl skip the close when impl goes out of scope on this path.
        impl->bus = nullptr;
        if (error)
            *error = std::string("Failed to connect to the system bus: ") + std::strerror(-r);
        return nullptr;
    }
    // Set before the client is handed out, so that every request made through it is bounded and
    // can trip timedOut_.
    sd_bus_set_method_call_timeout(impl->bus, callTimeoutUs);
    return std::unique_ptr<DBusClient>(new DBusClient(std::move(impl)));
}

// False means either that nobody owns the name or that the question failed; in the second case
// lastError_ is set, except when an earlier timeout stopped the request from being sent.
bool DBusClient::hasOwner(const std::string& service)
{
    if (timedOut_)
        return false;
    sd_bus_error err = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // The question goes to the bus daemon, not to the service, so asking does not start a service
    // that is merely activatable.
    int r = sd_bus_call_method(impl_->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", &err, &reply, "s", service.c_str());
    // sd-bus stores a D-Bus boolean as an int; a bool here would be too small for what the read
    // writes.
    int has = 0;
    if (r == -ETIMEDOUT)
        timedOut_ = true;
    // r now carries the result of the read, so a malformed reply is reported below just like a
    // failed call.
    if (r >= 0)
        r = sd_bus_message_read(reply, "b", &has);
    if (r < 0)
        lastError_ = errorText(err, r);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&err);
    return r >= 0 && has;
}

// An empty string property gives an engaged optional holding "", while nullopt means it could not
// be read. The other getters keep the same distinction. The lambda has finished by the time
// withProperty returns, so capturing `out` by reference is enough.
std::optional<std::string> DBusClient::getString(const std::string& service, const std::string& path,
                                                 const std::string& iface, const std::string& name)
{
    std::optional<std::string> out;
    withProperty(impl_->bus, lastError_, timedOut_, service, path, iface, name, "s", [&](sd_bus_message* m) {
        const char* s = nullptr;
        if (sd_bus_message_read(m, "s", &s) < 0 || !s)
            return false;
        // Copies the text, since s points into the reply and withProperty releases that next.
        out = s;
        return true;
    });
    return out;
}

// Object paths are a D-Bus type of their own: "o" and "s" both arrive as char pointers, but asking
// for one where the property has the other fails.
std::optional<std::string> DBusClient::getObjectPath(const std::string& service, const std::string& path,
                                                     const std::string& iface, const std::string& name)
{
    std::optional<std::string> out;
    withProperty(impl_->bus, lastError_, timedOut_, service, path, iface, name, "o", [&](sd_bus_message* m) {
        const char* s = nullptr;
        if (sd_bus_message_read(m, "o", &s) < 0 || !s)
            return false;
        out = s;
        return true;
    });
    return out;
}

// Matches "u" exactly; a signed, 16-bit or 64-bit property is not converted but gives nullopt.
std::optional<uint32_t> DBusClient::getU32(const std::string& service, const std::string& path,
                                           const std::string& iface, const std::string& name)
{
    std::optional<uint32_t> out;
    withProperty(impl_->bus, lastError_, timedOut_, service, path, iface, name, "u", [&](sd_bus_message* m) {
        uint32_t v = 0;
        if (sd_bus_message_read(m, "u", &v) < 0)
            return false;
        out = v;
        return true;
    });
    return out;
}

std::optional<uint8_t> DBusClient::getByte(const std::string& service, const std::string& path,
                                           const std::string& iface, const std::string& name)
{
    std::optional<uint8_t> out;
    withProperty(impl_->bus, lastError_, timedOut_, service, path, iface, name, "y", [&](sd_bus_message* m) {
        // sd_bus_message_read is variadic, so the compiler does not check the pointer against the
        // letter: "y" writes one byte and needs a uint8_t.
        uint8_t v = 0;
        if (sd_bus_message_read(m, "y", &v) < 0)
            return false;
        out = v;
        return true;
    });
    return out;
}

std::optional<std::vector<uint8_t>> DBusClient::getBytes(const std::string& service, const std::string& path,
                                                         const std::string& iface, const std::string& name)
{
    std::optional<std::vector<uint8_t>> out;
    withProperty(impl_->bus, lastError_, timedOut_, service, path, iface, name, "ay", [&](sd_bus_message* m) {
        const void* data = nullptr;
        size_t size = 0;
        // Fetches the whole array in one step as a pointer into the reply, without a loop over
        // elements.
        if (sd_bus_message_read_array(m, 'y', &data, &size) < 0)
            return false;
        const auto* p = static_cast<const uint8_t*>(data);
        // The copy outlives the reply. An empty array gives an engaged, empty vector.
        out = std::vector<uint8_t>(p, p + size);
        return true;
    });
    return out;
}

namespace {
// Expects the reply to stand right before an array of object paths. On failure `out` may hold part
// of the list, so both callers pass a local vector and drop it.
bool readPathArray(sd_bus_message* m, std::vector<std::string>& out)
{
    if (sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "o") < 0)
        return false;
    const char* s = nullptr;
    int r;
    // The read returns 0 at the end of the array and a negative value on error. Entries past the
    // limit are still read but not kept, because a container can be left only after its last
    // element: of 5000 paths the first 4096 are returned, and the call succeeds.
    while ((r = sd_bus_message_read(m, "o", &s)) > 0)
        if (out.size() < kMaxListEntries)
            out.push_back(s);
    if (r < 0)
        return false;
    sd_bus_message_exit_container(m);
    return true;
}
}  // namespace

std::optional<std::vector<std::string>> DBusClient::getObjectPaths(const std::string& service,
                                                                   const std::string& path,
                                                                   const std::string& iface,
                                                                   const std::string& name)
{
    std::optional<std::vector<std::string>> out;
    withProperty(impl_->bus, lastError_, timedOut_, service, path, iface, name, "ao", [&](sd_bus_message* m) {
        std::vector<std::string> v;
        if (!readPathArray(m, v))
            return false;
        out = std::move(v);
        return true;
    });
    return out;
}

// Keeps just the entries whose variant holds a string; others are skipped without failing the
// call. Given "Id" as a string and "Count" as a number, the map holds "Id" alone.
std::optional<std::map<std::string, std::string>> DBusClient::getStringMap(const std::string& service,
                                                                           const std::string& path,
                                                                           const std::string& iface,
                                                                           const std::string& name)
{
    std::optional<std::map<std::string, std::string>> out;
    withProperty(impl_->bus, lastError_, timedOut_, service, path, iface, name, "a{sv}", [&](sd_bus_message* m) {
        // Filled locally and moved to `out` at the end, so an error halfway gives nullopt and not
        // a partial map.
        std::map<std::string, std::string> values;
        if (sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}") < 0)
            return false;
        for (;;) {
            // Positive means an entry was opened, 0 that the array is finished. Returning early on
            // an error without closing containers is fine, as the reply is discarded afterwards.
            int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv");
            if (r < 0)
                return false;
            if (r == 0)
                break;
            const char* key = nullptr;
            if (sd_bus_message_read(m, "s", &key) < 0)
                return false;
            const char* contents = nullptr;
            // Looks at the type inside the variant without consuming it, so the value can still be
            // read or skipped below.
            if (sd_bus_message_peek_type(m, nullptr, &contents) < 0)
                return false;
            if (contents && std::strcmp(contents, "s") == 0) {
                const char* v = nullptr;
                if (sd_bus_message_read(m, "v", "s", &v) < 0)
                    return false;
                if (values.size() < kMaxListEntries)
                    values[key] = v ? v : "";
            } else if (sd_bus_message_skip(m, "v") < 0) {
                // Even an unwanted value must be consumed, or the dict entry could not be closed
                // and the next one not reached.
                return false;
            }
            sd_bus_message_exit_container(m);
        }
        sd_bus_message_exit_container(m);
        out = std::move(values);
        return true;
    });
    return out;
}

// Calls a method without arguments that returns an array of object paths. A method's reply is not
// wrapped in a variant, so this does not go through withProperty but repeats its timeout, error
// and cleanup steps.
std::optional<std::vector<std::string>> DBusClient::callObjectPaths(const std::string& service,
                                                                    const std::string& path,
                                                                    const std::string& iface,
                                                                    const std::string& method)
{
    if (timedOut_)
        return std::nullopt;
    sd_bus_error err = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call_method(impl_->bus, service.c_str(), path.c_str(), iface.c_str(), method.c_str(), &err,
                                     &reply, "");
    std::optional<std::vector<std::string>> out;
    if (r == -ETIMEDOUT)
        timedOut_ = true;
    if (r < 0) {
        lastError_ = errorText(err, r);
    } else {
        std::vector<std::string> v;
        // A reply of another type makes readPathArray fail, which leaves `out` empty.
        if (readPathArray(reply, v))
            out = std::move(v);
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&err);
    return out;
}

// Each element is a struct of two integers and a byte array. It is opened and closed by hand
// because the nested "ay" is fetched with sd_bus_message_read_array.
std::optional<std::vector<DBusClient::IndexedAddress>> DBusClient::getAddressList(const std::string& service,
                                                                                  const std::string& path,
                                                                                  const std::string& iface,
                                                                                  const std::string& name)
{
    std::optional<std::vector<IndexedAddress>> out;
    withProperty(impl_->bus, lastError_, timedOut_, service, path, iface, name, "a(iiay)", [&](sd_bus_message* m) {
        std::vector<IndexedAddress> list;
        if (sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "(iiay)") < 0)
            return false;
        for (;;) {
            int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_STRUCT, "iiay");
            if (r < 0)
                return false;
            if (r == 0)
                break;
            IndexedAddress a;
            const void* data = nullptr;
            size_t size = 0;
            if (sd_bus_message_read(m, "ii", &a.ifIndex, &a.family) < 0 ||
                sd_bus_message_read_array(m, 'y', &data, &size) < 0)
                return false;
            const auto* p = static_cast<const uint8_t*>(data);
            // Takes the length the service sent, 4 bytes for an IPv4 address or 16 for IPv6, and
            // copies before the reply is released.
            a.bytes.assign(p, p + size);
            sd_bus_message_exit_container(m);
            // The struct is already consumed and closed here, so dropping an entry over the limit
            // does not disturb the walk.
            if (list.size() < kMaxListEntries)
                list.push_back(std::move(a));
        }
        sd_bus_message_exit_container(m);
        out = std::move(list);
        return true;
    });
    return out;
}

// With no nested array, one read with "(isb)" opens, reads and closes the struct, and returns 0 at
// the end of the list.
std::optional<std::vector<DBusClient::IndexedDomain>> DBusClient::getDomainList(const std::string& service,
                                                                                const std::string& path,
                                                                                const std::string& iface,
                                                                                const std::string& name)
{
    std::optional<std::vector<IndexedDomain>> out;
    withProperty(impl_->bus, lastError_, timedOut_, service, path, iface, name, "a(isb)", [&](sd_bus_message* m) {
        std::vector<IndexedDomain> list;
        if (sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "(isb)") < 0)
            return false;
        for (;;) {
            IndexedDomain d;
            const char* s = nullptr;
            // An int for the same reason as in hasOwner; it is turned into a bool once read.
            int routeOnly = 0;
            const int r = sd_bus_message_read(m, "(isb)", &d.ifIndex, &s, &routeOnly);
            if (r < 0)
                return false;
            if (r == 0)
                break;
            d.domain = s ? s : "";
            d.routeOnly = routeOnly != 0;
            if (list.size() < kMaxListEntries)
                list.push_back(std::move(d));
        }
        sd_bus_message_exit_container(m);
        out = std::move(list);
        return true;
    });
    return out;
}

#else  // no sd-bus in this build

// Empty, yet it must be defined: the unique_ptr member needs a complete type where the destructor
// is generated.
struct DBusClient::Impl {};

// No client is created in this build, so callers take the same path as when the bus cannot be
// reached. The stubs below let them compile and link without conditions of their own.
std::unique_ptr<DBusClient> DBusClient::system(uint64_t, std::string* error)
{
    if (error)
        *error = "This build has no D-Bus support";
    return nullptr;
}
bool DBusClient::hasOwner(const std::string&) { return false; }
std::optional<std::string> DBusClient::getString(const std::string&, const std::string&, const std::string&,
                                                 const std::string&) { return std::nullopt; }
std::optional<std::string> DBusClient::getObjectPath(const std::string&, const std::string&, const std::string&,
                                                     const std::string&) { return std::nullopt; }
std::optional<uint32_t> DBusClient::getU32(const std::string&, const std::string&, const std::string&,
                                           const std::string&) { return std::nullopt; }
std::optional<uint8_t> DBusClient::getByte(const std::string&, const std::string&, const std::string&,
                                           const std::string&) { return std::nullopt; }
std::optional<std::vector<uint8_t>> DBusClient::getBytes(const std::string&, const std::string&, const std::string&,
                                                         const std::string&) { return std::nullopt; }
std::optional<std::vector<std::string>> DBusClient::getObjectPaths(const std::string&, const std::string&,
                                                                   const std::string&, const std::string&)
{
    return std::nullopt;
}
std::optional<std::map<std::string, std::string>> DBusClient::getStringMap(const std::string&, const std::string&,
                                                                           const std::string&, const std::string&)
{
    return std::nullopt;
}
std::optional<std::vector<std::string>> DBusClient::callObjectPaths(const std::string&, const std::string&,
                                                                    const std::string&, const std::string&)
{
    return std::nullopt;
}
std::optional<std::vector<DBusClient::IndexedAddress>> DBusClient::getAddressList(const std::string&,
                                                                                  const std::string&,
                                                                                  const std::string&,
                                                                                  const std::string&)
{
    return std::nullopt;
}
std::optional<std::vector<DBusClient::IndexedDomain>> DBusClient::getDomainList(const std::string&,
                                                                                const std::string&,
                                                                                const std::string&,
                                                                                const std::string&)
{
    return std::nullopt;
}

#endif

DBusClient::DBusClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here and not in the class, because destroying impl_ needs the full definition of Impl.
DBusClient::~DBusClient() = default;

}  // namespace platform::linuxhost
