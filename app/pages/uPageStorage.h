#pragma once
// Texts of the Storage and Optical Drives pages.

#include <QString>
#include <cstdint>

#include "engine/storage/Torvik_Storage.h"

// "0 B", "512 B", "4 KB", "250 MB", "932 GB": whole units, halves to even.
QString SizeText(uint64_t bytes);
// The partition grid's type column for one partition.
QString PartitionTypeText(const TPartitionInfo& p);
QString GptTypeName(const TGuid& type);
QString MbrTypeName(uint8_t type);
QString BusTypeName(uint32_t code);
QString DeviceTypeName(uint32_t type, bool ssd);
// "CD-R,CD-RW,DVD-ROM" from the capability flags; empty when none is set.
QString ReadCapsText(const TDeviceInfo& d);
QString WriteCapsText(const TDeviceInfo& d);
QString SmartStateText(const TDeviceInfo& d);
// The key of the page's volume table: disk position and starting offset.
uint64_t VolumeKey(uint32_t disk, int64_t startingOffset);
