#pragma once
// The device record of one drive and the decoders of the replies a drive
// gives: ATA IDENTIFY, SCSI INQUIRY, the storage descriptor, NVMe identify and
// health, S.M.A.R.T. attribute and threshold sectors, and the two partition
// layout replies, built here from the MBR and GPT on disk. Every decoder works
// on bytes only and checks every offset against the buffer it was given.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum TDeviceInfoKind : int {
    dikUnknown = 0,
    dikPhysicalDrive,
    dikLogicalDrive,
    dikCDROM,
    dikTape,
    dikSymbolicLink,
};

enum TPartStyle : int { psMBR = 0, psGPT, psRAW };

// Device type codes as the records carry them.
inline constexpr uint32_t kDeviceTypeCdrom = 2;
inline constexpr uint32_t kDeviceTypeDisk = 7;
inline constexpr uint32_t kDeviceTypeTape = 31;
inline constexpr uint32_t kDeviceTypeUnknown = 34;
inline constexpr uint32_t kDeviceTypeMassStorage = 45;
inline constexpr uint32_t kDeviceTypeDvd = 51;

// Storage bus type codes (0..17).
enum TStorageBusType : uint32_t {
    btUnknown = 0, btScsi, btAtapi, btAta, bt1394, btSsa, btFibre, btUsb, btRAID, btiScsi,
    btSas, btSata, btSd, btMmc, btVirtual, btFileBackedVirtual, btSpaces, btNvme,
};

struct TGuid {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0, Data3 = 0;
    std::array<uint8_t, 8> Data4 {};
    bool IsNull() const;
    bool operator==(const TGuid&) const = default;
};
// The mixed-endian on-disk form (16 bytes); a short buffer gives the null GUID.
TGuid GuidFromBytes(std::string_view bytes);
// "C12A7328-F81F-11D2-BA4B-00A0C93EC93B", upper case, no braces.
std::string GuidToText(const TGuid& g);
std::optional<TGuid> GuidFromText(const std::string& text);

struct TPartitionInfo {
    int64_t StartingOffset = 0;
    int64_t Length = 0;
    uint32_t HiddenSectors = 0;
    uint32_t Number = 0;
    uint8_t Typ = 0;
    uint8_t BootIndicator = 0;
    uint8_t Recognized = 0;
    uint8_t Rewrite = 0;
    TPartStyle Style = psMBR;
    TGuid GPTType;
    std::string Name;  // UTF-8
    // Where the system knows the partition by a node of its own ("sda1").
    std::string KernelName;
};
using TDiskLayout = std::vector<TPartitionInfo>;

struct TDiskGeometry {
    int64_t Cylinders = 0;
    uint32_t MediaType = 0;
    uint32_t TracksPerCylinder = 0;
    uint32_t SectorsPerTrack = 0;
    uint32_t BytesPerSector = 0;
};

struct TDiskExtent {
    uint32_t DiskNumber = 0;
    int64_t StartingOffset = 0;
    int64_t ExtentLength = 0;
};
using TDiskExtents = std::vector<TDiskExtent>;

inline constexpr std::size_t kSmartDataSize = 362;
inline constexpr std::size_t kSmartEntryCount = 30;
using SMART_DATA = std::array<uint8_t, kSmartDataSize>;

// Where a drive's health values came from.
enum TSmartSource : int {
    ssNone = 0,
    ssAtaPassThrough,  // the drive's own sectors, read as root
    ssNvmeLog,         // the NVMe health log, read as root
    ssService,         // the system's disk service, for any user
};

