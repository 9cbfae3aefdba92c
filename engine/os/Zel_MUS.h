#pragma once
// The update session: pending updates and the update history, from the
// package manager.

#include <vector>

#include "engine/core/DateTime.h"
#include "engine/core/Zel_Common.h"

enum TUpdateType : int { utUnknown = 0, utSoftware, utDriver };
enum TDeploymentAction : int { daNone = 0, daInstallation, daUninstallation, daDetection, daOptionalInstallation };
enum TOperationResultCode : int {
    orcNotStarted = 0,
    orcInProgress,
    orcSucceeded,
    orcSucceededWithErrors,
    orcFailed,
    orcAborted,
};

// Operation codes of the history, as the update agent numbers them.
inline constexpr uint8_t kOperationInstallation = 1;
inline constexpr uint8_t kOperationUninstallation = 2;

struct TUpdateEntryRecord {
    std::string Title;
    std::string Description;
    TUpdateType Typ = utSoftware;
    std::string KBIds;
    std::string Severity;
    uint64_t Size = 0;
    bool Hidden = false;
    bool Downloaded = false;
    bool Installed = false;
    bool Mandatory = false;
    bool Beta = false;
    bool UnInstallable = false;
    TDeploymentAction DeploymentAction = daNone;
    TDateTime Deadline = 0;
};

struct TUpdateHistoryRecord {
    std::string Title;
    std::string Description;
    TDateTime InstallDate = 0;
    uint8_t Operation = 0;
    TOperationResultCode ResultCode = orcNotStarted;
};

// The name of a result code ("orcSucceeded"); empty outside the enumeration.
std::string OperationResultCodeName(int code);

// Whether a package index is a security archive: Debian's security label, or
// a suite or code name ending in "-security" (oldstable-security, jammy-security).
bool IsSecurityOrigin(const platform::PackageOrigin& origin);
TUpdateEntryRecord PendingPackageRecord(const platform::PendingPackage& package);

// One record per package operation of an APT history log, in log order.
// `newestLog`: the log is the current one, so its last transaction may still
// be running.
std::vector<TUpdateHistoryRecord> ParseAptHistory(const std::string& text, bool newestLog);
// The rotation number of a history log name: 0 for "history.log", N for
// "history.log.N" and "history.log.N.gz".
int HistoryLogRotation(const std::string& fileName);
// "a (1, 2), b (3)" split at the commas outside parentheses.
std::vector<std::string> SplitPackageItems(const std::string& list);

class TTorvik_MUS : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;

    bool IncludeHidden() const { return FIncludeHidden; }
    void SetIncludeHidden(bool v) { FIncludeHidden = v; }
    // The package lists are refreshed only by the administrator's package
    // manager; the session never goes online.
    bool OnlineSearch() const { return FOnlineSearch; }
    void SetOnlineSearch(bool v) { FOnlineSearch = v; }
    bool ScanOnlyHistory() const { return FScanOnlyHistory; }
    void SetScanOnlyHistory(bool v) { FScanOnlyHistory = v; }

    int AvailableUpdateCount() const { return static_cast<int>(FAvailable.size()); }
    int UpdateHistoryCount() const { return static_cast<int>(FHistory.size()); }
    bool UpdatesAvailable() const { return FUpdatesAvailable; }
    bool CriticalUpdatesAvailable() const { return FCriticalUpdatesAvailable; }
    const std::string& LastError() const { return FLastError; }

    TUpdateEntryRecord GetAURecord(int index) const;
    TUpdateHistoryRecord GetUHRecord(int index) const;

private:
    bool FIncludeHidden = false;
    bool FOnlineSearch = false;
    bool FScanOnlyHistory = false;
    bool FUpdatesAvailable = false;
    bool FCriticalUpdatesAvailable = false;
    std::string FLastError;
    std::vector<TUpdateEntryRecord> FAvailable;
    std::vector<TUpdateHistoryRecord> FHistory;
};
