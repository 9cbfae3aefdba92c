/*
 * Asks the CUPS print server for its destinations through a library loaded at run time, so the
 * program also works where that library is absent. A live call gets the function table from
 * cups(), opens a short-lived PrintServer connection, copies what the library returns into
 * PrinterDestination values and stores them in raw_. A replay rebuilds the same values from raw_
 * and contacts no server. putDestination and getDestination are the two halves of that stored form
 * and must agree on the key names.
 */
#include "platform/linux/LinuxPrinters.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#include "platform/linux/DynamicLibrary.h"
#include "platform/linux/OptionalLibraries.h"
#include "platform/linux/RootFs.h"

#ifdef VINTREL_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace platform::linuxhost {

namespace {

#ifdef VINTREL_HAVE_CUPS
// Every libcups function the area calls; the header gives their types.
#define VINTREL_CUPS_FUNCTIONS(X) \
    X(cupsSetServer)              \
    X(cupsServer)                 \
    X(cupsEncryption)             \
    X(ippPort)                    \
    X(httpConnect2)               \
    X(httpSetTimeout)             \
    X(httpClose)                  \
    X(cupsGetDests2)              \
    X(cupsGetNamedDest)           \
    X(cupsFreeDests)              \
    X(cupsLastError)              \
    X(cupsLastErrorString)

VINTREL_LIBRARY_TABLE(CupsApi, VINTREL_CUPS_FUNCTIONS)

// The system's library, opened on first use; nothing when it or one of its
// functions is missing.
const CupsApi* cups()
{
    // The static keeps a failure as well as a success, so a library installed while the program
    // runs is not noticed until the next start.
    static const std::optional<CupsApi> api = resolveCupsApi("libcups.so.2");
    return api ? &*api : nullptr;
}

constexpr const char* kNoCups = "the printing system's library (libcups.so.2) is not installed";
constexpr const char* kNoPrintServer = "no print server is running";

// The library's own connection waits 30 s for a server that does not take
// it and as long as the server keeps quiet after; a configured server out of
// reach held the refresh, and with it the window's start or a report, for
// minutes. This one gives up on either within a few seconds.
constexpr int kConnectMs = 2000;
constexpr double kAnswerSeconds = 2.0;

// A connection to the server the library would ask (CUPS_SERVER,
// client.conf, the local socket), or none with the reason.
class PrintServer {
public:
    explicit PrintServer(const CupsApi& api) : api_(api)
    {
        // Back to the default server, so that a changed CUPS_SERVER or
        // client.conf counts from the next refresh on.
        api_.cupsSetServer(nullptr);
        // Read after the reset above, so it gives the server the current settings lead to.
        const char* server = api_.cupsServer();
        // Cleared so that an error left by some earlier call is not reported as the reason for
        // this failure.
        errno = 0;
        http_ = server ? api_.httpConnect2(server, api_.ippPort(), nullptr, AF_UNSPEC, api_.cupsEncryption(), 1,
                                           kConnectMs, nullptr)
                       : nullptr;
        if (http_) {
            api_.httpSetTimeout(http_, kAnswerSeconds, nullptr, nullptr);
        } else {
            // Saved before the message is put together, since building strings can change errno.
            const int e = errno;
            error_ = std::string("cannot reach the print server ") + (server ? server : "") +
                     (e != 0 ? ": " + std::generic_category().message(e) : std::string());
        }
    }
    ~PrintServer()
    {
        if (http_)
            api_.httpClose(http_);
    }
    // A copy would close the same connection a second time.
    PrintServer(const PrintServer&) = delete;
    PrintServer& operator=(const PrintServer&) = delete;
    http_t* http() const { return http_; }
    const std::string& error() const { return error_; }

private:
    // Held by reference, so the table must outlive this object; the one cups() hands out lives as
    // long as the process.
    const CupsApi& api_;
    http_t* http_ = nullptr;
    std::string error_;
};

// Copies every text into strings of its own, so the result stays valid after the caller frees the
// library's destination. Null texts become empty and options without a name are dropped.
PrinterDestination fromCups(const cups_dest_t& d)
{
    PrinterDestination p;
    p.name = d.name ? d.name : "";
    p.instance = d.instance ? d.instance : "";
    p.isDefault = d.is_default != 0;
    for (int i = 0; i < d.num_options; ++i)
        if (d.options[i].name)
            p.options[d.options[i].name] = d.options[i].value ? d.options[i].value : "";
    return p;
}
#endif

// The option names are also stored as one list, because getDestination has to know which keys to
// ask for. Key "0" with copies=2 and sides=one-sided writes "0.option.copies", "0.option.sides"
// and "0.options" as "copies,sides". An option name must not hold a comma.
void putDestination(RawValues& raw, const std::string& key, const PrinterDestination& p)
{
    raw.put(key + ".name", p.name);
    raw.put(key + ".instance", p.instance);
    raw.put(key + ".default", p.isDefault ? "1" : "0");
    std::string names;
    for (const auto& [k, v] : p.options) {
        raw.put(key + ".option." + k, v);
        names += (names.empty() ? "" : ",") + k;
    }
    raw.put(key + ".options", names);
}

PrinterDestination getDestination(RawValues& raw, const std::string& key)
{
    PrinterDestination p;
    p.name = raw.get(key + ".name").value_or("");
    p.instance = raw.get(key + ".instance").value_or("");
    p.isDefault = raw.get(key + ".default").value_or("0") == "1";
    std::string names = raw.get(key + ".options").value_or("");
    std::size_t start = 0;
    // For "copies,sides" the first comma is at 6, giving "copies" and a new start of 7; the second
    // search finds none, so the end at 12 is used, giving "sides", and a start of 13 ends the
    // loop.
    while (start < names.size()) {
        auto comma = names.find(',', start);
        if (comma == std::string::npos)
            comma = names.size();
        const std::string k = names.substr(start, comma - start);
        if (!k.empty())
            p.options[k] = raw.get(key + ".option." + k).value_or("");
        start = comma + 1;
    }
    return p;
}

// Gives "dest.office" or, with an instance, "dest.office/draft". The prefix keeps these keys apart
// from the numbered ones printers() writes, such as "0.name".
std::string destinationKey(const std::string& name, const std::string& instance)
{
    return "dest." + name + (instance.empty() ? "" : "/" + instance);
}

}  // namespace

