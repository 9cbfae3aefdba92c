// The drive-reply decoders on arbitrary bytes: IDENTIFY, INQUIRY, the storage
// descriptor, NVMe identify and health, S.M.A.R.T. sectors, MODE SENSE, the
// two layout replies, and the partition-table reader over the input as a disk.
// seeds: @shared/ata_identify @shared/ata_smart @shared/scsi_inquiry @shared/partition_tables

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/storage/Torvik_Storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TDeviceInfo d;
    DecodeIdentifyData(bytes, d);
    IdentifyCapacityBytes(d.IdentifyDeviceData);
    DecodeSerialText(bytes, size & 1);
    SerialFromDevicePath(bytes);
    DecodeInquiryData(bytes, d);
    DecodeStorageDescriptor(bytes, d);
    DecodeNvmeIdentifyController(bytes, d);
    DecodeNvmeHealthLog(bytes, d);
    if (LoadSmartData(bytes, d.SMART) && size >= 2 * kSmartDataSize)
        LoadSmartData(bytes.substr(kSmartDataSize), d.SMARTThresholds);
    ScanSmartAttributes(d);
    FailingSmartAttributes(d);
    DecodeOpticalCapabilities(bytes, d);
    DecodeDriveLayout(bytes);
    DecodeDriveLayoutEx(bytes);
    GuidFromText(bytes);
    const TDiskReader reader = [&bytes](uint64_t offset, std::size_t length) -> std::optional<std::string> {
        if (offset >= bytes.size())
            return std::nullopt;
        return bytes.substr(offset, length);
    };
    // A small sector size lets short inputs reach the GPT and the logical chain.
    for (uint32_t sector : {512u, 4096u})
        ReadPartitionTable(reader, sector, bytes.size());
    TDeviceInfo merged;
    MergeDeviceInfo(d, merged);
    return 0;
}
