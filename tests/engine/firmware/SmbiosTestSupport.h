#pragma once
// Helpers of the SMBIOS tests: the independent tool's text output parsed into
// blocks, and a builder for the small tables of the edge cases.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/firmware/Torvik_Firmware.h"

// One "Handle 0x...., DMI type N, L bytes" block of the tool's output.
struct TDmiBlock {
    int Type = -1;
    int Length = 0;
    std::string Title;
    std::vector<std::pair<std::string, std::string>> Fields;  // first-level "Key: value"
    std::vector<std::string> Items;                           // second-level lines, trimmed
    bool Has(const std::string& key) const;
    std::string Get(const std::string& key) const;  // "" when absent
};

struct TDmiDump {
    std::string Version;  // "3.1.1" of "SMBIOS 3.1.1 present."
    std::vector<TDmiBlock> Blocks;
    std::vector<const TDmiBlock*> OfType(int type) const;
};

TDmiDump ParseDmidecode(const std::string& text);

// "16 GB", "512 kB", "2 TB" in bytes; -1 when it is no size.
int64_t ParseDmiSize(const std::string& text);

// Builds a table structure by structure.
class TTableBuilder {
public:
    // A structure with the given formatted area (type, length and handle are
    // filled in) and its strings.
    TTableBuilder& Add(uint8_t type, std::vector<uint8_t> area, const std::vector<std::string>& strings = {});
    TTableBuilder& Raw(const std::vector<uint8_t>& bytes);
    TTableBuilder& End();
    const TBytes& Bytes() const { return FBytes; }

private:
    TBytes FBytes;
    uint16_t FHandle = 0;
};

// A formatted area of `length` bytes (header included), zero-filled, with
// little-endian helpers.
struct TArea {
    explicit TArea(std::size_t length) : Bytes(length, 0) {}
    TArea& B(std::size_t o, uint8_t v);
    TArea& W(std::size_t o, uint16_t v);
    TArea& D(std::size_t o, uint32_t v);
    TArea& Q(std::size_t o, uint64_t v);
    std::vector<uint8_t> Bytes;
};

// The 31-byte 2.x entry point (with its _DMI_ half) for a table of the given
// length at `address`.
TBytes EntryPoint2(uint8_t major, uint8_t minor, uint16_t length, uint32_t address, uint16_t count,
                   uint8_t bcdRevision = 0);
// The 24-byte 3.x entry point.
TBytes EntryPoint3(uint8_t major, uint8_t minor, uint8_t docrev, uint32_t maxSize, uint64_t address);

// Writes the kernel's view of a dump file (an entry point at 0, the table at
// 0x20) into the machine tree `root`: sys/firmware/dmi/tables/DMI holds the
// table and smbios_entry_point an entry point built for it.
void WriteKernelTables(const std::string& dumpFile, const std::string& root);

// A recorded machine with nothing in it, for components that decode tables
// given to them by hand.
std::string EmptyMachine();
