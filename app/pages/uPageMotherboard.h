#pragma once
// The Motherboard page's operations on the PCI listing and the SMBIOS values.

#include <QList>
#include <QString>
#include <cstdint>
#include <vector>

#include "engine/firmware/Zel_SMBIOS.h"
#include "platform/DevicesSource.h"

struct TPciDev {
    uint16_t VendorId = 0;
    uint16_t DeviceId = 0;
    uint8_t Revision = 0;
    uint32_t ClassCode = 0;  // base class in bits 23-16, subclass 15-8, interface 7-0
    QString Desc;
    QString HwId;  // the first hardware id
};
using TPciDevArray = QList<TPciDev>;

// The PCI devices of the listing that carry a parsable "PCI\VEN_" hardware id.
int EnumPciDevices(const std::vector<platform::PciDeviceInfo>& listing, TPciDevArray& devices);
int FindPciDevice(const TPciDevArray& devices, uint32_t wanted);

struct TChipsetTexts {
    QString HostVendor, HostDevice, HostRevision;
    QString SouthVendor, SouthDevice, SouthRevision;
    int HostIndex = -1;
    int SouthIndex = -1;
};
TChipsetTexts FindChipsetDevices(const TPciDevArray& devices);

QString PciVendorName(uint16_t vendorId);
QString PciRevisionText(uint8_t revision);
QString PciIdText(uint16_t vendorId, uint16_t deviceId);
QString ChipsetName(const TPciDev& device, bool IsChipset);
// Translated texts.
QString ChassisTypeText(int ordinal);
QString BoardTypeText(uint8_t raw);
// The member name without its lower-case prefix; not translated.
QString EnumDisplayText(const TEnumInfo& type, int ordinal);
bool IsPlaceholderText(const QString& text);
