#pragma once
#include "platform/UpdatesSource.h"
#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

class LinuxUpdates final : public UpdatesSource {
public:
    explicit LinuxUpdates(Context ctx) : ctx_(ctx) {}
    bool packageManagerAvailable(std::string& error) override;
    bool historyAvailable(std::string& error) override;
    PendingPackages pendingPackages() override;
    std::vector<PackageText> historyLogs() override;
    std::vector<PackageText> packageManagerConfig() override;
    bool packageInstalled(const std::string& name) override;

private:
    Context ctx_;
};

// libapt-pkg through the APT module (OptionalLibraries.h), opened on the first
// call; without it the package manager is unavailable and says why.
bool aptAvailable(std::string& error);
PendingPackages aptPendingPackages();

// "raw/apt.txt" of a recording.
std::string formatPendingPackages(bool available, const std::string& availabilityError,
                                  const PendingPackages* pending);
PendingPackages parsePendingPackages(const std::string& text);

// A gzip stream inflated, at most `limit` bytes; nothing when it is corrupt.
std::optional<std::string> gunzip(const std::string& bytes, std::size_t limit);

}  // namespace platform::linuxhost
