#pragma once
// The base of every information component: life cycle, flags and the storage
// header that all areas share.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Host.h"

// Areas of the aggregate, by ordinal; a selection is a 32-bit set with bit n
// for ordinal n.
enum TScanObject : int {
    soCPU = 0,
    soMachine,
    soDevices,
    soDisplay,
    soMonitor,
    soNetwork,
    soMedia,
    soMemory,
    soStorage,
    soUSB,
    soEngines,
    soAPM,
    soDisk,
    soOS,
    soPrinters,
    soSoftware,
    soStartup,
    soProcesses,
    soMSProduct,
    soBT,
    soEventLog,
    soAD,
    soSecurity,
    soWIFI,
    soNetCreds,
    soUSBHistory,
    soWLANC,
    soFirewall,
    soMicrosoftUpdateSession,
    soBitLocker,
};
inline constexpr int kScanObjectCount = soBitLocker + 1;

using TScanObjects = uint32_t;
inline constexpr TScanObjects ScanBit(TScanObject o) { return TScanObjects(1) << o; }
inline constexpr TScanObjects kAllScanObjects = 0x3FFFFFFF;
inline constexpr bool HasScan(TScanObjects set, TScanObject o) { return (set & ScanBit(o)) != 0; }

enum TSessionType : int {
    stLocal = 0,
    stVMWare,
    stVPC,
    stVBOX,
    stQEMU,
    stTerminal,
    stCitrix,
    stHyperV,
    stAzure,
};
using TSessionTypes = uint16_t;
inline constexpr TSessionTypes SessionBit(TSessionType t) { return TSessionTypes(1u << t); }

// A conversion failure (the engine's counterpart of a failed text or date
// conversion); the main window tolerates one kind of it during a refresh.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TStorageInfoRecord {
    int32_t SIFVersion = 0;
    int32_t SIFFormat = 0;
    std::string Machine, Title, Copyright, Application, OSName, OSVersion;
    double Timestamp = 0;  // days since 1899-12-30, as the stored format keeps it
    std::string Security, LoggedUser, LoggedUserSID, Account, Session;
    uint32_t SessionID = 0;
    std::string Comment, IP, FileName, MD5, CSVersion, CSName;
    int32_t EXEBits = 0;
};

class TTorvik_Component;

// A published property: its name and its value as text (enumerations and
// sets by member name); no value stands for a null value (objects, events).
struct TPublishedProperty {
    std::string Name;
    std::function<std::optional<std::string>()> Value;
};

using THeaderReader = std::function<void(TTorvik_Component&, TStorageInfoRecord&)>;
using THeaderWriter = std::function<void(TTorvik_Component&, TStorageInfoRecord&)>;
using TCodeStreamProcedure = std::function<void(std::string&)>;

// What decides the session kind, gathered from the platform.
struct TSessionEvidence {
    std::vector<std::string> driveIds;         // disk and optical enumeration texts
    std::vector<std::string> firmwareStrings;  // BIOS version, vendor and product texts
    std::string hypervisorVendor;              // CPUID leaf 0x40000000 signature, or empty
    std::string azureAssetTag;                 // chassis asset tag
    bool citrix = false;
    bool remote = false;
};
TSessionTypes DetectSessionKind(const TSessionEvidence& evidence);
// The CPUID hypervisor leaf's signature ("KVMKVMKVM"), empty on bare metal or
// without CPUID.
std::string HypervisorSignature(platform::Host& host);
// "Local+QEMU": the kinds present, in the header's fixed order.
std::string SessionText(TSessionTypes kinds);
// Major x 100 + minor of a "15.3.0" version text; 0 without a point.
int VersionNumberFromText(const std::string& text);

inline constexpr const char* kEngineVersionText = "15.3.0";
inline constexpr const char* kEngineProductName = "Vintrel System Information Engine";

// Keeps what several components of one refresh read alike (the device list,
// the CPUID answers of each processor) for the refresh's length: the sources answer again instead of reading
// again. Scopes nest.
class TSharedRefresh {
public:
    explicit TSharedRefresh(platform::Host& host);
    ~TSharedRefresh();
    TSharedRefresh(const TSharedRefresh&) = delete;
    TSharedRefresh& operator=(const TSharedRefresh&) = delete;

private:
    platform::Host& FHost;
};

class TTorvik_Component {
public:
    // Components reach the platform through their owner; a component without
    // owner uses `host`, or the program's default host.
    explicit TTorvik_Component(TTorvik_Component* owner, platform::Host* host = nullptr);
    virtual ~TTorvik_Component();
    TTorvik_Component(const TTorvik_Component&) = delete;
    TTorvik_Component& operator=(const TTorvik_Component&) = delete;

    const std::string& Name() const { return FName; }
    void SetName(const std::string& name) { FName = name; }
    TTorvik_Component* Owner() const { return FOwner; }
    platform::Host& Host() const { return *FHost; }

    virtual void SetOnReadHeader(THeaderReader handler) { FHeaderReader = std::move(handler); }
    virtual void SetOnWriteHeader(THeaderWriter handler) { FHeaderWriter = std::move(handler); }
    virtual void RefreshData(TScanObjects AScanObjects = kAllScanObjects);
    virtual void Clear() = 0;
    // The structured-storage format is not part of this program; these report
    // that nothing was saved or loaded.
    virtual bool SaveToStorage(const std::string& fileName) { return false; }
    virtual bool LoadFromStorage(const std::string& fileName) { return false; }
    virtual bool LoadStorageInfo(const std::string& fileName) { return false; }

    void SetSession(uint32_t ASessionID);

    bool LiveData() const { return FLiveData; }
    void SetLiveData(bool v) { FLiveData = v; }
    bool DataAvailable() const { return FDA; }
    const std::string& SID() const { return FSID; }
    const std::string& LoggedUser() const { return FLU; }
    TSessionTypes Session() const { return FST; }
    uint32_t SessionID() const { return FSessionID; }
    const std::string& StorageFilename() const { return FFilename; }
    bool ConvertTimeToLocal() const { return FCTTL; }
    void SetConvertTimeToLocal(bool v) { FCTTL = v; }
    const TStorageInfoRecord& StorageInfo() const { return FSIR; }
    int DataVersionNumber() const;
    const std::string& _About() const { return FAbout; }
    const std::string& _Refresh() const { return FRefresh; }
    TCodeStreamProcedure StreamCodeProc;

    // The published properties of the component's class, inherited ones
    // included, in no particular order. Components add theirs to the base list.
    virtual std::vector<TPublishedProperty> PublishedProperties() const;

protected:
    std::string FAbout;
    std::string FRefresh;
    std::string FFilename;
    bool FLiveData = true;
    TStorageInfoRecord FSIR;
    THeaderReader FHeaderReader;
    THeaderWriter FHeaderWriter;
    bool FDA = false;
    std::string FSID;
    std::string FLU;
    TSessionTypes FST = 0;
    uint32_t FSessionID = 0xFFFFFFFF;
    bool FCTTL = true;
    // Set by an aggregate while it refreshes its sub-components: they take
    // its header facts (host addresses, system names) instead of asking
    // again.
    bool FSharesFacts = false;

private:
    void FillHeader();
    void DetectSessionFacts();
    TSessionTypes DetectSession(bool remote);

    TTorvik_Component* FOwner;
    platform::Host* FHost;
    std::string FName;
};
