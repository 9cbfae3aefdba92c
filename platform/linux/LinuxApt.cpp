// Pending upgrades from libapt-pkg. Without the library at build time the
// package manager reports itself unavailable.

#include <sys/stat.h>

#include <mutex>

#include "platform/linux/LinuxUpdates.h"

#ifdef VINTREL_HAVE_APT
#include <apt-pkg/cachefile.h>
#include <apt-pkg/configuration.h>
#include <apt-pkg/depcache.h>
#include <apt-pkg/error.h>
#include <apt-pkg/init.h>
#include <apt-pkg/pkgcache.h>
#include <apt-pkg/pkgrecords.h>
#include <apt-pkg/pkgsystem.h>
#include <apt-pkg/strutl.h>
#endif

namespace platform::linuxhost {

namespace {

std::mutex& aptMutex()
{
    static std::mutex m;
    return m;
}

#ifdef VINTREL_HAVE_APT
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

bool initApt(std::string& error)
{
    if (!pkgInitConfig(*_config) || !pkgInitSystem(*_config, _system)) {
        error = takeAptErrors("The package manager could not be initialised");
        return false;
    }
    takeAptErrors("");
    return true;
}

std::string text(const char* s) { return s ? std::string(s) : std::string(); }
#endif

}  // namespace

bool aptAvailable(std::string& error)
{
#ifdef VINTREL_HAVE_APT
    std::lock_guard lock(aptMutex());
    return initApt(error);
#else
    error = "This build has no APT support";
    return false;
#endif
}

PendingPackages aptPendingPackages()
{
    PendingPackages result;
#ifdef VINTREL_HAVE_APT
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
#else
    result.error = "This build has no APT support";
#endif
    return result;
}

}  // namespace platform::linuxhost