struct TDeviceInfo {
    TDeviceInfoKind Kind = dikUnknown;
    uint32_t Device = 0;
    uint32_t Number = 0;
    uint32_t Instance = 0;
    char Drive = 0;
    int32_t PhysicalIndex = -1;
    int32_t LayoutIndex = -1;
    std::string SerialNumber;
    std::string Model;
    std::string Description;
    std::string Revision;
    std::string WorldWideName;
    std::string VolumeLabel;
    std::string VolumeID;
    std::string LogicalSerial;
    std::string DosDevice;
    int32_t HaId = -1;
    int32_t Target = -1;
    int32_t Lun = -1;
    int32_t PathId = -1;
    uint32_t DeviceType = 0;
    uint32_t MediaType = 0;
    uint32_t BusType = 0;
    bool Removable = false;
    bool RAM = false;
    uint64_t Size = 0;
    uint64_t LogicalSize = 0;
    bool SMARTSupport = false;
    bool SMARTActive = false;
    uint32_t CtlBufSize = 0;
    uint32_t ECCCode = 0;
    TDiskLayout Layout;
    TDiskGeometry Geometry;
    int64_t LengthInBytes = 0;
    std::string FileSystem;
    uint32_t ClusterSize = 0;
    SMART_DATA SMART {};
    SMART_DATA SMARTThresholds {};
    int16_t Temperature = 0;
    uint16_t NominalMediaRotationRate = 0;
    uint32_t PowerOnHours = 0;
    bool SSD = false;
    bool Read_CDR = false, Read_CDRW = false, Write_CDR = false, Write_CDRW = false, Read_DVDROM = false,
         Read_DVDR = false, Read_DVDRAM = false, Write_DVDR = false, Write_DVDRAM = false;
    TDiskExtents DiskExtents;
    bool HasNoSeekPenalty = false;
    std::array<uint8_t, 512> IdentifyDeviceData {};

    // What the Linux system adds (never merged: they name this record's node).
    std::string KernelName;   // "sda", "nvme0n1", "sda1"
    uint32_t DevMajor = 0, DevMinor = 0;
    std::string MountPoint;   // logical drives: where the volume is mounted
    std::string FileSystemUUID;
    std::string MountOptions; // the mount's own options ("rw,relatime")
    uint32_t LogicalSectorSize = 0, PhysicalSectorSize = 0;
    int Rotational = -1;      // the kernel's flag: -1 unknown, 0 or 1
    bool VirtualDisk = false; // a disk of a hypervisor (virtio, Xen)
    bool NVMe = false;
    // Transfer modes from IDENTIFY: supported modes as bit masks, the mode in
    // use as its number or -1.
    uint8_t PioModes = 0, SdmaModes = 0, MdmaModes = 0, UdmaModes = 0;
    int8_t SdmaActive = -1, MdmaActive = -1, UdmaActive = -1;
    // Health beyond the attribute block.
    TSmartSource SmartSource = ssNone;
    bool SmartNeedsRights = false;  // the data exists but this user may not read it
    bool SmartFailing = false;      // the drive's own verdict, where the service has it
    bool HasNvmeHealth = false;
    uint8_t NvmeCriticalWarning = 0;
    uint8_t NvmePercentageUsed = 0;
    uint64_t NvmeDataUnitsWritten = 0;  // units of 1000 x 512 bytes
    uint64_t PowerCycles = 0;
};
using TDeviceInfoArray = std::vector<TDeviceInfo>;

void ResetDeviceInfo(TDeviceInfo& info);

// The 512-byte IDENTIFY (PACKET) DEVICE block. False, with nothing taken, for
// a block shorter than 512 bytes or one whose model holds control bytes.
bool DecodeIdentifyData(std::string_view block, TDeviceInfo& info);
// The user capacity an IDENTIFY block gives: the 48-bit sector count of
// words 100-103, or the 28-bit one of words 60-61 on drives without it; bytes.
uint64_t IdentifyCapacityBytes(const std::array<uint8_t, 512>& block);
// A serial as a drive or bridge reports it; `swapPairs` undoes the byte order
// of systems that hand a hex-coded serial out swapped.
std::string DecodeSerialText(std::string_view bytes, bool swapPairs = false);
// The serial part of a USB storage device path ("...#USBSTOR#Disk&...#SERIAL&0#{...}").
std::string SerialFromDevicePath(const std::string& path);

