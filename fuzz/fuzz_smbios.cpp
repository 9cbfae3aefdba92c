// Any bytes as a saved table or memory image: the reader and the whole
// decoding pass must stay inside the table.
// seeds: @shared/smbios

#include <cstddef>
#include <cstdint>

#include "engine/firmware/Zel_SMBIOS.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static auto host = platform::makeSnapshotHost("/nonexistent-vintrel-fuzz-root");
    static TTorvik_SMBIOS smbios(nullptr, host.get());
    const TBytes bytes(data, data + size);
    smbios.Clear();
    smbios.Reader().LoadFromStream(bytes);
    smbios.DecodeReader();
    // The same bytes as a bare table of every version family.
    for (uint8_t major : {2, 3}) {
        TSMBIOSHeader h;
        h.MajorVersion = major;
        h.MinorVersion = 9;
        smbios.Clear();
        smbios.Reader().LoadTable(h, bytes);
        smbios.DecodeReader();
        (void)smbios.InstalledMemory();
        (void)smbios.SystemString();
    }
    TSMBIOSHeader h;
    (void)FindTableInImage(bytes, h);
    return 0;
}
