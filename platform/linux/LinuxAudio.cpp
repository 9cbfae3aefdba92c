/*
 * Asks a running PulseAudio server for its name, version, playback sinks and real capture sources,
 * and reads the kernel's sound files under /proc/asound. A live question first checks whether a
 * server may answer, then takes the function table, then runs a private main loop on the calling
 * thread, where callbacks fill one shared query object. The outcome, failures included, is written
 * to the raw values. In replay the same keys are read back, and neither the library nor a server
 * is touched.
 */
#include "platform/linux/LinuxAudio.h"

#include <chrono>
#include <cstdlib>
#include <optional>

#include "platform/linux/DynamicLibrary.h"
#include "platform/linux/OptionalLibraries.h"
#include "platform/linux/RootFs.h"

#ifdef VINTREL_HAVE_PULSE
#include <pulse/pulseaudio.h>
#endif

namespace platform::linuxhost {

namespace {

constexpr std::size_t kProcLimit = 1u << 20;
// A server that does not answer within this is treated as not running.
constexpr auto kServerTimeout = std::chrono::milliseconds(3000);

// Accepts names relative to /proc/asound, inner slashes included: "card0/id" passes. An empty
// name, a leading slash or ".." anywhere is refused, so even "a..b" fails.
bool safeName(const std::string& name)
{
    return !name.empty() && name.find("..") == std::string::npos && name[0] != '/';
}

#ifdef VINTREL_HAVE_PULSE
// Every libpulse function the area calls; the header gives their types.
#define VINTREL_PULSE_FUNCTIONS(X)   \
    X(pa_mainloop_new)               \
    X(pa_mainloop_get_api)           \
    X(pa_mainloop_prepare)           \
    X(pa_mainloop_poll)              \
    X(pa_mainloop_dispatch)          \
    X(pa_mainloop_free)              \
    X(pa_context_new)                \
    X(pa_context_connect)            \
    X(pa_context_get_state)          \
    X(pa_context_errno)              \
    X(pa_context_disconnect)         \
    X(pa_context_unref)              \
    X(pa_context_get_server_info)    \
    X(pa_context_get_sink_info_list) \
    X(pa_context_get_source_info_list) \
    X(pa_operation_unref)            \
    X(pa_proplist_gets)              \
    X(pa_strerror)

// Each function in the list is required: adding one makes a libpulse that lacks it count as
// unusable as a whole.
VINTREL_LIBRARY_TABLE(PulseApi, VINTREL_PULSE_FUNCTIONS)

// The system's library, opened on first use; nothing when it or one of its
// functions is missing.
const PulseApi* pulse()
{
    // Resolved once per run, and a failure is remembered too: a library installed later is not
    // noticed until the next start.
    static const std::optional<PulseApi> api = resolvePulseApi("libpulse.so.0");
    return api ? &*api : nullptr;
}

// Shared by the asking function and its callbacks through their user pointer. It lives on the
// asker's stack, so no callback may run after that function returns.
struct Query {
    const PulseApi* pa = nullptr;  // for the callbacks, which are plain C functions
    SoundServerState state;
    // Requests started whose closing callback has not come yet.
    int pending = 0;
    bool failed = false;
};

// Copies the server's strings, which are valid only during the callback; null becomes empty. The
// card number is taken only when nothing follows the digits and it is not negative: "1" gives 1,
// while "1x" and "-1" leave the field's default.
SoundEndpoint endpoint(const PulseApi& pa, const char* name, const char* description, const char* driver,
                       pa_proplist* props)
{
    SoundEndpoint e;
    e.name = name ? name : "";
    e.description = description ? description : "";
    e.driver = driver ? driver : "";
    if (props)
        if (const char* card = pa.pa_proplist_gets(props, "alsa.card")) {
            char* end = nullptr;
            const long n = std::strtol(card, &end, 10);
            if (end && *end == '\0' && n >= 0)
                e.alsaCard = static_cast<int>(n);
        }
    return e;
}

SoundServerState askServer(const PulseApi& pa)
{
    SoundServerState result;
    pa_mainloop* loop = pa.pa_mainloop_new();
    if (!loop) {
        result.error = "out of memory";
        return result;
    }
    pa_context* ctx = pa.pa_context_new(pa.pa_mainloop_get_api(loop), "Vintrel");
    Query q;
    q.pa = &pa;
    // One deadline covers connecting and all three requests: if connecting takes 2 s, 1 s is left
    // for the answers.
    const auto deadline = std::chrono::steady_clock::now() + kServerTimeout;
    // One turn of the loop, waiting at most 50 ms (the argument is in microseconds) so that the
    // deadline is checked even when the server is silent. Callbacks run only in here, on this
    // thread, so the query needs no lock.
    const auto step = [&] {
        if (pa.pa_mainloop_prepare(loop, 50000) < 0 || pa.pa_mainloop_poll(loop) < 0 ||
            pa.pa_mainloop_dispatch(loop) < 0)
            return false;
        return std::chrono::steady_clock::now() < deadline;
    };
    // Never start a server for a hardware viewer.
    if (!ctx || pa.pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        result.error = ctx ? pa.pa_strerror(pa.pa_context_errno(ctx)) : "out of memory";
    } else {
        pa_context_state_t st;
        while ((st = pa.pa_context_get_state(ctx)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(st) && step()) {
        }
        // A state that is still good here means that waiting ended before the connection was
        // ready; otherwise the context holds the reason it failed.
        if (pa.pa_context_get_state(ctx) != PA_CONTEXT_READY) {
            result.error = PA_CONTEXT_IS_GOOD(pa.pa_context_get_state(ctx))
                               ? "the sound server did not answer"
                               : pa.pa_strerror(pa.pa_context_errno(ctx));
        } else {
            q.state.running = true;
            // Dropping our reference does not cancel the request; the context keeps it until it
            // finishes. Counting after the call is sound because no callback can run before the
            // next turn of the loop.
            const auto track = [&q, &pa](pa_operation* op) {
                if (op) {
                    ++q.pending;
                    pa.pa_operation_unref(op);
                } else {
                    q.failed = true;
                }
            };
            track(pa.pa_context_get_server_info(
                ctx,
                [](pa_context*, const pa_server_info* i, void* u) {
                    auto* q = static_cast<Query*>(u);
                    if (i) {
                        q->state.serverName = i->server_name ? i->server_name : "";
                        q->state.serverVersion = i->server_version ? i->server_version : "";
                    }
                    // Counted down even when the info is null, which is how the library reports a
                    // failed request; otherwise the wait would last until the deadline.
                    --q->pending;
                },
                &q));
            track(pa.pa_context_get_sink_info_list(
                ctx,
                [](pa_context*, const pa_sink_info* i, int eol, void* u) {
                    auto* q = static_cast<Query*>(u);
                    // The callback comes once per entry with zero, then once with a non-zero value
                    // for the end of the list or an error. That last call carries no entry.
                    if (eol != 0) {
                        --q->pending;
                        return;
                    }
                    if (i)
                        q->state.sinks.push_back(endpoint(*q->pa, i->name, i->description, i->driver, i->proplist));
                },
                &q));
            track(pa.pa_context_get_source_info_list(
                ctx,
                [](pa_context*, const pa_source_info* i, int eol, void* u) {
                    auto* q = static_cast<Query*>(u);
                    if (eol != 0) {
                        --q->pending;
                        return;
                    }
                    // Every sink also offers a monitor source that repeats its output. Only
                    // sources that monitor no sink are kept: with two sinks and one microphone,
                    // one of three remains.
                    if (i && i->monitor_of_sink == PA_INVALID_INDEX)
                        q->state.sources.push_back(
                            endpoint(*q->pa, i->name, i->description, i->driver, i->proplist));
                },
                &q));
            while (q.pending > 0 && !q.failed && step()) {
            }
            // A partial answer is dropped whole, the running flag included, so that a short list
            // is never taken for a complete one.
            if (q.pending > 0 || q.failed) {
                q.state = {};
                q.state.error = "the sound server did not answer";
            }
            result = q.state;
        }
        // Disconnecting ends outstanding requests before the query goes out of scope. The context
        // uses the loop's interface, so the loop is freed last.
        pa.pa_context_disconnect(ctx);
    }
    if (ctx)
        pa.pa_context_unref(ctx);
    pa.pa_mainloop_free(loop);
    return result;
}
#endif

// Writes "sink.count", then "sink.0.name" and so on. The reader below relies on the same keys, so
// change both together.
void putEndpoints(RawValues& raw, const std::string& kind, const std::vector<SoundEndpoint>& list)
{
    raw.put(kind + ".count", std::to_string(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string k = kind + "." + std::to_string(i) + ".";
        raw.put(k + "name", list[i].name);
        raw.put(k + "description", list[i].description);
        raw.put(k + "driver", list[i].driver);
        raw.put(k + "alsa_card", std::to_string(list[i].alsaCard));
    }
}

std::vector<SoundEndpoint> getEndpoints(RawValues& raw, const std::string& kind)
{
    std::vector<SoundEndpoint> list;
    // A missing or non-numeric count gives an empty list, and the cap below bounds the work for a
    // damaged recording.
    const int count = std::atoi(raw.get(kind + ".count").value_or("0").c_str());
    for (int i = 0; i < count && i < 10000; ++i) {
        const std::string k = kind + "." + std::to_string(i) + ".";
        SoundEndpoint e;
        e.name = raw.get(k + "name").value_or("");
        e.description = raw.get(k + "description").value_or("");
        e.driver = raw.get(k + "driver").value_or("");
        e.alsaCard = std::atoi(raw.get(k + "alsa_card").value_or("-1").c_str());
        list.push_back(e);
    }
    return list;
}

}  // namespace

#ifdef VINTREL_HAVE_PULSE
bool pulseLibraryLoaded() { return pulse() != nullptr; }
// Opens the given file anew on each call, independent of the cached table, and the library stays
// loaded afterwards.
bool pulseLibraryComplete(const std::string& file) { return resolvePulseApi(file).has_value(); }
#else
bool pulseLibraryLoaded() { return false; }
bool pulseLibraryComplete(const std::string&) { return false; }
#endif

SoundServerState LinuxAudio::soundServer()
{
    SoundServerState s;
    if (ctx_.replay) {
        s.running = raw_.get("running").value_or("0") == "1";
        // Without a recorded error, a server not marked as running gets "not recorded", which
        // tells a gap in the recording from a recorded failure.
        s.error = raw_.get("error").value_or(s.running ? "" : "not recorded");
        s.serverName = raw_.get("server_name").value_or("");
        s.serverVersion = raw_.get("server_version").value_or("");
        s.sinks = getEndpoints(raw_, "sink");
        s.sources = getEndpoints(raw_, "source");
        return s;
    }
#ifdef VINTREL_HAVE_PULSE
    // The machine's own files, not the recording's: only whether to ask.
    static RootFs system("/");
    // Checked before the table is requested, so that libpulse is not loaded when there is no
    // server to ask.
    if (!soundServerMayAnswer(system, environmentLookup()))
        s.error = "no sound server is running";
    else if (const PulseApi* pa = pulse())
        s = askServer(*pa);
    else
        s.error = "the sound server's library (libpulse.so.0) is not installed";
#else
    s.error = "built without the sound server's library";
#endif
    // Reached from every live branch, so a replay also repeats the reason for a failure.
    raw_.put("running", s.running ? "1" : "0");
    raw_.put("error", s.error);
    raw_.put("server_name", s.serverName);
    raw_.put("server_version", s.serverVersion);
    putEndpoints(raw_, "sink", s.sinks);
    putEndpoints(raw_, "source", s.sources);
    return s;
}

std::optional<std::string> LinuxAudio::soundCardFile(const std::string& name)
{
    if (!safeName(name))
        return std::nullopt;
    return ctx_.files.read("/proc/asound/" + name, kProcLimit);
}

std::vector<std::string> LinuxAudio::soundCardFiles(const std::string& folder)
{
    // An empty folder means /proc/asound itself and so skips the name check, which would refuse
    // it. A refused or unreadable folder gives an empty list, just as an empty one does.
    std::vector<std::string> names;
    if (!folder.empty() && !safeName(folder))
        return names;
    if (const auto entries = ctx_.files.list(folder.empty() ? "/proc/asound" : "/proc/asound/" + folder))
        for (const auto& e : *entries)
            names.push_back(e.name);
    return names;
}

}  // namespace platform::linuxhost
