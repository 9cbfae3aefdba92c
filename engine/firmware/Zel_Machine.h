#pragma once
// Machine-wide facts: names, user, uptime, lock keys, and the owned BIOS,
// TPM and SMBIOS components.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/DateTime.h"
#include "engine/core/Zel_Common.h"
#include "engine/firmware/Torvik_Firmware.h"
#include "engine/firmware/Zel_SMBIOS.h"

// Date-times here (TDateTime, engine/core/DateTime.h) are in UTC; 0 is "not
// known".

struct TBIOSValue {
    std::string Name;
    std::string Value;
};

// Firmware facts of the operating system's hardware description.
class TTorvik_BIOS : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;

    const std::string& ExtendedInfo() const { return FBIOSExtendedInfo; }
    const std::string& Copyright() const { return FBIOSCopyright; }
    const std::string& NameString() const { return FBIOSName; }
    const std::string& Date() const { return FBIOSDate; }
    bool UEFI() const { return FUEFI; }
    TUEFISecureBoot SecureBoot() const { return FUEFISB; }
    int BIOSDataCount() const { return static_cast<int>(FBIOSData.size()); }
    const std::vector<std::string>& BIOSData() const { return FBIOSData; }
    TBIOSValue GetValue(int i) const;
    TBIOSValue GetNameValue(const std::string& name) const;
    std::vector<TPublishedProperty> PublishedProperties() const override;

private:
    std::string FBIOSExtendedInfo;
    std::string FBIOSCopyright;
    std::string FBIOSName;
    std::string FBIOSDate;
    std::vector<std::string> FBIOSData;  // "name=value"
    bool FUEFI = false;
    TUEFISecureBoot FUEFISB = uefisbNotPresent;
};

// The trusted platform module.
class TTorvik_TPM : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;

    const std::string& Version() const { return FVer; }
    bool Enabled() const { return FEnabled; }
    const std::string& Model() const { return FModel; }
    bool Activated() const { return FActivated; }
    const std::string& InterfaceVersion() const { return FIntfVer; }
    const std::string& Manufacturer() const { return FMnf; }
    const std::string& ManufacturerVersion() const { return FMnfVer; }
    int32_t ManufacturerId() const { return FMnfId; }
    std::vector<TPublishedProperty> PublishedProperties() const override;

private:
    bool ReadVersion2(int index);
    bool ReadVersion12(const platform::TpmAttributes& attributes);

    std::vector<std::string> sl;
    std::string FVer;
    bool FEnabled = false;
    std::string FModel;
    bool FActivated = false;
    std::string FIntfVer;
    std::string FMnf;
    std::string FMnfVer;
    int32_t FMnfId = 0;
};

// A capability query of a version 2.0 module (TPM2_GetCapability of the
// module's properties from `first`), and its reply as property/value pairs.
std::string Tpm2PropertiesCommand(uint32_t first, uint32_t count);
bool ParseTpm2Properties(const std::string& reply, std::vector<std::pair<uint32_t, uint32_t>>& properties);

class TTorvik_Machine : public TTorvik_Component {
public:
    explicit TTorvik_Machine(TTorvik_Component* owner, platform::Host* host = nullptr);
    ~TTorvik_Machine() override;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
    void SetOnReadHeader(THeaderReader handler) override;
    void SetOnWriteHeader(THeaderWriter handler) override;

    std::string GetBIOSName() const;
    std::string GetMainboardName() const;

    const std::string& MachineName() const { return FName; }
    TDateTime LastBoot() const { return FLastBoot; }
    const std::string& User() const { return FUser; }
    int64_t SystemUpTime() const { return FSystemUpTime; }  // seconds
    bool ScrollLock() const { return FScrollLock; }
    bool NumLock() const { return FNumLock; }
    bool CapsLock() const { return FCapsLock; }
    const std::string& Computer() const { return FComp; }
    // "KVM", "VMware", ... when this is a virtual machine; empty otherwise.
    const std::string& Hypervisor() const { return FHypervisor; }
    TTorvik_SMBIOS& SMBIOS() const { return *FSMBIOS; }
    TTorvik_BIOS& BIOS() const { return *FBIOS; }
    TTorvik_TPM& TPM() const { return *FTPM; }
    const std::string& JoinedTo() const { return FJoinName; }
    bool IsInDomain() const { return FIsInDomain; }
    TDateTime LastShutdown() const { return FLastShut; }
    bool AdminRights() const { return FIsAdmin; }
    const std::vector<std::string>& ThermalZones() const { return FTZ; }
    const std::vector<std::string>& ThermalZoneCounters() const { return FTZC; }
    bool EvaluateThermalZones() const { return FETZ; }
    void SetEvaluateThermalZones(bool v) { FETZ = v; }
    std::vector<TPublishedProperty> PublishedProperties() const override;

private:
    std::string FName;
    TDateTime FLastBoot = 0;
    std::string FUser;
    int64_t FSystemUpTime = 0;
    bool FScrollLock = false, FNumLock = false, FCapsLock = false;
    std::string FComp;
    std::string FHypervisor;
    std::unique_ptr<TTorvik_SMBIOS> FSMBIOS;
    std::unique_ptr<TTorvik_BIOS> FBIOS;
    std::string FJoinName;
    uint8_t FSP = 0xFF;  // client protocol of the session
    bool FIsInDomain = false;
    TDateTime FLastShut = 0;
    bool FIsAdmin = false;
    std::unique_ptr<TTorvik_TPM> FTPM;
    std::vector<std::string> FTZ;
    std::vector<std::string> FTZC;
    bool FETZ = false;
};

// The computer as a Linux user names it: the device tree's model, else the
// firmware's system maker and model (placeholders such as "To be filled by
// O.E.M." left out), else the architecture as the kernel names it.
std::string ComputerDescription(const platform::ComputerFacts& facts, const std::string& architecture,
                                const std::string& maker = {}, const std::string& model = {});
// The hypervisor a guest runs under, from the CPUID hypervisor leaf's
// signature or else the firmware's system maker and model; empty on bare metal.
std::string HypervisorName(const std::string& cpuidSignature, const std::string& maker, const std::string& model);
// "%s=%1.0f" lines of thermal zone readings.
std::vector<std::string> ThermalZoneLines(const std::vector<platform::ThermalZoneReading>& zones);
