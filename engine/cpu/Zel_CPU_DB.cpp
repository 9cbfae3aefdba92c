#include "engine/cpu/Zel_CPU_DB.h"

// In this order: where two rows share a key, the first wins.
const TCPUDBRecord kCPUDB[kCPUDBCount] = {
    {cvIntel, 6, 0x01, -1, 350, "P6", ""},
    {cvIntel, 6, 0x03, -1, 350, "P6", ""},
    {cvIntel, 6, 0x05, -1, 350, "P6", ""},
    {cvIntel, 6, 0x06, -1, 350, "P6", ""},
    {cvIntel, 6, 0x07, -1, 250, "P6", "Katmai"},
    {cvIntel, 6, 0x08, -1, 180, "P6", "Coppermine"},
    {cvIntel, 6, 0x09, -1, 130, "Pentium M", "Banias"},
    {cvIntel, 6, 0x0A, -1, 350, "P6", ""},
    {cvIntel, 6, 0x0B, -1, 130, "P6", "Tualatin"},
    {cvIntel, 6, 0x0D, -1, 90, "Pentium M", "Dothan"},
    {cvIntel, 6, 0x0E, -1, 65, "Modified Pentium M", "Yonah"},
    {cvIntel, 6, 0x0F, -1, 65, "Core", "Merom"},
    {cvIntel, 6, 0x15, -1, 90, "Pentium M", "Tolapai"},
    {cvIntel, 6, 0x16, -1, 65, "Core", "Merom L"},
    {cvIntel, 6, 0x17, -1, 45, "Penryn", "Wolfdale, Yorkfield"},
    {cvIntel, 6, 0x17, -1, 45, "Penryn", "Harpertown, QC, Wolfdale, Yorkfield"},
    {cvIntel, 6, 0x1A, -1, 45, "Nehalem", "Bloomfield, EP, WS"},
    {cvIntel, 6, 0x1C, -1, 45, "Bonnel", "Silverthorne, Diamondville, Pineview"},
    {cvIntel, 6, 0x1D, -1, 45, "Penryn", "Dunnington"},
    {cvIntel, 6, 0x1E, -1, 45, "Nehalem", "Lynnfield"},
    {cvIntel, 6, 0x1E, -1, 45, "Nehalem", "Clarksfield"},
    {cvIntel, 6, 0x1F, -1, 45, "Nehalem", "Auburndale, Havendale"},
    {cvIntel, 6, 0x25, -1, 32, "Westmere", "Arrandale, Clarkdale"},
    {cvIntel, 6, 0x26, -1, 45, "Bonnel", "Lincroft"},
    {cvIntel, 6, 0x27, -1, 32, "Saltwell", "Penwell"},
    {cvIntel, 6, 0x2A, -1, 32, "Sandy Bridge", "M, H"},
    {cvIntel, 6, 0x2C, -1, 32, "Westmere", "Gulftown, EP"},
    {cvIntel, 6, 0x2D, -1, 32, "Sandy Bridge", "E, EN, EP"},
    {cvIntel, 6, 0x2E, -1, 45, "Nehalem", "EX"},
    {cvIntel, 6, 0x2F, -1, 32, "Westmere", "EX"},
    {cvIntel, 6, 0x35, -1, 32, "Saltwell", "Cloverview"},
    {cvIntel, 6, 0x36, -1, 32, "Saltwell", "CedarView"},
    {cvIntel, 6, 0x37, -1, 22, "Silvermont", "Bay Trail"},
    {cvIntel, 6, 0x3A, -1, 22, "Ivy Bridge", "M, H, Gladden"},
    {cvIntel, 6, 0x3C, -1, 22, "Haswell", "S"},
    {cvIntel, 6, 0x3D, -1, 14, "Broadwell", "U, Y, S"},
    {cvIntel, 6, 0x3E, -1, 22, "Ivy Bridge", "E, EN, EP, EX"},
    {cvIntel, 6, 0x3F, -1, 22, "Haswell", "E, EP, EX"},
    {cvIntel, 6, 0x45, -1, 22, "Haswell", "ULT"},
    {cvIntel, 6, 0x46, -1, 22, "Haswell", "GT3E"},
    {cvIntel, 6, 0x47, -1, 14, "Broadwell", "H"},
    {cvIntel, 6, 0x4A, -1, 22, "Silvermont", "Tangier"},
    {cvIntel, 6, 0x4C, -1, 14, "Airmont", "Cherry Trail, Braswell"},
    {cvIntel, 6, 0x4D, -1, 22, "Silvermont", "Avoton, Rangeley"},
    {cvIntel, 6, 0x4E, -1, 14, "Skylake", "Y, U"},
    {cvIntel, 6, 0x4F, -1, 14, "Broadwel", "E, EP, EX"},
    {cvIntel, 6, 0x55, 4, 14, "Skylake", "SP, X, DE, W"},
    {cvIntel, 6, 0x55, 5, 14, "Cascade Lake", "SP, X, W"},
    {cvIntel, 6, 0x55, 6, 14, "Cascade Lake", "SP, X, W"},
    {cvIntel, 6, 0x55, 7, 14, "Cascade Lake", "SP, X, W"},
    {cvIntel, 6, 0x56, -1, 14, "Broadwel", "DE, Hewitt Lake"},
    {cvIntel, 6, 0x57, -1, 14, "Knights Landing", ""},
    {cvIntel, 6, 0x5A, -1, 22, "Silvermont", "Anniedale"},
    {cvIntel, 6, 0x5C, -1, 14, "Goldmont", "Apollo Lake, Broxton"},
    {cvIntel, 6, 0x5D, -1, 22, "Silvermont", "SoFIA"},
    {cvIntel, 6, 0x5E, -1, 14, "Skylake", "DT, H, S"},
    {cvIntel, 6, 0x5F, -1, 14, "Goldmont", "Denverton"},
    {cvIntel, 6, 0x66, -1, 10, "Cannon Lake", "U"},
    {cvIntel, 6, 0x6A, -1, 10, "Ice Lake", "X"},
    {cvIntel, 6, 0x6C, -1, 10, "Ice Lake", "D"},
    {cvIntel, 6, 0x7A, -1, 14, "Gemini Lake", ""},
    {cvIntel, 6, 0x7D, -1, 10, "Ice Lake", ""},
    {cvIntel, 6, 0x7E, -1, 10, "Ice Lake", "U, Y"},
    {cvIntel, 6, 0x85, -1, 14, "Knights Mill", ""},
    {cvIntel, 6, 0x86, -1, 10, "Tremont", "Elkhart Lake"},
    {cvIntel, 6, 0x8C, -1, 10, "Tiger Lake", "U"},
    {cvIntel, 6, 0x8D, -1, 10, "Tiger Lake", ""},
    {cvIntel, 6, 0x8E, 9, 14, "Kaby Lake", "Y, U"},
    {cvIntel, 6, 0x8E, 10, 14, "Coffee Lake", "U"},
    {cvIntel, 6, 0x8E, 11, 14, "Whiskey Lake", "U"},
    {cvIntel, 6, 0x8E, 12, 14, "Comet Lake", "U"},
    {cvIntel, 6, 0x97, -1, 10, "Alder Lake", "S"},
    {cvIntel, 6, 0x9A, -1, 10, "Alder Lake", "P"},
    {cvIntel, 6, 0x9D, -1, 10, "Sunny Cove", ""},
    {cvIntel, 6, 0x9E, 11, 14, "Coffee Lake", ""},
    {cvIntel, 6, 0x9E, 10, 14, "Coffee Lake", "S, H, E"},
    {cvIntel, 6, 0x9E, 13, 14, "Coffee Lake", ""},
    {cvIntel, 6, 0x9E, 12, 14, "Coffee Lake", ""},
    {cvIntel, 6, 0x9E, 9, 14, "Kaby Lake", "DT, H, S, X"},
    {cvIntel, 6, 0xA5, -1, 14, "Comet Lake", ""},
    {cvIntel, 6, 0xA6, -1, 14, "Comet Lake", "U, L"},
    {cvIntel, 6, 0xA7, -1, 14, "Rocket Lake", "S"},
    {cvIntel, 6, 0xB7, -1, 10, "Raptor Lake", "S"},
    {cvIntel, 6, 0xBA, -1, 10, "Raptor Lake", "P"},
    // Current Intel parts. Models: the Linux kernel's list of Intel family 6
    // models (arch/x86/include/asm/intel-family.h: SAPPHIRERAPIDS_X 0x8F,
    // EMERALDRAPIDS_X 0xCF, GRANITERAPIDS_X 0xAD, GRANITERAPIDS_D 0xAE,
    // ATOM_CRESTMONT_X 0xAF "Sierra Forest", ATOM_GRACEMONT 0xBE "Alderlake N",
    // RAPTORLAKE_S 0xBF, METEORLAKE 0xAC, METEORLAKE_L 0xAA, ARROWLAKE_H 0xC5,
    // ARROWLAKE 0xC6, ARROWLAKE_U 0xB5, LUNARLAKE_M 0xBD). Processes: the
    // "Lithography" of Intel's product specifications (ark.intel.com): Intel 7
    // (the 10 nm process the rows above give as 10), Intel 4, Intel 3, and
    // TSMC N3B for the compute tiles of Arrow Lake S/H and Lunar Lake.
    {cvIntel, 6, 0x8F, -1, 10, "Sapphire Rapids", "SP, X, W"},
    {cvIntel, 6, 0xCF, -1, 10, "Emerald Rapids", "SP"},
    {cvIntel, 6, 0xAD, -1, 3, "Granite Rapids", "AP, SP"},
    {cvIntel, 6, 0xAE, -1, 3, "Granite Rapids", "D"},
    {cvIntel, 6, 0xAF, -1, 3, "Sierra Forest", "SP"},
    {cvIntel, 6, 0xBE, -1, 10, "Alder Lake", "N"},
    {cvIntel, 6, 0xBF, -1, 10, "Raptor Lake", "S"},
    {cvIntel, 6, 0xAC, -1, 4, "Meteor Lake", "S"},
    {cvIntel, 6, 0xAA, -1, 4, "Meteor Lake", "H, U"},
    {cvIntel, 6, 0xC5, -1, 3, "Arrow Lake", "H"},
    {cvIntel, 6, 0xC6, -1, 3, "Arrow Lake", "S"},
    {cvIntel, 6, 0xB5, -1, 3, "Arrow Lake", "U"},
    {cvIntel, 6, 0xBD, -1, 3, "Lunar Lake", "V"},
    {cvIntel, 11, 0x00, -1, 45, "Knights Ferry", ""},
    {cvIntel, 11, 0x01, -1, 22, "Knights Corner", ""},
    {cvIntel, 15, 0x01, -1, 180, "Netburst", "Wilamette"},
    {cvIntel, 15, 0x02, -1, 180, "Netburst", "Northwood"},
    {cvIntel, 15, 0x03, -1, 180, "Netburst", "Prescott"},
    {cvIntel, 15, 0x04, -1, 180, "Netburst", "Prescott"},
    {cvIntel, 15, 0x06, -1, 180, "Netburst", ""},
    {cvAmd, 18, 0x00, -1, 32, "Llano", "Llano"},
    {cvAmd, 20, 0x00, -1, 32, "Bobcat", "Desna,Ontario,Zacate"},
    {cvAmd, 21, 0x00, -1, 32, "Bulldozer", "Zurich, Valencia"},
    {cvAmd, 21, 0x01, -1, 32, "Bulldozer", "Zurich, Valencia"},
    {cvAmd, 21, 0x10, -1, 32, "Piledriver", "Richland, Vishera, Delhi, Seoul, Abu Dhabi"},
    {cvAmd, 21, 0x11, -1, 32, "Piledriver", "Trinity"},
    {cvAmd, 21, 0x30, -1, 28, "Steamroller", "Kaveri"},
    {cvAmd, 21, 0x38, -1, 28, "Steamroller", "Godavari"},
    {cvAmd, 21, 0x60, -1, 28, "Excavator", "Carrizo"},
    {cvAmd, 21, 0x65, -1, 28, "Excavator", "Bristol Ridge"},
    {cvAmd, 21, 0x70, -1, 28, "Excavator", "Stoney Ridge"},
    {cvAmd, 22, 0x00, -1, 0, "Jaguar", "Kabini, Temash"},
    {cvAmd, 22, 0x30, -1, 0, "Puma", "Beema, Steppe Eagle"},
    {cvAmd, 23, 0x01, 1, 14, "Zen", "Whitehaven, Summit Ridge"},
    {cvAmd, 23, 0x01, 2, 14, "Zen", "Naples"},
    {cvAmd, 23, 0x08, -1, 12, "Zen+", "Colfax, Pinnacle Ridge"},
    {cvAmd, 23, 0x11, -1, 14, "Zen", "Raven Ridge, Snowy Owl"},
    {cvAmd, 23, 0x18, -1, 12, "Zen+", "Picasso"},
    {cvAmd, 23, 0x20, -1, 14, "Zen 2", "Raven2"},
    {cvAmd, 23, 0x20, 1, 14, "Zen", "Dali"},
    {cvAmd, 23, 0x31, -1, 14, "Zen 2", "Castle Peak/Rome"},
    {cvAmd, 23, 0x60, -1, 7, "Zen 2", "Renoir/Gray Hawk"},
    {cvAmd, 23, 0x68, -1, 7, "Zen 2", "Lucienne"},
    {cvAmd, 23, 0x71, -1, 7, "Zen 2", "Matisse"},
    {cvAmd, 23, 0x90, -1, 7, "Zen 2", "Van Gogh"},
    {cvAmd, 23, 0xA0, -1, 7, "Zen 2", "Mendocino"},
    {cvAmd, 24, 0x00, -1, 14, "Zen", "Dhyana"},
    {cvAmd, 25, 0x50, -1, 7, "Zen 3", "Cezanne"},
    {cvAmd, 25, 0x40, -1, 7, "Zen 3", "Rembrant"},
    {cvAmd, 25, 0x21, -1, 7, "Zen 3", "Vermeer"},
    {cvAmd, 25, 0x01, -1, 7, "Zen 3", "Milan"},
    {cvAmd, 25, 0x00, -1, 7, "Zen 3", "Milan"},
    // Zen 4 is made in 5 nm (TSMC N5; the monolithic Phoenix parts in N4).
    {cvAmd, 25, 0x60, -1, 5, "Zen 4", "Raphael"},
    {cvAmd, 25, 0x70, -1, 4, "Zen 4", "Phoenix"},
    // Current AMD parts. Family and model: the titles of AMD's Processor
    // Programming Reference (PPR) and revision guides for each family/model
    // (amd.com documentation hub: "Family 19h Model 01h" Milan, "Model 08h"
    // Chagall, "Model 11h" Genoa, "Model 18h" Storm Peak, "Model 21h"
    // Vermeer, "Model 44h" Rembrandt, "Model 50h" Cezanne/Barcelo, "Model 61h"
    // Raphael/Dragon Range, "Model 74h/75h/78h" Phoenix/Hawk Point/Phoenix 2,
    // "Model A0h" Bergamo/Siena; "Family 1Ah Model 02h" and "Model 11h" Turin,
    // "Model 24h" Strix Point, "Model 44h" Granite Ridge/Fire Range, "Model
    // 60h" Krackan Point, "Model 70h" Strix Halo). Processes: AMD's product
    // pages ("Process Technology for CPU Cores"): Zen 3 TSMC 7 nm, Zen 3+ 6 nm,
    // Zen 4 5 nm and 4 nm (Phoenix, Hawk Point), Zen 5 4 nm, Zen 5c Turin 3 nm.
    {cvAmd, 25, 0x08, -1, 7, "Zen 3", "Chagall"},
    {cvAmd, 25, 0x44, -1, 6, "Zen 3+", "Rembrandt"},
    {cvAmd, 25, 0x11, -1, 5, "Zen 4", "Genoa"},
    {cvAmd, 25, 0x18, -1, 5, "Zen 4", "Storm Peak"},
    {cvAmd, 25, 0x61, -1, 5, "Zen 4", "Raphael, Dragon Range"},
    {cvAmd, 25, 0x74, -1, 4, "Zen 4", "Phoenix"},
    {cvAmd, 25, 0x75, -1, 4, "Zen 4", "Hawk Point"},
    {cvAmd, 25, 0x78, -1, 4, "Zen 4", "Phoenix 2"},
    {cvAmd, 25, 0xA0, -1, 5, "Zen 4c", "Bergamo, Siena"},
    {cvAmd, 26, 0x02, -1, 4, "Zen 5", "Turin"},
    {cvAmd, 26, 0x11, -1, 3, "Zen 5c", "Turin Dense"},
    {cvAmd, 26, 0x24, -1, 4, "Zen 5", "Strix Point"},
    {cvAmd, 26, 0x44, -1, 4, "Zen 5", "Granite Ridge, Fire Range"},
    {cvAmd, 26, 0x60, -1, 4, "Zen 5", "Krackan Point"},
    {cvAmd, 26, 0x70, -1, 4, "Zen 5", "Strix Halo"},
};
static_assert(sizeof kCPUDB / sizeof kCPUDB[0] == kCPUDBCount, "kCPUDBCount counts the rows");

bool LookupCPUDB(TCpuVendor vendor, int family, int modelEx, int stepping, TCPUDBRecord& out)
{
    for (const auto& row : kCPUDB) {
        if (row.Vendor == vendor && row.Family == family && row.ModelEx == modelEx &&
            (row.Stepping == -1 || row.Stepping == stepping)) {
            out = row;
            return true;
        }
    }
    // Bit containment alone lets a new model fall onto a row decades older
    // (family 6 model $AA would become a 180 nm Pentium III core); it is only
    // taken within the same model line.
    for (const auto& row : kCPUDB) {
        if (row.Vendor == vendor && row.Family == family && (row.ModelEx & modelEx) == row.ModelEx &&
            (row.ModelEx & 0xF0) == (modelEx & 0xF0)) {
            out = row;
            return true;
        }
    }
    return false;
}