// Standard INQUIRY data (36 bytes or more).
bool DecodeInquiryData(std::string_view data, TDeviceInfo& info);
// The storage device descriptor reply (device type, removable, vendor, product,
// revision and serial offsets, bus type), as BuildStorageDescriptor writes it.
bool DecodeStorageDescriptor(std::string_view reply, TDeviceInfo& info);
struct TDescriptorFacts {
    uint8_t DeviceType = 0;  // SCSI peripheral type (0 disk, 5 optical)
    bool Removable = false;
    std::string Vendor, Product, Revision, Serial;
    uint32_t BusType = 0;
};
std::string BuildStorageDescriptor(const TDescriptorFacts& facts);

// NVMe Identify Controller data (4096 bytes; at least 72 are needed).
bool DecodeNvmeIdentifyController(std::string_view data, TDeviceInfo& info);
// NVMe SMART / health information log (512 bytes; at least 134 are needed):
// the synthetic attribute block plus the health values the log holds.
bool DecodeNvmeHealthLog(std::string_view log, TDeviceInfo& info);

// The attribute and threshold sectors (512 bytes, or the first 362).
bool LoadSmartData(std::string_view sector, SMART_DATA& block);
// Temperature and power-on hours from the attribute block.
void ScanSmartAttributes(TDeviceInfo& info);
struct TSmartAttribute {
    uint8_t Id = 0;
    uint16_t Flags = 0;
    uint8_t Current = 0, Worst = 0;
    int Threshold = -1;  // -1: no threshold entry for the id
    uint64_t Raw = 0;    // 48 bits
};
// The attributes present (id not 0), each with its threshold.
std::vector<TSmartAttribute> SmartAttributes(const TDeviceInfo& info);
// An English name of a commonly used attribute id; empty for the others.
const char* SmartAttributeName(uint8_t id);
// The attributes whose normalised value has fallen to a non-zero threshold.
int FailingSmartAttributes(const TDeviceInfo& info);
// Writes one attribute into an attribute block and its threshold block.
void PutSmartAttribute(SMART_DATA& data, SMART_DATA& thresholds, std::size_t entry, const TSmartAttribute& a);

// MODE SENSE(6) reply of the capabilities page 0x2A.
bool DecodeOpticalCapabilities(std::string_view reply, TDeviceInfo& info);

// The classic layout reply: count, signature, 32-byte entries.
TDiskLayout DecodeDriveLayout(std::string_view reply);
// The extended layout reply: style, count, 144-byte entries.
TDiskLayout DecodeDriveLayoutEx(std::string_view reply);

// Reads `length` bytes of the disk at `offset`; nothing past the end or on error.
using TDiskReader = std::function<std::optional<std::string>(uint64_t offset, std::size_t length)>;
// The partition table on disk as a layout reply: the classic one for an MBR
// disk (primary entries, then the logical ones of an extended partition), the
// extended one for a GPT disk (primary header, the backup at the last sector
// when the primary is damaged). Nothing when the disk holds neither.
struct TLayoutReply {
    bool Extended = false;
    std::string Bytes;
};
std::optional<TLayoutReply> BuildLayoutReply(const TDiskReader& read, uint32_t sectorSize, uint64_t diskBytes);
// BuildLayoutReply and the matching decoder.
TDiskLayout ReadPartitionTable(const TDiskReader& read, uint32_t sectorSize, uint64_t diskBytes);

// Target fields that are empty take the source's value, by the merge rules.
void MergeDeviceInfo(const TDeviceInfo& source, TDeviceInfo& target);

// Whether the drive itself says it is solid state (true), rotating (false),
// or says nothing (no value): IDENTIFY rotation rate, NVMe, the kernel's
// rotational flag of a disk that is not virtual.
std::optional<bool> DriveSaysSolidState(const TDeviceInfo& info);
