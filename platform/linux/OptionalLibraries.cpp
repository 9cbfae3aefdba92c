/*
 * Finds and loads the program's own APT module, and judges whether a print or sound server could
 * answer before its library is used. The module is looked up in fixed folders relative to the
 * executable, checked against this build and kept for the life of the process; the package
 * functions go through that one cached table. The server checks look at environment variables,
 * configuration files, sockets and, for printing, a local port. They report that a server may be
 * there, not that it works.
 */
#include "platform/linux/OptionalLibraries.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/linux/DynamicLibrary.h"
#include "platform/linux/LinuxUpdates.h"

namespace platform::linuxhost {

namespace {

// Follows links, so a link to a regular file counts; a missing path or a folder does not.
bool isFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder of the running executable with links resolved, so that a link
// to the program elsewhere still finds its own module; never the current
// folder or the environment.
std::optional<std::string> executableFolder()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminator and cuts a long path without an error, so a completely filled
    // buffer is treated as a failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer)
        return std::nullopt;
    std::string path(buffer, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    if (path[0] != '/' || slash == std::string::npos)
        return std::nullopt;
    // "/usr/bin/app" gives "/usr/bin", and "/app" gives "/" instead of an empty string.
    return path.substr(0, slash == 0 ? 1 : slash);
}

// Without a table, error tells why the module cannot be used.
struct LoadedModule {
    const AptModuleTable* table = nullptr;
    std::string error;
};

LoadedModule findAptModule()
{
    LoadedModule m;
#ifdef VINTREL_HAVE_APT
    std::string why;
    // The reason comes back as the end of a sentence, such as "... is not installed", and is
    // completed below.
    const std::string file = privateModulePath(kAptModuleFile, why);
    if (file.empty()) {
        m.error = "The package manager module " + why;
        return m;
    }
    // The first one present counts; one that does not load is not silently
    // replaced by another build's.
    m.table = loadAptModule(file, m.error);
#else
    m.error = "This build has no APT support";
#endif
    return m;
}

// The static is initialised once, even with several threads calling. A failure is kept too, so a
// module installed later is noticed after a restart.
const LoadedModule& loadedAptModule()
{
    static const LoadedModule m = findAptModule();
    return m;
}

}  // namespace

// Returns the module's table if it matches this build, otherwise null with the reason in error.
const AptModuleTable* loadAptModule(const std::string& file, std::string& error)
{
    const auto* table = openModuleTable<AptModuleTable>(file, kAptModuleEntry, "The package manager module", error);
    if (!table)
        return nullptr;
    // The version is compared before the other fields are used, and the build text is checked for
    // null before strcmp reads it. Both functions must be present because callers use them without
    // a further test.
    if (table->version != kAptModuleVersion || !table->build ||
        std::strcmp(table->build, VINTREL_APT_MODULE_BUILD) != 0 || !table->available || !table->pending) {
        error = "The package manager module " + file + " belongs to another build of the program";
        return nullptr;
    }
    return table;
}

// Lists the candidate folders in search order, the configured install location first and the build
// tree layouts after it.
std::vector<std::string> privateModuleFolders(const std::string& executableFolder)
{
    // The root folder becomes an empty prefix, so the paths below do not start with two slashes.
    const std::string base = executableFolder == "/" ? "" : executableFolder;
    return {base + "/" + VINTREL_MODULE_DIR_FROM_BIN,
            // build/vintrel, build/tests/ and build/bench/, build/tests/stress/
            base + "/lib/vintrel", base + "/../lib/vintrel", base + "/../../lib/vintrel"};
}

// Returns the first candidate that is a regular file, without trying to load it. An empty string
// means failure, and error then holds a phrase meant to follow the module's name.
std::string privateModulePath(const std::string& file, std::string& error)
{
    const auto folder = executableFolder();
    if (!folder) {
        error = "cannot be found: the program's own path is unknown";
        return {};
    }
    for (const auto& dir : privateModuleFolders(*folder))
        if (isFile(dir + "/" + file))
            return dir + "/" + file;
    error = file + " is not installed";
    return {};
}

// Writes error when there is no table and leaves it alone otherwise.
const AptModuleTable* aptModule(std::string& error)
{
    const LoadedModule& m = loadedAptModule();
    if (!m.table)
        error = m.error;
    return m.table;
}

bool aptAvailable(std::string& error)
{
    const AptModuleTable* apt = aptModule(error);
    // The module's own check runs once the table is there, and may give its own reason in error.
    return apt && apt->available(error);
}

PendingPackages aptPendingPackages()
{
    PendingPackages result;
    // The load error goes straight into the result, so a caller sees why the list is empty.
    if (const AptModuleTable* apt = aptModule(result.error))
        return apt->pending();
    return result;
}

// Treats a variable that is set but empty as unset. The value is copied because the storage behind
// getenv can change later.
EnvLookup environmentLookup()
{
    return [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        if (!v || !*v)
            return std::nullopt;
        return std::string(v);
    };
}

// Tests by connecting and closing again, without sending data. A refusal, a timeout or a missing
// address family all count as not listening.
bool loopbackPortListening(int port)
{
    // The range must hold before the port is narrowed to 16 bits, where 65536 would turn into 0.
    if (port <= 0 || port > 65535)
        return false;
    const auto tryConnect = [port](int family) {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        // A loopback connect is answered at once; the bound is for a firewall
        // that drops instead of refusing.
        timeval bound {0, 200000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
        int rc = -1;
        if (family == AF_INET) {
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        } else {
            sockaddr_in6 a {};
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(static_cast<uint16_t>(port));
            a.sin6_addr = in6addr_loopback;
            rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        ::close(fd);
        return rc == 0;
    };
    // IPv6 is tried if IPv4 fails, which finds a server bound to ::1 alone. With both dropped, the
    // wait is about 0.4 seconds.
    return tryConnect(AF_INET) || tryConnect(AF_INET6);
}

// Goes from cheap checks to the port probe and stops at the first sign of a server. The lookups
// are passed in, so the order can be exercised without a real system.
bool printServerMayAnswer(FileReader& files, const EnvLookup& env, const std::function<bool(int)>& listening)
{
    if (env("CUPS_SERVER"))
        return true;
    if (const auto home = env("HOME"); home && files.exists(*home + "/.cups/client.conf"))
        return true;
    if (files.exists(env("CUPS_SERVERROOT").value_or("/etc/cups") + "/client.conf"))
        return true;
    for (const char* socket :
         {"/run/cups/cups.sock", "/var/run/cups/cups.sock", "/run/avahi-daemon/socket", "/var/run/avahi-daemon/socket"})
        if (files.exists(socket))
            return true;
    // The standard IPP port stays in force unless IPP_PORT is wholly a number in range; "8631x" is
    // ignored.
    int port = 631;
    if (const auto p = env("IPP_PORT")) {
        char* end = nullptr;
        const long v = std::strtol(p->c_str(), &end, 10);
        if (end && !*end && v > 0 && v <= 65535)
            port = static_cast<int>(v);
    }
    return listening(port);
}

namespace {

// A client.conf line "default-server = ..." that is not commented out.
bool namesDefaultServer(const std::string& text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::size_t i = text.find_first_not_of(" \t", pos);
        // The name has 14 characters. The search stops at a line break, so a blank line gives i ==
        // end, and a line starting with "#" or ";" fails the comparison.
        if (i != std::string::npos && i < end && text.compare(i, 14, "default-server") == 0) {
            const std::size_t j = text.find_first_not_of(" \t", i + 14);
            // Requiring "=" next rules out longer names with the same start. An empty value does
            // not count: the last search then stops at the line break or gives npos, neither of
            // which is below end.
            if (j != std::string::npos && j < end && text[j] == '=' &&
                text.find_first_not_of(" \t\r", j + 1) < end)
                return true;
        }
        pos = end + 1;
    }
    return false;
}

}  // namespace

// Checks an explicit server first, then the configuration files, then the sockets a local server
// would create. One hit is enough.
bool soundServerMayAnswer(FileReader& files, const EnvLookup& env)
{
    if (env("PULSE_SERVER"))
        return true;
    const auto home = env("HOME");
    // Stays empty when neither variable is set; the per-user places are then skipped.
    std::string config;
    if (const auto base = env("XDG_CONFIG_HOME"))
        config = *base + "/pulse";
    else if (home)
        config = *home + "/.config/pulse";
    // Order does not matter here, since any file that names a server gives the same answer.
    std::vector<std::string> confs;
    if (const auto c = env("PULSE_CLIENTCONFIG"))
        confs.push_back(*c);
    if (!config.empty())
        confs.push_back(config + "/client.conf");
    confs.push_back("/etc/pulse/client.conf");
    if (const auto entries = files.list("/etc/pulse/client.conf.d"))
        for (const auto& e : *entries)
            if (e.name.size() > 5 && e.name.compare(e.name.size() - 5, 5, ".conf") == 0)
                confs.push_back("/etc/pulse/client.conf.d/" + e.name);
    // At most 64 KiB of each file is looked at; an unreadable file is passed over.
    for (const auto& c : confs)
        if (const auto text = files.read(c, 1 << 16); text && namesDefaultServer(*text))
            return true;

    std::vector<std::string> sockets;
    if (const auto p = env("PULSE_RUNTIME_PATH"))
        sockets.push_back(*p + "/native");
    if (const auto x = env("XDG_RUNTIME_DIR"))
        sockets.push_back(*x + "/pulse/native");
    sockets.push_back("/run/pulse/native");
    sockets.push_back("/var/run/pulse/native");
    // Without a runtime folder the library uses the older one beside the
    // configuration, named for the machine.
    if (const auto entries = config.empty() ? std::nullopt : files.list(config))
        for (const auto& e : *entries)
            if (e.name.size() > 8 && e.name.compare(e.name.size() - 8, 8, "-runtime") == 0)
                sockets.push_back(config + "/" + e.name + "/native");
    // Tests that the path exists and does not connect, so a socket left behind by a stopped server
    // also counts.
    for (const auto& s : sockets)
        if (files.exists(s))
            return true;
    return false;
}

}  // namespace platform::linuxhost
