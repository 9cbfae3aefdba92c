#pragma once
// Libraries that serve one area each are opened when that area first asks,
// not linked: libcups (printers), libpulse (the sound server) and the APT
// module (vintrel-apt.so, which links libapt-pkg for pending updates).
// Linked, they and what they pull in cost every start about 10 ms of dynamic
// linking and 5 MB of memory, also for a report or a page that never reaches
// their area. Each is opened once per run; a failure is remembered, and the
// area then reports itself unavailable as a build without the library does.

#include <functional>
#include <optional>
#include <string>

#include "platform/Files.h"
#include "platform/UpdatesSource.h"
#include "platform/linux/DynamicLibrary.h"

namespace platform::linuxhost {

// Whether the system's libcups.so.2 / libpulse.so.0 was opened with every
// function its area calls; opened on the first call.
bool cupsLibraryLoaded();
bool pulseLibraryLoaded();

// Whether a server could answer the library at all, judged the way the
// library finds one, so that a machine without the service (a server, a
// container) does not open the library and what it pulls in (about 3 MB and
// 3 ms for libcups, 1.5 MB and 2 ms for libpulse) just to hear that nothing
// is there. `env` is the process environment; `listening` tells whether a TCP
// port on this machine's loopback accepts.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
EnvLookup environmentLookup();
bool loopbackPortListening(int port);
// libcups: CUPS_SERVER, a client.conf (the user's or the server root's),
// cupsd's local socket, the DNS-SD daemon's socket (network printers), or
// something on localhost's IPP port.
bool printServerMayAnswer(FileReader& files, const EnvLookup& env, const std::function<bool(int)>& listening);
// libpulse (PulseAudio, PipeWire's PulseAudio service): PULSE_SERVER, a
// default-server in a client.conf, or a native socket in the runtime folders
// it looks in. A server announced only on the X display is not asked: that
// display may belong to another machine.
bool soundServerMayAnswer(FileReader& files, const EnvLookup& env);

// Whether `file` opens and has every function the area calls. Not kept: the
// areas use the loaded ones above.
bool cupsLibraryComplete(const std::string& file);
bool pulseLibraryComplete(const std::string& file);

// The table vintrel-apt.so hands the program. Both sides are built together;
// `build` tells a module of another build (an older install beside a newer
// program) from this one's.
struct AptModuleTable {
    int version;
    const char* build;
    bool (*available)(std::string& error);
    PendingPackages (*pending)();
};
constexpr int kAptModuleVersion = 1;
constexpr const char* kAptModuleEntry = "vintrel_apt_module";
constexpr const char* kAptModuleFile = "vintrel-apt.so";

// The module in `file`, checked; nothing, with the reason, when it is missing,
// is no module or belongs to another build.
const AptModuleTable* loadAptModule(const std::string& file, std::string& error);

// The folders the program's modules (vintrel-apt.so, vintrel-update.so) are
// looked for in, first to last: the installed layout seen from the folder of
// the running executable, then the build tree's lib/vintrel from the
// program, tests and benchmarks.
std::vector<std::string> privateModuleFolders(const std::string& executableFolder);

// The module beside the running executable (/proc/self/exe), opened on the
// first call; nothing, with the reason, when none is usable.
const AptModuleTable* aptModule(std::string& error);

// The table that the program's module in `file` hands out from its function
// `entry`, the module staying open; nothing, with the reason, when it does not
// open or has no such function. `what` ("The package manager module") begins
// the reasons. The caller checks the table's version and build.
template <typename Table>
const Table* openModuleTable(const std::string& file, const char* entry, const std::string& what,
                             std::string& error)
{
    const DynamicLibrary lib(file);
    if (!lib) {
        error = what + " could not be loaded: " + lib.error();
        return nullptr;
    }
    const auto function = lib.get<const Table* (*)()>(entry);
    const Table* table = function ? function() : nullptr;
    if (!table)
        error = what + " " + file + " is not a module of this program";
    return table;
}

// The path of the program's private module `file` in the first of
// privateModuleFolders() of the running executable that holds it; empty with
// the reason when none does.
std::string privateModulePath(const std::string& file, std::string& error);

}  // namespace platform::linuxhost
