// The record decoders on small built tables: the cases the corpus lacks.

#include <gtest/gtest.h>

#include "SmbiosTestSupport.h"
#include "TestSupport.h"
#include "engine/firmware/Zel_SMBIOS.h"

namespace {

// Builds small SMBIOS tables in memory, decodes them and compares the decoded values with
// hand-computed ones. Each test fills a TTableBuilder with structures, setting bytes by their
// offset in the structure, and passes it to Decode with a major and minor version. Because the
// version comes from the caller and not from the table, one table can be decoded several times to
// show which fields a version unlocks. TDecoded keeps the decoder together with the host it was
// built on, and the tests read results through its arrow operator.
struct TDecoded {
    // The decoder is constructed with a raw pointer to this host, so the host must outlive it.
    // Members are destroyed in reverse order of declaration, so keeping host above s destroys the
    // decoder first.
    std::unique_ptr<platform::Host> host;
    std::unique_ptr<TTorvik_SMBIOS> s;
    TTorvik_SMBIOS* operator->() { return s.get(); }
};

// Returning the pair by value is fine for the decoder's raw host pointer: moving a unique_ptr does
// not move the object it owns.
TDecoded Decode(uint8_t major, uint8_t minor, const TTableBuilder& t)
{
    TDecoded d;
    d.host = platform::makeSnapshotHost(EmptyMachine());
    d.s = std::make_unique<TTorvik_SMBIOS>(nullptr, d.host.get());
    TSMBIOSHeader h;
    h.MajorVersion = major;
    h.MinorVersion = minor;
    // The header has to carry the version before this call, and the table has to be loaded before
    // DecodeReader walks it.
    d.s->Reader().LoadTable(h, t.Bytes());
    d.s->DecodeReader();
    return d;
}

// Gives a device record that is long enough for the later fields, with bit 7 (synchronous) set in
// the detail word at 0x13. A size of 0 stands for an empty socket, and the default type 0x1A
// decodes as DDR4. Callers chain further writes to override single fields.
TArea MemoryDevice(uint16_t size, uint8_t type = 0x1A)
{
    TArea a(0x54);
    a.W(0x08, 64).W(0x0A, 64).W(0x0C, size).B(0x0E, 0x09).B(0x12, type).W(0x13, 0x0080);
    return a;
}

}  // namespace

TEST(SmbiosRecords, ClearedStateAndItsExceptions)
{
    // The table holds no structures at all, so every value below is what the decoder reports when
    // nothing was found.
    auto d = Decode(3, 0, TTableBuilder());
    EXPECT_EQ(d->ChassisModel(), smchUnknown);
    EXPECT_EQ(d->MemCtrlSupportedInterleave(), smisUnknown);
    EXPECT_EQ(d->MemCtrlCurrentInterleave(), smisUnknown);
    EXPECT_EQ(d->PMALocation(), pmalUnknown);
    EXPECT_EQ(d->PMAUse(), pmauUnknown);
    EXPECT_EQ(d->PMAErrorCorrectionType(), pmaectUnknown);
    // The security settings are two-bit fields in which 3 means unknown, so their cleared value is
    // 3 and not 0.
    EXPECT_EQ(d->HardwareSecurity().PowerOnPassword, 3);
    EXPECT_EQ(d->HardwareSecurity().FrontPanelReset, 3);
    EXPECT_EQ(d->InstalledMemory(), 0u);
    EXPECT_EQ(d->MemoryType(), "");
    EXPECT_EQ(d->ProcessorCount(), 0);
    // An index outside the list, here 0 of 0 and -1 below, yields an empty record rather than an
    // error.
    EXPECT_EQ(d->Processor(0).Version, "");
    EXPECT_EQ(d->MemoryDevice(-1).Size, 0u);
    EXPECT_EQ(d->VersionString(), "3.0.0");
}

TEST(SmbiosRecords, ProcessorsInTableOrderWithTheirVersionRules)
{
    TTableBuilder t;
    // Byte 0x10, the number of the version string, stays unset here, which leads to the generated
    // name checked below. The words at 0x2A, 0x2C and 0x2E repeat the core and thread counts in a
    // wider form, with values above 255 that the byte fields could not hold.
    t.Add(4, TArea(0x30).B(0x04, 1).B(0x11, 0x8C).W(0x12, 100).W(0x16, 3600).B(0x19, 0x38).B(0x23, 8).B(0x24, 8)
                 .B(0x25, 16).W(0x2A, 300).W(0x2C, 299).W(0x2E, 600).Bytes,
          {"CPU0"});
    // A structure of another type between the two processors shows that processor indexes count
    // type 4 records and not table positions.
    t.Add(17, MemoryDevice(0).Bytes);
    t.Add(4, TArea(0x30).B(0x04, 1).B(0x10, 2).B(0x11, 0x02).Bytes, {"CPU1", "Xeon"});
    t.End();
    auto v30 = Decode(3, 0, t);
    ASSERT_EQ(v30->ProcessorCount(), 2);
    const auto p0 = v30->Processor(0);
    EXPECT_EQ(p0.Socket, "CPU0");
    EXPECT_EQ(p0.Version, "Processor_0");  // no version string
    // With bit 7 set, the low seven bits of 0x8C give tenths of a volt: 0x0C is 12, so 1.2 V.
    EXPECT_DOUBLE_EQ(p0.Voltage, 1.2);
    EXPECT_EQ(p0.ExternalClock, 100);
    EXPECT_EQ(p0.Frequency, 3600);
    EXPECT_EQ(p0.Upgrade, smuSocketSP3r2);
    EXPECT_EQ(p0.CoreCount, 8);  // the wide counts only from 3.5 on
    EXPECT_EQ(v30->Processor(1).Version, "Xeon");
    // With bit 7 clear the byte is a set of flags instead, and bit 1 (0x02) stands for 3.3 V.
    EXPECT_DOUBLE_EQ(v30->Processor(1).Voltage, 3.3);
    auto v35 = Decode(3, 5, t);
    EXPECT_EQ(v35->Processor(0).CoreCount, 300);
    EXPECT_EQ(v35->Processor(0).CoreEnabled, 299);
    EXPECT_EQ(v35->Processor(0).ThreadCount, 600);
    auto v24 = Decode(2, 4, t);
    // Version 2.4 predates the core count bytes, so they are ignored although the structure is
    // long enough to hold them.
    EXPECT_EQ(v24->Processor(0).CoreCount, 0);
}

