// Units and timers of the service manager, over the system bus.

#include "platform/linux/LinuxServices.h"

#include <time.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "platform/RawText.h"

#ifdef VINTREL_HAVE_SDBUS
#include "platform/linux/SdBus.h"
#endif

namespace platform::linuxhost {

namespace {

// Bounds the work on a very long bus reply and on a damaged count in a recording.
constexpr std::size_t kMaxTimers = 10000;
// Five seconds, in the microseconds that sd-bus counts in.
constexpr uint64_t kCallTimeoutUs = 5 * 1000 * 1000;

// Text without leading digits gives 0, so parseTimerList reads a missing number as zero.
uint64_t toU64(const std::string& s) { return std::strtoull(s.c_str(), nullptr, 10); }

#ifdef VINTREL_HAVE_SDBUS
constexpr const char* kSystemd = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManager = "org.freedesktop.systemd1.Manager";

using Bus = SdBus;
using Message = SdBusMessage;

// Prefers the text that came over the bus. Without one it uses the errno text for r, which sd-bus
// returns negated: -13 is looked up as 13.
std::string busError(const sd_bus_error& err, int r)
{
    if (err.message && *err.message)
        return err.message;
    return std::strerror(r < 0 ? -r : r);
}

// On failure the result is empty and error is filled, so callers test the Bus before using it.
Bus openSystemBus(std::string& error)
{
    sd_bus* raw = nullptr;
    const int r = sd_bus_open_system(&raw);
    if (r < 0) {
        error = std::string("Failed to connect to the system bus: ") + std::strerror(-r);
        return nullptr;
    }
    // Covers the calls that name no timeout of their own, the property reads among them, so a
    // service manager that hangs holds up each one for a limited time.
    sd_bus_set_method_call_timeout(raw, kCallTimeoutUs);
    return Bus(raw);
}

// Reads the unit rows of a ListUnits* reply: a(ssssssouso).
bool readUnitRows(sd_bus_message* reply, std::vector<std::pair<UnitState, std::string>>& rows, std::string& error)
{
    // The reply is one array of structs, and sd-bus reads its rows only once the array has been
    // entered.
    int r = sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(ssssssouso)");
    if (r < 0) {
        error = std::strerror(-r);
        return false;
    }
    for (;;) {
        // sd-bus sets these to point into the reply. They are copied into strings below and must
        // not be used once the reply is released.
        const char *name, *description, *load, *active, *sub, *following, *path, *jobType, *jobPath;
        uint32_t jobId = 0;
        // Above 0 means a row was read, 0 the end of the array, below 0 a message that does not
        // fit the signature.
        r = sd_bus_message_read(reply, "(ssssssouso)", &name, &description, &load, &active, &sub, &following,
                                &path, &jobId, &jobType, &jobPath);
        if (r < 0) {
            error = std::strerror(-r);
            return false;
        }
        if (r == 0)
            break;
        UnitState u;
        u.name = name;
        u.loadState = load;
        u.activeState = active;
        u.subState = sub;
        // Path and description travel as one string, which timers() splits at the first newline.
        // An object path cannot contain a newline, so one inside the description stays part of the
        // description.
        rows.emplace_back(u, std::string(path) + "\n" + description);
        if (rows.size() > kMaxTimers)
            break;
    }
    sd_bus_message_exit_container(reply);
    return true;
}

// A failure gives an empty string. A unit that goes away between the listing and this call thus
// costs one field and not the whole list.
std::string stringProperty(sd_bus* bus, const char* path, const char* iface, const char* name)
{
    sd_bus_error err = SD_BUS_ERROR_NULL;
    char* value = nullptr;
    std::string out;
    if (sd_bus_get_property_string(bus, kSystemd, path, iface, name, &err, &value) >= 0 && value)
        out = value;
    // The string is a malloc'ed copy that belongs to the caller. It is still null after a failure,
    // which free accepts.
    free(value);
    sd_bus_error_free(&err);
    return out;
}

uint64_t u64Property(sd_bus* bus, const char* path, const char* iface, const char* name)
{
    sd_bus_error err = SD_BUS_ERROR_NULL;
    uint64_t value = 0;
    // 't' is the bus type for an unsigned 64-bit number and has to match the type of value, since
    // sd-bus writes through the pointer. A failed read counts as 0.
    if (sd_bus_get_property_trivial(bus, kSystemd, path, iface, name, &err, 't', &value) < 0)
        value = 0;
    sd_bus_error_free(&err);
    return value;
}
#endif

uint64_t clockUs(clockid_t id)
{
    timespec ts {};
    clock_gettime(id, &ts);
    // 2 s and 500000 ns give 2000000 + 500 = 2000500. The cast comes before the multiplication, so
    // that it is done in 64 bits.
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

}  // namespace

// Flattens the list into one level of keys with the timer's index in front, "0.name", "1.name" and
// so on. parseTimerList spells the same names, so a key changed here has to change there too.
std::string formatTimerList(const TimerList& list)
{
    std::map<std::string, std::string> kv;
    kv["ok"] = list.ok ? "1" : "0";
    kv["error"] = list.error;
    kv["now_realtime_us"] = std::to_string(list.nowRealtimeUs);
    kv["now_monotonic_us"] = std::to_string(list.nowMonotonicUs);
    kv["count"] = std::to_string(list.timers.size());
    for (std::size_t i = 0; i < list.timers.size(); ++i) {
        const auto& t = list.timers[i];
        const std::string k = std::to_string(i) + ".";
        kv[k + "name"] = t.name;
        kv[k + "description"] = t.description;
        kv[k + "active_state"] = t.activeState;
        kv[k + "unit_file_state"] = t.unitFileState;
        kv[k + "unit"] = t.unit;
        kv[k + "next_realtime_us"] = std::to_string(t.nextElapseRealtimeUs);
        kv[k + "next_monotonic_us"] = std::to_string(t.nextElapseMonotonicUs);
        kv[k + "last_trigger_us"] = std::to_string(t.lastTriggerUs);
    }
    return formatKeyValues(kv);
}

// Reverses formatTimerList. A missing key reads as an empty string or 0, so an incomplete text
// still gives a list.
TimerList parseTimerList(const std::string& text)
{
    const auto kv = parseKeyValues(text);
    auto get = [&](const std::string& key) {
        const auto it = kv.find(key);
        return it == kv.end() ? std::string() : it->second;
    };
    TimerList list;
    list.ok = get("ok") == "1";
    list.error = get("error");
    list.nowRealtimeUs = toU64(get("now_realtime_us"));
    list.nowMonotonicUs = toU64(get("now_monotonic_us"));
    // The limit is applied in 64 bits, before the value is stored as a size.
    const std::size_t n = std::min<uint64_t>(toU64(get("count")), kMaxTimers);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string k = std::to_string(i) + ".";
        TimerFacts t;
        t.name = get(k + "name");
        t.description = get(k + "description");
        t.activeState = get(k + "active_state");
        t.unitFileState = get(k + "unit_file_state");
        t.unit = get(k + "unit");
        t.nextElapseRealtimeUs = toU64(get(k + "next_realtime_us"));
        t.nextElapseMonotonicUs = toU64(get(k + "next_monotonic_us"));
        t.lastTriggerUs = toU64(get(k + "last_trigger_us"));
        list.timers.push_back(std::move(t));
    }
    return list;
}

// Gives nullopt when the service manager cannot be asked. A live answer holds the rows of the
// reply in its order; a replay holds one entry for each requested name, in the order of names.
std::optional<std::vector<UnitState>> LinuxServices::unitStates(const std::vector<std::string>& names)
{
    RawValues& raw = units_;
    std::vector<UnitState> states;
    if (ctx_.replay) {
        if (raw.get("available").value_or("0") != "1")
            return std::nullopt;
        for (const auto& n : names) {
            UnitState u;
            u.name = n;
            // A name without recorded values reads as a unit that does not exist, with the states
            // a stopped unit would have.
            u.loadState = raw.get(n + ".load").value_or("not-found");
            u.activeState = raw.get(n + ".active").value_or("inactive");
            u.subState = raw.get(n + ".sub").value_or("dead");
            states.push_back(u);
        }
        return states;
    }
#ifdef VINTREL_HAVE_SDBUS
    std::string error;
    Bus bus = openSystemBus(error);
    if (bus) {
        sd_bus_message* call = nullptr;
        int r = sd_bus_message_new_method_call(bus.get(), &call, kSystemd, kManagerPath, kManager, "ListUnitsByNames");
        // Holds the message from here on, so it is released on every way out.
        Message callRef(call);
        // The first failure stays in r. Each later step checks it and is skipped, and control ends
        // at the "available" = 0 answer below.
        if (r >= 0)
            r = sd_bus_message_open_container(call, SD_BUS_TYPE_ARRAY, "s");
        // The method takes a single array of strings, so the names are appended between opening
        // and closing that array.
        for (const auto& n : names)
            if (r >= 0)
                r = sd_bus_message_append(call, "s", n.c_str());
        if (r >= 0)
            r = sd_bus_message_close_container(call);
        sd_bus_error err = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        if (r >= 0)
            r = sd_bus_call(bus.get(), call, kCallTimeoutUs, &err, &reply);
        Message replyRef(reply);
        sd_bus_error_free(&err);
        std::vector<std::pair<UnitState, std::string>> rows;
        // The reply is set only after a successful call, so r has to be tested before the rows are
        // read.
        if (r >= 0 && readUnitRows(reply, rows, error)) {
            raw.put("available", "1");
            for (const auto& [u, extra] : rows) {
                states.push_back(u);
                raw.put(u.name + ".load", u.loadState);
                raw.put(u.name + ".active", u.activeState);
                raw.put(u.name + ".sub", u.subState);
            }
            return states;
        }
    }
#endif
    // Reached after a failure and in builds without sd-bus. The 0 makes a replay return nullopt
    // too.
    raw.put("available", "0");
    return std::nullopt;
}

// One call lists the timer units, then five property reads for each unit fill in what the rows
// lack. Failures are recorded along with results, so a replay gives back the same error.
TimerList LinuxServices::timers()
{
    TimerList list;
    if (ctx_.replay) {
        const auto text = ctx_.files.read("/raw/timers.txt");
        if (!text) {
            list.error = "The recording holds no timers";
            return list;
        }
        return parseTimerList(*text);
    }
    // Both clocks are stored with the list, because the elapse times are given partly in the one
    // and partly in the other. A replay has to compare them with the time of the recording, not
    // with the present.
    list.nowRealtimeUs = clockUs(CLOCK_REALTIME);
    list.nowMonotonicUs = clockUs(CLOCK_MONOTONIC);
#ifdef VINTREL_HAVE_SDBUS
    Bus bus = openSystemBus(list.error);
    if (bus) {
        sd_bus_error err = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        // "asas" stands for two string arrays, each given as a count and its items: 0 states, so
        // no filter by state, and 1 name pattern.
        const int r = sd_bus_call_method(bus.get(), kSystemd, kManagerPath, kManager, "ListUnitsByPatterns", &err,
                                         &reply, "asas", 0, 1, "*.timer");
        Message replyRef(reply);
        std::vector<std::pair<UnitState, std::string>> rows;
        if (r < 0) {
            list.error = busError(err, r);
        } else if (readUnitRows(reply, rows, list.error)) {
            for (const auto& [u, extra] : rows) {
                const auto nl = extra.find('\n');
                const std::string path = extra.substr(0, nl);
                TimerFacts t;
                t.name = u.name;
                t.description = nl == std::string::npos ? std::string() : extra.substr(nl + 1);
                t.activeState = u.activeState;
                // The unit file state belongs to the general unit interface and the rest to the
                // timer interface, both under the same object path.
                t.unitFileState = stringProperty(bus.get(), path.c_str(), "org.freedesktop.systemd1.Unit", "UnitFileState");
                const char* timer = "org.freedesktop.systemd1.Timer";
                t.unit = stringProperty(bus.get(), path.c_str(), timer, "Unit");
                t.nextElapseRealtimeUs = u64Property(bus.get(), path.c_str(), timer, "NextElapseUSecRealtime");
                t.nextElapseMonotonicUs = u64Property(bus.get(), path.c_str(), timer, "NextElapseUSecMonotonic");
                t.lastTriggerUs = u64Property(bus.get(), path.c_str(), timer, "LastTriggerUSec");
                list.timers.push_back(std::move(t));
            }
            // Set once the rows are read. A property that could not be read does not change it.
            list.ok = true;
        }
        // Comes last because busError reads the message held in err.
        sd_bus_error_free(&err);
    }
#else
    list.error = "This build has no service manager support";
#endif
    if (ctx_.recorder)
        ctx_.recorder->raw("timers.txt", formatTimerList(list));
    return list;
}

}  // namespace platform::linuxhost
