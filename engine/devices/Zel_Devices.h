#pragma once
// The device list: every present device with its setup class, names, ids,
// location and driver, the computer's own device name and the sound card.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Zel_Common.h"

struct TDevice {
    std::string ClassGUID;  // braced text
    std::string Name;
    std::string ClassName;
    std::string ClassDesc;
    std::string ClassIcon;
    std::string FriendlyName;
    std::string Description;
    std::string GUID;
    std::string Manufacturer;
    std::string Location;
    int32_t PCINumber = -1;
    int32_t DeviceNumber = -1;
    int32_t FunctionNumber = -1;
    int32_t UINumber = -1;
    std::string HardwareID;
    std::string SymbolicLink;  // the kernel device path
    std::string Subkey;
    std::string DeviceParam;
    std::string Parent;
    std::string Driver;
    std::string DriverDate;
    std::string DriverVersion;
    std::string DriverProvider;
    std::string DriverKey;
    std::string InfPath;
    std::string Service;
    std::string ServiceName;
    std::string ServiceGroup;
    int32_t ServiceType = 0;
    std::string ImagePath;
    std::string RegKey;
    std::string ResourceListKey;
    std::string ResourceListValue;
    uint32_t VendorID = 0;
    uint32_t DeviceID = 0;
    uint32_t SubSysID = 0;
    uint32_t Revision = 0;
    double DriverDatetime = 0;
    double InstallDate = 0;
    double FirstInstallDate = 0;
    double LastArrivalDate = 0;
    double LastRemovalDate = 0;
    std::string InstallID;
    std::string IconPath;
};
using TDeviceList = std::vector<TDevice>;

struct TDeviceIds {
    uint32_t VendorID = 0, DeviceID = 0, SubSysID = 0, Revision = 0;
};
// The numbers of a "PCI\VEN_..&DEV_..", "USB\VID_..&PID_.." or
// "USB\ROOT_HUB&VID..&PID..&REV.." text.
TDeviceIds ParseDeviceIds(std::string text);

struct TDeviceLocation {
    int32_t PCINumber = -1, DeviceNumber = -1, FunctionNumber = -1;
};
// "PCI bus 2, device 0, function 1" gives 2, 0, 1.
TDeviceLocation ParseDeviceLocation(std::string text);

// The setup class of a device: its name and description. Empty name: the
// device is not listed (a partition, a loop device, a second node of one
// piece of hardware).
struct TSetupClass {
    std::string Name;
    std::string Description;
    std::string GUID;
};
TSetupClass SetupClassOf(const platform::UdevDevice& d);

// The records of the listed devices, in the order of `all` (ancestors give
// the location, manufacturer and parent of their children).
TDeviceList DecodeDevices(const std::vector<platform::UdevDevice>& all);

// In place, ascending by ClassName + "_" + Name, by character code.
void SortDevices(TDeviceList& list);
std::string FindComputerName(const TDeviceList& list);
std::string FindSoundCardName(const TDeviceList& list);

class TTorvik_Devices : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
    // Kept for callers; no enumeration step reads it.
    bool CheckControl() const { return FCheckControl; }
    void SetCheckControl(bool v) { FCheckControl = v; }

    int32_t DeviceCount() const { return FCount; }
    int32_t GetDeviceCount() const { return static_cast<int32_t>(FDeviceList.size()); }
    // A copy; an index outside the list gives a blank record.
    TDevice GetDevice(int32_t Index) const;
    int32_t GetDeviceByHardwareID(const std::string& id) const;
    int32_t GetDeviceByHardwareIDAndDriver(const std::string& id, const std::string& ADriver) const;
    TDevice GetDeviceByName(const std::string& AName) const;
    const std::string& Computer() const { return FComputer; }
    const std::string& SoundCard() const { return FSC; }
    const TDeviceList& Devices() const { return FDeviceList; }

    std::vector<TPublishedProperty> PublishedProperties() const override;

private:
    int32_t FCount = 0;
    TDeviceList FDeviceList;
    bool FCheckControl = true;
    std::string FComputer;
    std::string FSC;
};