TEST(SmbiosRecords, MemoryDeviceSizesAndDerivedValues)
{
    TTableBuilder t;
    // A size word of 0x7FFF says that the real size, in megabytes, is in the doubleword at 0x1C.
    t.Add(17, MemoryDevice(0x7FFF).D(0x1C, 65536).Bytes);  // 64 GB in the extended field
    t.Add(17, MemoryDevice(0x8200, 0x18).Bytes);          // 512 KB, kilobyte granularity
    t.Add(17, MemoryDevice(0).Bytes);                     // empty socket
    // The second write to 0x13 replaces the helper's 0x0080. The new value 0x2080 has bits 7 and
    // 13 set, synchronous and registered.
    t.Add(17, MemoryDevice(8192, 0x22).W(0x13, 0x2080).Bytes);
    t.End();
    auto v30 = Decode(3, 0, t);
    ASSERT_EQ(v30->MemoryDeviceCount(), 4);
    EXPECT_EQ(v30->MemoryDevice(0).Size, 65536u);
    EXPECT_EQ(v30->MemoryDevice(0).SizeB, 65536ull << 20);
    EXPECT_EQ(v30->MemoryDevice(1).SizeB, 512u * 1024);
    EXPECT_EQ(v30->MemoryDevice(2).SizeB, 0u);
    EXPECT_EQ(v30->MemoryDevice(3).TypeDetails, (1u << mtdSynchronous) | (1u << mtdRegistered));
    EXPECT_EQ(v30->MemoryDevice(3).Device, smmdDDR5);
    // The total is summed in bytes, since one device is sized in kilobytes: 64 GB + 512 KB + 0 + 8
    // GB. The ull suffixes keep the shifts from overflowing 32 bits.
    EXPECT_EQ(v30->InstalledMemory(), (65536ull << 20) + 512 * 1024 + (8192ull << 20));
    // The sockets hold DDR4, DDR3 and DDR5 parts; the type of the first filled one is reported.
    EXPECT_EQ(v30->MemoryType(), "DDR4");
    auto v26 = Decode(2, 6, t);
    // The extended size field is not read for 2.6, so 0x7FFF is taken literally as 32767 MB.
    EXPECT_EQ(v26->MemoryDevice(0).Size, 0x7FFFu);
    EXPECT_EQ(v26->MemoryDevice(0).SizeB, 0x7FFFull * 1048576);

    TTableBuilder empty;
    empty.Add(17, MemoryDevice(0).Bytes).Add(17, MemoryDevice(0x400, 0x18).Bytes).End();
    auto e = Decode(3, 0, empty);
    EXPECT_EQ(e->MemoryType(), "DDR3");  // empty sockets are skipped
    EXPECT_EQ(MemoryDeviceTypeText(smmdHBM2), "HBM2 (High Bandwidth Memory Generation 2)");
    // A value beyond the enumeration gives an empty text.
    EXPECT_EQ(MemoryDeviceTypeText(200), "");
}

TEST(SmbiosRecords, VersionGatedMemoryFields)
{
    TTableBuilder t;
    // The two speeds differ on purpose: 0x15 holds the rated 3200 and 0x20 the configured 2933, so
    // mixing up MaxSpeed and Speed would show. The same structure is then decoded under three
    // versions.
    t.Add(17, MemoryDevice(0x4000).B(0x17, 1).B(0x1A, 2).W(0x15, 3200).W(0x20, 2933).W(0x22, 1200).W(0x26, 1350)
                  .B(0x28, 3).W(0x2C, 0x80CE).Bytes,
          {"Samsung", "M378A"});
    t.End();
    auto v22 = Decode(2, 2, t);
    // The structure is long enough and its string exists, so only the version 2.2 can keep these
    // fields empty.
    EXPECT_EQ(v22->MemoryDevice(0).Manufacturer, "");
    EXPECT_EQ(v22->MemoryDevice(0).Speed, 0);
    auto v27 = Decode(2, 7, t);
    EXPECT_EQ(v27->MemoryDevice(0).Manufacturer, "Samsung");
    EXPECT_EQ(v27->MemoryDevice(0).PartNumber, "M378A");
    EXPECT_EQ(v27->MemoryDevice(0).MaxSpeed, 3200);
    EXPECT_EQ(v27->MemoryDevice(0).Speed, 2933);
    EXPECT_EQ(v27->MemoryDevice(0).ConfiguredVoltage, 1350);
    // The technology byte at 0x28 is already in the table but counts only from a later version on;
    // the 3.2 decode below reads it as mtDRAM.
    EXPECT_EQ(v27->MemoryDevice(0).MemoryTechnology, mtNA);
    auto v32 = Decode(3, 2, t);
    EXPECT_EQ(v32->MemoryDevice(0).MemoryTechnology, mtDRAM);
    EXPECT_EQ(v32->MemoryDevice(0).ModuleManufacturerID, 0x80CE);
    // A 2.7 structure of the 2.7 length has no voltage words.
    TTableBuilder shortDevice;
    TArea a = MemoryDevice(0x4000);
    // Cuts the record just before the minimum voltage at 0x22. The strings of a structure follow
    // its fixed part directly, so a read that trusted the version alone would pick up the letter X
    // as a voltage. Version and length must both allow a field.
    a.Bytes.resize(0x22);
    shortDevice.Add(17, a.Bytes, {"X"}).End();
    EXPECT_EQ(Decode(3, 2, shortDevice)->MemoryDevice(0).MinimumVoltage, 0);
}

