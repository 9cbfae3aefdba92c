#include "platform/linux/OptionalLibraries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "platform/linux/DynamicLibrary.h"
#include "platform/linux/LinuxUpdates.h"

namespace platform::linuxhost {

namespace {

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
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer)
        return std::nullopt;
    std::string path(buffer, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    if (path[0] != '/' || slash == std::string::npos)
        return std::nullopt;
    return path.substr(0, slash == 0 ? 1 : slash);
}

struct LoadedModule {
    const AptModuleTable* table = nullptr;
    std::string error;
};

LoadedModule findAptModule()
{
    LoadedModule m;
#ifdef VINTREL_HAVE_APT
    std::string why;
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

const LoadedModule& loadedAptModule()
{
    static const LoadedModule m = findAptModule();
    return m;
}

}  // namespace

const AptModuleTable* loadAptModule(const std::string& file, std::string& error)
{
    const auto* table = openModuleTable<AptModuleTable>(file, kAptModuleEntry, "The package manager module", error);
    if (!table)
        return nullptr;
    if (table->version != kAptModuleVersion || !table->build ||
        std::strcmp(table->build, VINTREL_APT_MODULE_BUILD) != 0 || !table->available || !table->pending) {
        error = "The package manager module " + file + " belongs to another build of the program";
        return nullptr;
    }
    return table;
}

std::vector<std::string> privateModuleFolders(const std::string& executableFolder)
{
    const std::string base = executableFolder == "/" ? "" : executableFolder;
    return {base + "/" + VINTREL_MODULE_DIR_FROM_BIN,
            // build/vintrel, build/tests/ and build/bench/, build/tests/stress/
            base + "/lib/vintrel", base + "/../lib/vintrel", base + "/../../lib/vintrel"};
}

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
    return apt && apt->available(error);
}

PendingPackages aptPendingPackages()
{
    PendingPackages result;
    if (const AptModuleTable* apt = aptModule(result.error))
        return apt->pending();
    return result;
}

}  // namespace platform::linuxhost
