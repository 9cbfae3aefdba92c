// Pending upgrades from libapt-pkg: the one source of vintrel-apt.so, the
// module the program opens when the updates area first asks (see
// OptionalLibraries.h). Only the function table leaves the module.

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "platform/linux/OptionalLibraries.h"

#include <apt-pkg/cachefile.h>
#include <apt-pkg/configuration.h>
#include <apt-pkg/depcache.h>
#include <apt-pkg/error.h>
#include <apt-pkg/init.h>
#include <apt-pkg/pkgcache.h>
#include <apt-pkg/pkgrecords.h>
#include <apt-pkg/pkgsystem.h>
#include <apt-pkg/strutl.h>

namespace platform::linuxhost {

namespace {

std::mutex& aptMutex()
{
    static std::mutex m;
    return m;
}

// The library's pending messages as one text; also empties its error stack,
// so that nothing is printed at exit.
std::string takeAptErrors(const std::string& fallback)
{
    std::string text;
    std::string message;
    while (_error->PopMessage(message))
        if (!message.empty())
            text += (text.empty() ? "" : "; ") + message;
    return text.empty() ? fallback : text;
}

// The architectures dpkg knows, from its own database file: what
// "dpkg --print-foreign-architectures" prints, plus the native one. Left to
// itself the library runs dpkg for this, three times per cache open, and a
// fork from this many-threaded process is not safe under every allocator (a
// sanitizer's child hung on a lock another thread held).
void setDpkgArchitectures()
{
    if (!_config->FindVector("APT::Architectures").empty())
        return;  // the administrator's own list
    const std::string native = _config->Find("APT::Architecture");
    if (native.empty())
        return;
    std::string status = _config->FindFile("Dir::State::status");
    const auto slash = status.rfind('/');
    std::vector<std::string> archs {native};
    if (slash != std::string::npos) {
        std::ifstream in(status.substr(0, slash + 1) + "arch");
        for (std::string line; std::getline(in, line);) {
            const auto end = line.find_last_not_of(" \t\r");
            line.erase(end == std::string::npos ? 0 : end + 1);
            if (!line.empty() && line.find_first_of(" \t") == std::string::npos &&
                std::find(archs.begin(), archs.end(), line) == archs.end())
                archs.push_back(line);
        }
    }
    _config->Clear("APT::Architectures");
    for (const auto& a : archs)
        _config->Set("APT::Architectures::", a);
}

bool initApt(std::string& error)
{
    if (!pkgInitConfig(*_config) || !pkgInitSystem(*_config, _system)) {
        error = takeAptErrors("The package manager could not be initialised");
        return false;
    }
    setDpkgArchitectures();
    takeAptErrors("");
    return true;
}

std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// Serialised: the library keeps its configuration in globals.
bool available(std::string& error)
{
    std::lock_guard lock(aptMutex());
    return initApt(error);
}

PendingPackages pending()
{
    PendingPackages result;
    std::lock_guard lock(aptMutex());
    if (!initApt(result.error))
        return result;
    pkgCacheFile cache;
    // Read-only and without the lock: an ordinary user can ask, and a running
    // apt-get is not disturbed.
    if (!cache.Open(nullptr, false)) {
        result.error = takeAptErrors("The package cache could not be opened");
        return result;
    }
    pkgDepCache* deps = cache.GetDepCache();
    pkgCache* pkgs = cache.GetPkgCache();
    if (!deps || !pkgs) {
        result.error = takeAptErrors("The package cache could not be opened");
        return result;
    }
    pkgRecords records(cache);
    const std::string archives = _config->FindDir("Dir::Cache::archives");
    for (pkgCache::PkgIterator p = pkgs->PkgBegin(); !p.end(); ++p) {
        // Upgradable() also holds for packages that are not installed.
        if (p->CurrentVer == 0 || !(*deps)[p].Upgradable())
            continue;
        pkgCache::VerIterator cand = (*deps)[p].CandidateVerIter(*deps);
        pkgCache::VerIterator cur = p.CurrentVer();
        if (cand.end() || cur.end() || cand == cur)
            continue;
        PendingPackage pkg;
        pkg.name = p.Name();
        pkg.architecture = text(cand.Arch());
        pkg.currentVersion = text(cur.VerStr());
        pkg.candidateVersion = text(cand.VerStr());
        pkg.downloadSize = cand->Size;
        pkg.held = p->SelectedState == pkgCache::State::Hold;
        for (pkgCache::VerFileIterator vf = cand.FileList(); !vf.end(); ++vf) {
            pkgCache::PkgFileIterator f = vf.File();
            if (f.end() || f.Flagged(pkgCache::Flag::NotSource))
                continue;
            pkg.origins.push_back({text(f.Origin()), text(f.Label()), text(f.Archive()), text(f.Codename()),
                                   text(f.Site())});
        }
        const pkgCache::DescIterator desc = cand.TranslatedDescription();
        if (!desc.end())
            pkg.summary = records.Lookup(desc.FileList()).ShortDesc();
        // The archive apt-get would download, named as apt names it.
        const std::string file = archives + pkg.name + "_" + QuoteString(pkg.candidateVersion, "_:") + "_" +
                                 QuoteString(pkg.architecture, "_:.") + ".deb";
        struct stat st {};
        pkg.downloaded = ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                         static_cast<uint64_t>(st.st_size) == pkg.downloadSize;
        result.packages.push_back(std::move(pkg));
    }
    takeAptErrors("");
    result.ok = true;
    return result;
}

}  // namespace

}  // namespace platform::linuxhost

extern "C" __attribute__((visibility("default"))) const platform::linuxhost::AptModuleTable* vintrel_apt_module()
{
    using namespace platform::linuxhost;
    static const AptModuleTable table {kAptModuleVersion, VINTREL_APT_MODULE_BUILD, &available, &pending};
    return &table;
}
