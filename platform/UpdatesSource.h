#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// One package index a version is available from.
struct PackageOrigin {
    std::string origin;    // "Debian"
    std::string label;     // "Debian-Security"
    std::string archive;   // "oldstable-security"
    std::string codename;  // "bookworm-security"
    std::string site;      // "deb.debian.org"
};

// An installed package with a newer candidate version.
struct PendingPackage {
    std::string name;
    std::string architecture;
    std::string currentVersion;
    std::string candidateVersion;
    std::string summary;           // the candidate's one-line description
    uint64_t downloadSize = 0;     // bytes of the candidate's archive
    bool downloaded = false;       // the candidate's archive is in the local cache
    bool held = false;             // the user put the package on hold
    std::vector<PackageOrigin> origins;
};

struct PendingPackages {
    bool ok = false;
    std::string error;  // why nothing could be read
    std::vector<PendingPackage> packages;
};

// A text file of the package manager, decompressed when it was compressed.
struct PackageText {
    std::string name;  // file name without folder ("history.log.2.gz")
    std::string text;
};

// Raw values of the package updates.
class UpdatesSource {
public:
    virtual ~UpdatesSource() = default;
    // Whether the package manager can be asked at all; `error` says why not.
    virtual bool packageManagerAvailable(std::string& error) = 0;
    // Whether the history of package operations can be read; where the
    // history is a plain log, without asking the package manager itself.
    virtual bool historyAvailable(std::string& error) { return packageManagerAvailable(error); }
    // Asks the package manager's cache; slow (a second or more).
    virtual PendingPackages pendingPackages() = 0;
    // The package history log and its rotations, in no particular order.
    virtual std::vector<PackageText> historyLogs() = 0;
    // The package manager's configuration files in the order it reads them.
    virtual std::vector<PackageText> packageManagerConfig() = 0;
    // Whether the package of that name is installed.
    virtual bool packageInstalled(const std::string& name) = 0;
};

}  // namespace platform
