#pragma once
// USB controllers, hubs, every hub port and the device on each, as a flat
// list of nodes linked to their parents.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Zel_Common.h"

enum TUSBClass : int {
    usbReserved = 0,
    usbAudio,
    usbCommunications,
    usbHID,
    usbMonitor,
    usbPhysicalIntf,
    usbPower,
    usbPrinter,
    usbStorage,
    usbHub,
    usbVendorSpec,
    usbExternalHub,
    usbHostController,
    usbUnknown,
    usbError,
};

struct TRegistryRecord {
    std::string Name;
    std::string USBClass;
    std::string DeviceClass;
    std::string DeviceClassGUID;
    std::string IntfGUID;
    std::string Drive;  // mount points, ", " between them
    bool DriveConnected = false;
    double Timestamp = 0;
    std::string _PIP;
    std::string _Key;
};
using TRegistrySet = std::vector<TRegistryRecord>;

struct TUSBDevice {
    uint32_t Port = 0;
    uint32_t DeviceAddress = 0;
    std::string Manufacturer;
    std::string Product;
    std::string Serial;
    uint8_t ConnectionStatus = 0;
    uint16_t MaxPower = 0;
    uint8_t MajorVersion = 0;
    uint8_t MinorVersion = 0;
    uint16_t ProductID = 0;
    uint16_t VendorID = 0;
    std::string USBClassname;
    TRegistrySet Registry;
    std::string Speed;  // Mbit/s as the kernel gives it
};

struct TUSBNode {
    std::string ConnectionName;
    std::string DeviceInstanceId;
    std::string Keyname;
    TUSBClass USBClass = usbReserved;
    std::string ClassGUID;
    int32_t ParentIndex = -1;
    int32_t Level = 0;
    double TimeStamp = 0;
    std::string HardwareID;
    uint32_t VendorID = 0, DeviceID = 0, SubSysID = 0, Revision = 0;
    TUSBDevice USBDevice;
};
using TUSBNodes = std::vector<TUSBNode>;

// What the device and first configuration descriptors say.
struct TUSBDescriptors {
    bool valid = false;       // a whole device descriptor
    uint16_t bcdUSB = 0, idVendor = 0, idProduct = 0, bcdDevice = 0;
    uint8_t deviceClass = 0;
    uint8_t iManufacturer = 0, iProduct = 0, iSerialNumber = 0;
    bool hasConfiguration = false;
    uint8_t bMaxPower = 0;    // in the descriptor's units
    std::vector<uint8_t> interfaceClasses;  // of the first configuration, in order
};
// The raw "descriptors" attribute: the device descriptor, then the
// configurations with their interfaces. Damaged input gives what was whole.
TUSBDescriptors DecodeUsbDescriptors(const std::string& raw);
// The node class of a configuration: vendor-specific 255 gives usbVendorSpec,
// other classes above 9 give 11, no interface -1.
int ConfigurationClass(const TUSBDescriptors& d);
// Milliamperes: units of 8 mA at SuperSpeed and above, else 2 mA.
uint16_t MaxPowerMilliamperes(const TUSBDescriptors& d, const std::string& speed);
// A serial made of hexadecimal pairs of printable characters is decoded;
// one with a character outside 32..127 becomes empty.
std::string CleanUsbSerial(const std::string& serial);

// Builds the node list from the kernel's devices and controllers.
TUSBNodes BuildUsbTree(const std::vector<platform::UsbDeviceInfo>& devices,
                       const std::vector<platform::UsbControllerInfo>& controllers);

class TTorvik_USB : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;

    int32_t GetUSBNodeCount() const { return static_cast<int32_t>(FUSBNodes.size()); }
    // A copy; outside the list a zeroed node of class usbUnknown.
    TUSBNode GetUSBNode(int32_t Index) const;
    uint8_t GetConnectedDevices() const;
    uint8_t ConnectedDevices() const { return GetConnectedDevices(); }
    TUSBNode FindDevice(const std::string& ASerial) const;
    // The node whose storage child is mounted at `ADisk`.
    TUSBNode FindDisk(const std::string& ADisk) const;
    const TUSBNodes& Nodes() const { return FUSBNodes; }

    std::vector<TPublishedProperty> PublishedProperties() const override;

private:
    TUSBNodes FUSBNodes;
};