#ifdef VINTREL_HAVE_CUPS
bool cupsLibraryLoaded() { return cups() != nullptr; }
// Resolves the named file on its own, without touching the table that cups() keeps.
bool cupsLibraryComplete(const std::string& file) { return resolveCupsApi(file).has_value(); }
#else
bool cupsLibraryLoaded() { return false; }
bool cupsLibraryComplete(const std::string&) { return false; }
#endif

PrinterList LinuxPrinters::printers()
{
    PrinterList list;
    if (ctx_.replay) {
        list.ok = raw_.get("ok").value_or("0") == "1";
        list.error = raw_.get("error").value_or("");
        const int count = std::atoi(raw_.get("count").value_or("0").c_str());
        // The upper limit keeps a damaged count from filling the list without end.
        for (int i = 0; i < count && i < 100000; ++i)
            list.destinations.push_back(getDestination(raw_, std::to_string(i)));
        return list;
    }
#ifdef VINTREL_HAVE_CUPS
    // The machine's own files, not the recording's: only whether to ask.
    static RootFs system("/");
    // Tested before cups(), so where no server is to be expected this call neither loads the
    // library nor waits for a connection.
    if (!printServerMayAnswer(system, environmentLookup(), loopbackPortListening)) {
        list.error = kNoPrintServer;
    } else if (const CupsApi* api = cups()) {
        const PrintServer server(*api);
        if (!server.http()) {
            list.error = server.error();
        } else {
            cups_dest_t* dests = nullptr;
            const int n = api->cupsGetDests2(server.http(), &dests);
            // Fetched right after the request, because the library keeps just the last status and
            // a further call may replace it.
            const ipp_status_t status = api->cupsLastError();
            // No destinations with no error is an empty list; a server that
            // fails or keeps quiet gives its error.
            list.ok = n > 0 || status <= IPP_STATUS_OK_EVENTS_COMPLETE;
            if (!list.ok) {
                const char* message = api->cupsLastErrorString();
                list.error = message ? message : "";
            }
            for (int i = 0; i < n; ++i)
                list.destinations.push_back(fromCups(dests[i]));
            // The entries were copied by fromCups, so the library's array can go; the connection
            // closes after it, when server leaves its scope.
            api->cupsFreeDests(n, dests);
        }
    } else {
        list.error = kNoCups;
    }
#else
    list.error = "built without the printing system's library";
#endif
    // Reached by the failing branches too, so a replay shows the same error text as the live run.
    raw_.put("ok", list.ok ? "1" : "0");
    raw_.put("error", list.error);
    raw_.put("count", std::to_string(list.destinations.size()));
    for (std::size_t i = 0; i < list.destinations.size(); ++i)
        putDestination(raw_, std::to_string(i), list.destinations[i]);
    return list;
}

std::optional<PrinterDestination> LinuxPrinters::printer(const std::string& name, const std::string& instance)
{
    const std::string key = destinationKey(name, instance);
    if (ctx_.replay) {
        if (raw_.get(key + ".present").value_or("0") != "1")
            return std::nullopt;
        return getDestination(raw_, key);
    }
    std::optional<PrinterDestination> result;
#ifdef VINTREL_HAVE_CUPS
    // The connection is declared inside the if statement and so lasts until the destination has
    // been copied and freed. A missing library, an unreachable server and an unknown printer all
    // end in an empty result.
    if (const CupsApi* api = cups())
        if (const PrintServer server(*api); server.http())
            if (cups_dest_t* d =
                    api->cupsGetNamedDest(server.http(), name.c_str(), instance.empty() ? nullptr : instance.c_str())) {
                result = fromCups(*d);
                api->cupsFreeDests(1, d);
            }
#endif
    // Stored for a failed lookup as well; a replay takes anything but "1", a missing key included,
    // as not found.
    raw_.put(key + ".present", result ? "1" : "0");
    if (result)
        putDestination(raw_, key, *result);
    return result;
}

std::string LinuxPrinters::defaultDestination()
{
    if (ctx_.replay)
        return raw_.get("default").value_or("");
    std::string name;
#ifdef VINTREL_HAVE_CUPS
    // A null name asks the library for the user's default destination. The result is "office", or
    // "office/draft" when the default is an instance, and stays empty when there is no default or
    // no server to ask.
    if (const CupsApi* api = cups())
        if (const PrintServer server(*api); server.http())
            if (cups_dest_t* d = api->cupsGetNamedDest(server.http(), nullptr, nullptr)) {
                name = d->name ? d->name : "";
                if (d->instance && *d->instance)
                    name += "/" + std::string(d->instance);
                api->cupsFreeDests(1, d);
            }
#endif
    raw_.put("default", name);
    return name;
}

}  // namespace platform::linuxhost