TEST(SmbiosRecords, BiosSizeAndCharacteristics)
{
    struct Case {
        const char* name;
        uint8_t romSize;
        uint16_t extended;
        uint64_t bytes;
    };
    // A size byte n means (n + 1) x 64 KB, so 0x0F gives 1 MB and the extended word is ignored.
    // With 0xFF the extended word takes over: its top two bits select the unit and the rest is the
    // amount, so 0x4010 is 16 GB and 0x0020 is 32 MB. If that word is zero, the byte formula
    // applies again: 256 x 64 KB = 16 MB.
    const Case cases[] = {
        {"gigabyte unit", 0xFF, 0x4010, 16ull << 30},
        {"megabyte unit", 0xFF, 0x0020, 32ull << 20},
        {"zero extended size", 0xFF, 0, 256ull * 65536},
        {"size byte", 0x0F, 0x4010, 16ull * 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTableBuilder t;
        // Three flags come from the quadword at 0x0A (bits 7, 11 and 31) and two from the
        // extension bytes: bit 0 of 0x12 for ACPI, bit 3 of 0x13 for UEFI.
        t.Add(0, TArea(0x1A).B(0x09, c.romSize).Q(0x0A, (1u << 7) | (1u << 11) | (1ull << 31)).B(0x12, 0x01)
                     .B(0x13, 0x08).W(0x18, c.extended).Bytes)
            .End();
        auto d = Decode(3, 1, t);
        EXPECT_EQ(d->BIOSSize(), c.bytes);
        // Comparing the whole mask also proves that no further flag is set.
        EXPECT_EQ(d->BIOSCharacteristics(), (1u << smbcPCI) | (1u << smbcFlashBIOS) | (1u << smbcNECPC98) |
                                                (1u << smbcACPI) | (1u << smbcUEFISpec));
    }
    // Bit 3: characteristics not supported; the extension bytes still count.
    TTableBuilder t;
    // Bit 7 would mean PCI, but bit 3 voids the whole quadword, so ACPI from the extension byte is
    // all that remains.
    t.Add(0, TArea(0x18).Q(0x0A, (1u << 3) | (1u << 7)).B(0x12, 0x01).Bytes).End();
    EXPECT_EQ(Decode(2, 4, t)->BIOSCharacteristics(), 1u << smbcACPI);
}

TEST(SmbiosRecords, SlotTypesAndPeerGroups)
{
    struct Case {
        uint8_t raw;
        int ordinal;
    };
    // Raw slot codes have gaps while the enumeration is continuous, so the decoder translates
    // rather than casts. Codes in a gap (0x28, 0xB7), below the first (0x00) or past the last
    // (0xC7) become 255, for which there is no member.
    const Case cases[] = {{0xA5, smstPCIE},   {0xB8, smstPCIEG4}, {0xBD, smstPCIEG4X16}, {0xC4, smstPCIEG6},
                          {0x30, smstCXLFlexBus}, {0xB7, 255},    {0x27, smstOCPNIC30LFF}, {0x01, smstOther},
                          {0x00, 255},        {0xC7, 255},        {0x28, 255}};
    for (const auto& c : cases) {
        TTableBuilder t;
        t.Add(9, TArea(0x11).B(0x05, c.raw).Bytes, {"S"}).End();
        // The cast prints the raw code as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(Decode(3, 2, t)->SystemSlot(0).Typ, c.ordinal) << int(c.raw);
    }
    TTableBuilder t;
    // The record claims one peer group but ends at 0x13, exactly where the groups would begin. The
    // decoder must then drop the count instead of reading past the end.
    t.Add(9, TArea(0x11 + 2).B(0x05, 0xA5).B(0x07, 4).W(0x09, 7).B(0x0F, 2).B(0x10, 0x01).B(0x12, 1).Bytes);
    // One five-byte peer group lies at 0x13 to 0x17, and the fields behind it move with the group
    // count: 0x13 + 5 x 1 = 0x18 for Info, then the width at 0x19 and the pitch at 0x1A.
    t.Add(9, TArea(0x1C).B(0x05, 0xB6).B(0x12, 1).W(0x13, 1).B(0x15, 3).B(0x16, 0x10).B(0x17, 8).B(0x18, 5)
                 .B(0x19, 16).W(0x1A, 2010).Bytes,
          {"PCIE1"});
    t.End();
    auto d = Decode(3, 4, t);
    ASSERT_EQ(d->SystemSlotCount(), 2);
    const auto s0 = d->SystemSlot(0);
    EXPECT_EQ(s0.Designation, "Slot_0");
    EXPECT_EQ(s0.PeerGroupingCount, 0);  // 5 x 1 + 0x13 exceeds the length
    EXPECT_EQ(s0.Usage, smsuInUse);
    EXPECT_EQ(s0.ID, 7);
    EXPECT_EQ(s0.BusNumber, 2);
    // Byte 0x10 packs the device number in its upper five bits and the function in its lower
    // three: 0x01 is device 0, function 1.
    EXPECT_EQ(s0.DevNumber, 0);
    EXPECT_EQ(s0.FuncNumber, 1);
    const auto s1 = d->SystemSlot(1);
    ASSERT_EQ(s1.PeerGroupingCount, 1);
    EXPECT_EQ(s1.PeerGroups[0].Segment, 1);
    EXPECT_EQ(s1.PeerGroups[0].Bus, 3);
    EXPECT_EQ(s1.PeerGroups[0].DataBusWidth, 8);
    EXPECT_EQ(s1.Info, 5);
    EXPECT_EQ(s1.PhysWidth, 16);
    EXPECT_EQ(s1.Pitch, 2010);
}

TEST(SmbiosRecords, PhysicalMemoryArray)
{
    struct Case {
        uint8_t location;
        int expected;
    };
    for (const Case c : {Case {0xA1, pmalPC98C24}, Case {3, pmalSystemBoard}, Case {0xA3, pmalPC98LocalBus}}) {
        TTableBuilder t;
        // 0x80000000 in the doubleword at 0x07 refers to the quadword at 0x0F, which holds the
        // capacity in bytes, here 2 TB. That quadword ends exactly at the structure length, 0x0F +
        // 8 = 0x17.
        t.Add(16, TArea(0x17).B(0x04, c.location).B(0x05, 3).B(0x06, 6).D(0x07, 0x80000000).W(0x0D, 4)
                      .Q(0x0F, 2ull << 40).Bytes)
            .End();
        auto d = Decode(2, 7, t);
        // Location codes from 0xA0 up form a second range that has to be mapped onto the
        // continuous enumeration, next to plain codes such as 3.
        EXPECT_EQ(d->PMALocation(), c.expected);
        EXPECT_EQ(d->PMAUse(), pmauSystemMemory);
        EXPECT_EQ(d->PMAErrorCorrectionType(), pmaectMultibitECC);
        EXPECT_EQ(d->PMAMaximumCapacity(), int64_t(2) << 40);
        EXPECT_EQ(d->PMANumberOfMemoryDevices(), 4);
        // Before 2.7 the capacity stays as stored.
        EXPECT_EQ(Decode(2, 6, t)->PMAMaximumCapacity(), 0x80000000);
    }
}

TEST(SmbiosRecords, SystemBoardAndChassis)
{
    TTableBuilder t;
    // The quadwords are stored low byte first, so the 16 UUID bytes lie in the table as 00, 01, up
    // to 0F. The expected text lists them in that order, with no group swapped.
    t.Add(1, TArea(0x1B).B(0x04, 1).B(0x05, 2).B(0x06, 3).Q(0x08, 0x0706050403020100ull)
                 .Q(0x10, 0x0F0E0D0C0B0A0908ull).Bytes,
          {"  LENOVO ", "20AN", "ThinkPad T440p"});
    t.Add(2, TArea(0x11).B(0x04, 1).B(0x05, 2).B(0x0A, 3).W(0x0B, 3).B(0x0D, 10).B(0x0E, 1).W(0x0F, 0x44).Bytes,
          {"LENOVO", "20ANCTO1WW", "Default string"});
    // Byte 0x13 gives two contained elements and 0x14 their size of three bytes, so they start at
    // 0x15 and 0x18. The SKU string number comes after them, in the last byte.
    t.Add(3, TArea(0x1C).B(0x05, 0x8A).B(0x11, 2).B(0x12, 1).B(0x13, 2).B(0x14, 3).B(0x18, 0xAB).B(0x1B, 1)
                 .Bytes,
          {"SKU-1"});
    t.End();
    auto d = Decode(2, 7, t);
    EXPECT_EQ(d->SystemUUID(), "000102030405060708090A0B0C0D0E0F");
    // The spaces around the manufacturer are trimmed before the parts are joined.
    EXPECT_EQ(d->SystemString(), "LENOVO ThinkPad T440p");
    EXPECT_EQ(d->MainBoardType(), 10);
    EXPECT_EQ(d->MainBoardLocationInChassis(), "Default string");
    EXPECT_EQ(d->MainBoardContainedObjectHandles(0), 0x44);
    EXPECT_EQ(d->ChassisModel(), smchNotebook);  // the lock bit is masked off
    EXPECT_EQ(d->ChassisHeight(), 2);
    ASSERT_EQ(d->ChassisContainedElementCount(), 2);
    EXPECT_EQ(d->ChassisContainedElements(0), (TBytes {0, 0, 0}));
    EXPECT_EQ(d->ChassisContainedElements(1), (TBytes {0xAB, 0, 0}));
    EXPECT_EQ(d->ChassisSKUNumber(), "SKU-1");  // at 0x15 + 2 x 3

    struct Case {
        const char* version, *model, *maker, *expected;
    };
    // The cases cover the choice of the model text: a descriptive version wins over the model, a
    // bare number such as 1.0 or an empty version gives way to it, a maker already contained at
    // the start of the model is not repeated, and with neither maker nor model the version stands
    // alone.
    const Case names[] = {
        {"ThinkPad T440p", "20AN", "LENOVO", "LENOVO ThinkPad T440p"},
        {"1.0", "OptiPlex 7050", "Dell Inc.", "Dell Inc. OptiPlex 7050"},
        {"", "Dell OptiPlex", "Dell", "Dell OptiPlex"},
        {"V1", "", "", "V1"},
    };
    for (const auto& n : names) {
        TTableBuilder s;
        std::vector<std::string> strings;
        TArea a(0x1B);
        uint8_t k = 0;
        // Strings are numbered from 1 in the order they are added, so number and offset must
        // advance together. Empty texts are left out and their offset stays unset: in a
        // structure's string list an empty string would mark the end. In the third case the maker
        // becomes 1, the model 2, and 0x06 refers to nothing.
        for (auto [offset, text] : {std::pair {0x04, n.maker}, std::pair {0x05, n.model}, std::pair {0x06, n.version}})
            if (*text) {
                strings.push_back(text);
                a.B(static_cast<std::size_t>(offset), ++k);
            }
        s.Add(1, a.Bytes, strings).End();
        EXPECT_EQ(Decode(3, 0, s)->SystemString(), n.expected) << n.version;
    }
}

TEST(SmbiosRecords, EnumerationNames)
{
    EXPECT_EQ(EnumMemberName(TSMBIOS_SlotTypeInfo, smstPCIEX16), "smstPCIEX16");
    // 255 is what the decoder stores for an unlisted slot code, so its name has to be empty.
    EXPECT_EQ(EnumMemberName(TSMBIOS_SlotTypeInfo, 255), "");
    // Checking the last member catches a name list that has slipped against its enumeration or
    // lost an entry.
    EXPECT_EQ(EnumMemberName(TSMBIOS_UpgradeInfo, kTSMBIOS_UpgradeCount - 1), "smuSocketBGA2833");
    EXPECT_EQ(EnumMemberName(TSMBIOS_ConnectorTypeInfo, 35), "smcUSBTypeC");
    EXPECT_EQ(std::string(TSMBIOS_ChassisInfo.TypeName), "TSMBIOS_Chassis");
}

TEST(SmbiosAuxiliary, PortsCachesModulesAndOnBoardDevices)
{
    TTableBuilder t;
    t.Add(8, TArea(9).B(0x05, 0x00).B(0x07, 0xA0).B(0x08, 0xA1).Bytes);
    t.Add(8, TArea(9).B(0x04, 1).B(0x05, 0xFF).B(0x06, 2).B(0x07, 0x23).B(0x08, 0xFF).Bytes, {"J1", "USB-C"});
    t.Add(8, TArea(9).B(0x07, 0x12).B(0x08, 0x10).Bytes);
    // Bit 15 of a cache size selects 64 KB units: 0x8010 is 16 x 64 = 1024 KB, while 512 without
    // that bit is in plain kilobytes. The SRAM word 0x0012 has bits 1 and 4 set.
    t.Add(7, TArea(0x13).W(0x07, 0x8010).W(0x09, 512).W(0x0D, 0x0012).B(0x0F, 5).B(0x11, 5).B(0x12, 7).Bytes);
    // At length 0x0F the record ends before the speed, type and associativity bytes, so these must
    // come out as unknown rather than be read from the string that follows.
    t.Add(7, TArea(0x0F).B(0x04, 1).W(0x07, 64).W(0x09, 64).W(0x0D, 0x0040).Bytes, {"L1"});
    // The low seven bits of the size byte are normally a power of two in megabytes, but 0x7F is
    // reserved for an empty socket.
    t.Add(6, TArea(0x0C).B(0x04, 1).B(0x06, 60).W(0x07, 0x0500).B(0x09, 0x7F).Bytes, {"SIMM1"});
    t.Add(6, TArea(0x0C).B(0x09, 0x8A).Bytes);
    t.Add(6, TArea(0x0C).B(0x09, 0x20).Bytes);  // 2^32 MB does not fit
    // Devices are two-byte pairs from offset 4 on, so the count is (length - 4) / 2. Bit 7 of the
    // first byte is the enabled flag and the rest the type: 0x83 is an enabled type 3, 0x05 a
    // disabled type 5.
    t.Add(10, TArea(8).B(0x04, 0x83).B(0x05, 1).B(0x06, 0x05).B(0x07, 2).Bytes, {"Video", "LAN"});
    t.Add(10, TArea(6).B(0x04, 0x94).Bytes);  // code beyond the list
    // 0x33 splits into device 6 (upper five bits) and function 3 (lower three), and 0x85 is an
    // enabled type 5.
    t.Add(41, TArea(0x0B).B(0x04, 1).B(0x05, 0x85).B(0x06, 1).W(0x07, 0).B(0x09, 0x1F).B(0x0A, 0x33).Bytes,
          {" Onboard LAN "});
    t.End();
    auto d = Decode(3, 2, t);
    ASSERT_EQ(d->PortCount(), 3);
    EXPECT_EQ(d->Port(0).ExternalConnector, smctPC98);
    EXPECT_EQ(d->Port(0).Typ, smpt8251FIFO);  // 0xA1 - 126
    EXPECT_EQ(d->Port(0).ExternalDesignator, "PortSlot_0");
    EXPECT_EQ(d->Port(1).InternalConnector, smctOther);
    EXPECT_EQ(d->Port(1).ExternalConnector, smcUSBTypeC);
    EXPECT_EQ(d->Port(1).Typ, smptOther);
    EXPECT_EQ(d->Port(1).ExternalDesignator, "USB-C");
    EXPECT_EQ(d->Port(2).ExternalConnector, smctAccessBus);
    EXPECT_EQ(d->Port(2).Typ, smptUSB);

    ASSERT_EQ(d->CacheCount(), 2);
    EXPECT_EQ(d->Cache(0).MaxSize, 1024u);  // 64 KB granularity
    EXPECT_EQ(d->Cache(0).InstalledSize, 512u);
    EXPECT_EQ(d->Cache(0).SRAMType, sramPipelineBurst);  // the highest set bit wins
    EXPECT_EQ(d->Cache(0).Typ, ctUnified);
    EXPECT_EQ(d->Cache(0).Associativity, ca8way);
    EXPECT_EQ(d->Cache(0).Speed, 5);
    EXPECT_EQ(d->Cache(0).Designation, "Cache_0");
    EXPECT_EQ(d->Cache(1).Designation, "L1");
    EXPECT_EQ(d->Cache(1).Typ, ctUnknown);  // too short for the 2.1 fields
    EXPECT_EQ(d->Cache(1).Associativity, caUnknown);
    EXPECT_EQ(d->Cache(1).SRAMType, sramAsync);

    ASSERT_EQ(d->MemoryModuleCount(), 3);
    EXPECT_EQ(d->MemoryModule(0).Size, 0u);  // not installed
    EXPECT_EQ(d->MemoryModule(0).Socket, "SIMM1");
    EXPECT_EQ(d->MemoryModule(0).Speed, 60);
    EXPECT_EQ(d->MemoryModule(0).Types, (1u << smmtDIMM) | (1u << smmtSDRAM));
    EXPECT_EQ(d->MemoryModule(1).Size, 1024u);  // double-bank, n = 10
    EXPECT_EQ(d->MemoryModule(2).Size, 0u);

    // Length 8: two devices; the third structure's single device.
    ASSERT_EQ(d->OnBoardDeviceCount(), 3);
    EXPECT_TRUE(d->OnBoardDevice(0).Status);
    EXPECT_EQ(d->OnBoardDevice(0).Typ, obdVideo);
    EXPECT_EQ(d->OnBoardDevice(0).DeviceName, "Video");
    EXPECT_FALSE(d->OnBoardDevice(1).Status);
    EXPECT_EQ(d->OnBoardDevice(1).Typ, obdEthernet);
    EXPECT_EQ(d->OnBoardDevice(1).DeviceName, "LAN");
    EXPECT_EQ(d->OnBoardDevice(2).Typ, obdOther);
    ASSERT_EQ(d->OnBoardDeviceExCount(), 1);
    EXPECT_EQ(d->OnBoardDeviceEx(0).DeviceName, "Onboard LAN");
    EXPECT_EQ(d->OnBoardDeviceEx(0).Typ, obdEthernet);
    EXPECT_EQ(d->OnBoardDeviceEx(0).BusNumber, 0x1F);
    EXPECT_EQ(d->OnBoardDeviceEx(0).DeviceNumber, 6);
    EXPECT_EQ(d->OnBoardDeviceEx(0).FunctionNumber, 3);
}

TEST(SmbiosAuxiliary, ProbesCoolingAndStatusBytes)
{
    struct Case {
        uint8_t type;
        uint8_t statusLocation;
        int status, location;
    };
    // The byte holds the status in its top three bits and the location or device type in the lower
    // five: 0x60 >> 5 = 3 is OK, 0x80 >> 5 = 4 is non-critical. Status codes 0 and 7 both become
    // stUnknown, and lower parts that have no member become Other. The cooling codes 0x10 and 0x11
    // lie beyond a gap and need their own mapping.
    const Case cases[] = {
        {27, 0x60 | 0x11, stOK, cdPassiveCooling},
        {27, 0x60 | 0x0A, stOK, cdOther},
        {27, 0x60 | 0x10, stOK, cdActiveCooling},
        {28, 0x60 | 0x0C, stOK, tpFrontPanelBoard},
        {28, 0x60 | 0x08, stOK, tpOther},  // memory module: no member
        {28, 0x80 | 0x03, stNonCritical, tpProcessor},
        {26, 0xC0 | 0x0B, stNonRecoverable, vpAddInCard},
        {26, 0xE0 | 0x0C, stUnknown, vpOther},
        {29, 0x00 | 0x07, stUnknown, cpMB},
    };
    for (const auto& c : cases) {
        TTableBuilder t;
        // Cooling devices are laid out differently from the three probe types: a probe handle
        // comes first, the status byte is at 0x06 and the description at 0x0E.
        if (c.type == 27)
            t.Add(27, TArea(0x0F).W(0x04, 0x1C00).B(0x06, c.statusLocation).B(0x07, 1).W(0x0C, 2400).B(0x0E, 1).Bytes,
                  {"  Fan 1 "});
        else
            t.Add(c.type, TArea(0x16).B(0x04, 1).B(0x05, c.statusLocation).W(0x06, 1270).W(0x08, 0x8000).W(0x14, 250)
                              .Bytes,
                  {" Probe "});
        t.End();
        auto d = Decode(2, 7, t);
        // Puts type and byte into one number for the failure message; 27113, for example, is type
        // 27 with byte 0x71.
        SCOPED_TRACE(int(c.type) * 1000 + c.statusLocation);
        switch (c.type) {
        case 27:
            ASSERT_EQ(d->CoolingDeviceCount(), 1);
            EXPECT_EQ(d->CoolingDevice(0).Status, c.status);
            EXPECT_EQ(d->CoolingDevice(0).Typ, c.location);
            EXPECT_EQ(d->CoolingDevice(0).Description, "Fan 1");
            EXPECT_EQ(d->CoolingDevice(0).NominalSpeed, 2400u);
            EXPECT_EQ(d->CoolingDevice(0).TemperatureProbeHandle, 0x1C00);
            break;
        case 28:
            ASSERT_EQ(d->TemperatureProbeCount(), 1);
            EXPECT_EQ(d->TemperatureProbe(0).Status, c.status);
            EXPECT_EQ(d->TemperatureProbe(0).Location, c.location);
            EXPECT_EQ(d->TemperatureProbe(0).Max, 1270);
            EXPECT_EQ(d->TemperatureProbe(0).NominalValue, 250);
            EXPECT_EQ(d->TemperatureProbe(0).Description, "Probe");
            break;
        case 26:
            EXPECT_EQ(d->VoltageProbe(0).Status, c.status);
            EXPECT_EQ(d->VoltageProbe(0).Location, c.location);
            break;
        default:
            EXPECT_EQ(d->CurrentProbe(0).Status, c.status);
            EXPECT_EQ(d->CurrentProbe(0).Location, c.location);
        }
    }
    // Nominal value only when the structure is longer than 0x14.
    TTableBuilder t;
    // The 99 fills the last word inside the structure, so a nominal value taken from there instead
    // of 0x14 would be noticed.
    t.Add(28, TArea(0x14).B(0x05, 0x63).W(0x12, 99).Bytes).End();
    EXPECT_EQ(Decode(2, 7, t)->TemperatureProbe(0).NominalValue, 0);
}

TEST(SmbiosAuxiliary, ControllerStringsSecurityPowerTpmAndVendorTypes)
{
    TTableBuilder t;
    // The manufacturer string decides whether types 204, 209 and 221 are decoded at all; the last
    // part of this test repeats them under another maker.
    t.Add(1, TArea(0x1B).B(0x04, 1).Bytes, {"HPE"});
    // The size byte is an exponent: 2^12 = 4096 MB. Interleave codes are stored one lower, so 8
    // gives 7. Two slot handles follow from 0x0F, which puts the error correction byte at 0x0F + 2
    // x 2 = 0x13.
    t.Add(5, TArea(0x14).B(0x06, 3).B(0x07, 8).B(0x08, 12).W(0x09, 0x0005).W(0x0B, 0x0180).B(0x0D, 0x06).B(0x0E, 2)
                 .W(0x0F, 0x10).W(0x11, 0x11).B(0x13, 0x04).Bytes);
    t.Add(5, TArea(0x10).B(0x08, 16).Bytes);
    // The count byte says two, so the third string must not appear in the list.
    t.Add(11, TArea(5).B(4, 2).Bytes, {"OEM one", "OEM two", "not counted"});
    t.Add(12, TArea(5).B(4, 1).Bytes, {"Jumper J1"});
    t.Add(13, TArea(0x16).B(0x04, 2).B(0x15, 1).Bytes, {"en|US|iso8859-1", "fr|FR|iso8859-1"});
    // 0x1B is 00 01 10 11 in binary, giving the four settings the different values 0, 1, 2 and 3,
    // so that swapped fields would show.
    t.Add(24, TArea(5).B(4, 0x1B).Bytes);
    t.Add(22, TArea(0x1A).B(0x04, 1).B(0x09, 6).W(0x0A, 4800).W(0x0C, 11100).B(0x14, 2).B(0x15, 10).Bytes,
          {" Front ", "LiP"});
    t.Add(39, TArea(0x16).B(0x04, 1).B(0x05, 1).W(0x0C, 460).W(0x0E, 0x10A2).Bytes, {"  PSU Bay 1  "});
    t.Add(34, TArea(0x0B).B(0x04, 1).B(0x05, 3).D(0x06, 0x2E).B(0x0A, 3).Bytes, {" LM78 "});
    t.Add(43, TArea(0x1F).B(0x04, 'I').B(0x05, 'N').B(0x06, 'T').B(0x07, 'C').B(0x08, 2).D(0x0A, 600).D(0x0E, 18)
                  .B(0x12, 1).Q(0x13, 0x10).Bytes,
          {"INTEL"});
    t.Add(204, TArea(0x0B).B(0x04, 1).B(0x08, 16).B(0x09, 130).B(0x0A, 2).Bytes, {"24   ", "GB8714BMAF   "});
    // Each network card record takes eight bytes from offset 4 on: device, bus and six MAC bytes.
    // Length 0x14 therefore holds (20 - 4) / 8 = 2 records, the second starting at 0x0C.
    t.Add(209, TArea(0x14).B(0x04, 0x30).B(0x05, 6).B(0x06, 0x00).B(0x07, 0x1C).B(0x08, 0xC4).B(0x09, 0x96)
                   .B(0x0A, 0xC5).B(0x0B, 0x92).B(0x0C, 0x40).B(0x0D, 8).Bytes);
    t.Add(221, TArea(0x0C).B(0x04, 0x18).B(0x05, 3).B(0x0B, 0xA2).Bytes);
    t.End();
    auto d = Decode(2, 7, t);
    EXPECT_EQ(d->MemCtrlMaxSize(), 0);  // 2^16 does not fit; the last structure wins
    // The second controller in the table above overwrites the values of the first, so the first is
    // decoded again in a table of its own.
    auto first = Decode(2, 7, [&] {
        TTableBuilder one;
        one.Add(5, TArea(0x14).B(0x06, 3).B(0x07, 8).B(0x08, 12).W(0x09, 0x0005).W(0x0B, 0x0180).B(0x0D, 0x06).B(0x0E, 2)
                        .W(0x0F, 0x10).W(0x11, 0x11).B(0x13, 0x04).Bytes)
            .End();
        return one;
    }());
    EXPECT_EQ(first->MemCtrlSupportedInterleave(), smisOnewWay);
    EXPECT_EQ(first->MemCtrlCurrentInterleave(), 7);  // beyond the enumeration, kept as computed
    EXPECT_EQ(first->MemCtrlMaxSize(), 4096);
    EXPECT_EQ(first->MemCtrlSupportedSpeeds(), (1u << smmsOther) | (1u << smms70ns));
    EXPECT_EQ(first->MemCtrlSupportedTypes(), (1u << smmtSIMM) | (1u << smmtDIMM));
    EXPECT_EQ(first->MemCtrlSupportedVoltages(), (1u << smv33V) | (1u << smv29V));
    EXPECT_EQ(first->MemCtrlSlotCount(), 2);
    EXPECT_EQ(first->MemCtrlConfigurationHandles(1), 0x11);
    EXPECT_EQ(first->MemCtrlEnabledErrorCorrectingCapabilities(), 0x04);

    EXPECT_EQ(d->OEMStrings(), (std::vector<std::string> {"OEM one", "OEM two"}));
    EXPECT_EQ(d->SystemConfigurationOptions(), std::vector<std::string> {"Jumper J1"});
    EXPECT_EQ(d->BIOSInstallableLangCount(), 2);
    EXPECT_EQ(d->BIOSCurrentLangIndex(), 1);
    EXPECT_EQ(d->BIOSLanguages().back(), "fr|FR|iso8859-1");
    EXPECT_EQ(d->HardwareSecurity().PowerOnPassword, 0);
    EXPECT_EQ(d->HardwareSecurity().KeyboardPassword, 1);
    EXPECT_EQ(d->HardwareSecurity().AdministratorPassword, 2);
    EXPECT_EQ(d->HardwareSecurity().FrontPanelReset, 3);
    ASSERT_EQ(d->BatteryCount(), 1);
    EXPECT_EQ(d->Battery(0).Location, "Front");
    EXPECT_EQ(d->Battery(0).DeviceChemistry, dcLithiumIon);
    EXPECT_EQ(d->Battery(0).DesignVoltage, 11100);
    EXPECT_EQ(d->Battery(0).SBDSDeviceChemistry, "LiP");
    EXPECT_EQ(d->Battery(0).DesignCapacityMultiplier, 10);
    EXPECT_EQ(d->SystemPowerSupplyLocation(), "PSU Bay 1");
    EXPECT_EQ(d->SystemPowerSupplyMaxPowerCapacity(), 460);
    EXPECT_EQ(d->SystemPowerSupplyChars(), 0x10A2);
    EXPECT_EQ(d->ManagementDevice(0).Description, "LM78");
    EXPECT_EQ(d->ManagementDevice(0).Address, 0x2Eu);
    ASSERT_EQ(d->TPMDeviceCount(), 1);
    EXPECT_EQ(d->TPMDevice(0).VendorID, "INTC");
    EXPECT_EQ(d->TPMDevice(0).MajorSpecVersion, 2);
    EXPECT_EQ(d->TPMDevice(0).FirmwareVersion1, 600u);
    EXPECT_EQ(d->TPMDevice(0).Description, "INTEL");
    EXPECT_EQ(d->TPMDevice(0).Chars, 0x10);
    // The vendor types of the server maker.
    EXPECT_EQ(d->HPProLiantSystemRackLocator().RackName, "24");
    EXPECT_EQ(d->HPProLiantSystemRackLocator().EnclosureSerial, "GB8714BMAF");
    // A value above 127 shows that the byte is read as unsigned.
    EXPECT_EQ(d->HPProLiantSystemRackLocator().BaysFilled, 130);
    ASSERT_EQ(d->HPBIOSPXENICPCIMACInfoCount(), 2);
    EXPECT_EQ(d->HPBIOSPXENICPCIMACInfo(0).MAC, "00:1C:C4:96:C5:92");
    EXPECT_EQ(d->HPBIOSPXENICPCIMACInfo(0).DevNo, 0x30);
    EXPECT_EQ(d->HPBIOSPXENICPCIMACInfo(1).BusNo, 8);
    // A structure too short for its second record holds one.
    ASSERT_EQ(d->HPBIOSiSCINICPCIMACInfoCount(), 1);
    EXPECT_EQ(d->HPBIOSiSCINICPCIMACInfo(0).MAC, "00:00:00:00:00:A2");

    // The same table from another maker leaves the vendor values empty.
    TTableBuilder other;
    other.Add(1, TArea(0x1B).B(0x04, 1).Bytes, {"Dell Inc."});
    other.Add(204, TArea(0x0B).B(0x04, 1).Bytes, {"24"});
    // Both card structures have room for two records here, so a count of 0 can only come from the
    // maker check and not from the length.
    other.Add(209, TArea(0x14).B(0x04, 0x30).Bytes);
    other.Add(221, TArea(0x14).B(0x04, 0x30).Bytes);
    other.End();
    auto o = Decode(2, 7, other);
    EXPECT_EQ(o->HPProLiantSystemRackLocator().RackName, "");
    EXPECT_EQ(o->HPBIOSPXENICPCIMACInfoCount(), 0);
    EXPECT_EQ(o->HPBIOSiSCINICPCIMACInfoCount(), 0);
}
