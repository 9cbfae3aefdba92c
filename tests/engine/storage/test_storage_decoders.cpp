// The drive-reply decoders on built buffers: the rules real samples do not
// reach, and short or lying replies.

#include <gtest/gtest.h>

#include "engine/storage/Torvik_Storage.h"

namespace {

// Words are stored with the low byte first: word 83 with 0x4000 puts 0x00 in byte 166 and 0x40 in
// byte 167. The buffer must already be long enough, as the index is not checked.
void PutWord(std::string& b, int word, uint16_t v)
{
    b[2 * word] = static_cast<char>(v & 0xFF);
    b[2 * word + 1] = static_cast<char>(v >> 8);
}

// An ATA string field: two characters per word, the first in the high byte.
void PutAtaText(std::string& b, int firstWord, int words, const std::string& text)
{
    std::string padded = text;
    // Short text is filled up with blanks and longer text is cut to the field.
    padded.resize(2 * words, ' ');
    // "SE" becomes the word 0x5345, which PutWord stores as 'E', 'S', so neighbouring characters
    // appear swapped in the block. The casts to uint8_t keep characters above 0x7F from being
    // sign-extended into the high byte.
    for (int i = 0; i < words; ++i)
        PutWord(b, firstWord + i, static_cast<uint16_t>(uint8_t(padded[2 * i]) << 8 | uint8_t(padded[2 * i + 1])));
}

// Builds a 512-byte reply in which only the model varies, so a refused block can be put down to
// the model text alone.
std::string IdentifyBlock(const std::string& model)
{
    std::string b(512, '\0');
    PutAtaText(b, 10, 10, "SER123");
    PutAtaText(b, 23, 4, "FW1");
    PutAtaText(b, 27, 20, model);
    // Bit 0 of word 82 says that SMART is supported and bit 0 of word 85 that it is enabled. In
    // words 83 and 87, bit 14 marks the feature words as valid; bit 8 of word 87 announces the
    // world-wide name.
    PutWord(b, 82, 1);
    PutWord(b, 83, 0x4000);
    PutWord(b, 85, 1);
    PutWord(b, 87, 0x4100);
    // The four words join to 5001 5179 594f 0f14. The first digit is the NAA, the next six
    // (001517) the OUI and the last nine the unique id, which gives "5 1517 9594f0f14" with the
    // leading zeros of the OUI dropped.
    PutWord(b, 108, 0x5001);
    PutWord(b, 109, 0x5179);
    PutWord(b, 110, 0x594f);
    PutWord(b, 111, 0x0f14);
    PutWord(b, 217, 7200);
    return b;
}

}  // namespace

TEST(StorageDecoders, IdentifyGarbageModelTakesNothing)
{
    TDeviceInfo d;
    ASSERT_TRUE(DecodeIdentifyData(IdentifyBlock("GOOD  DRIVE"), d));
    EXPECT_EQ(d.Model, "GOOD DRIVE");
    EXPECT_EQ(d.SerialNumber, "SER123");
    EXPECT_EQ(d.Revision, "FW1");
    EXPECT_EQ(d.WorldWideName, "5 1517 9594f0f14");
    EXPECT_EQ(d.NominalMediaRotationRate, 7200);
    EXPECT_TRUE(d.SMARTSupport && d.SMARTActive);

    TDeviceInfo g;
    // One control character in the model refuses the whole block. The valid serial number,
    // rotation rate and SMART words must not reach the record either.
    EXPECT_FALSE(DecodeIdentifyData(IdentifyBlock("BAD\x01MODEL"), g));
    EXPECT_EQ(g.Model, "");
    EXPECT_EQ(g.SerialNumber, "");
    EXPECT_EQ(g.NominalMediaRotationRate, 0);
    EXPECT_FALSE(g.SMARTSupport);

    TDeviceInfo s;
    // One byte short of a full block is already too short, even though the missing byte belongs to
    // none of the fields checked here.
    EXPECT_FALSE(DecodeIdentifyData(IdentifyBlock("X").substr(0, 511), s));
    EXPECT_EQ(s.Model, "");
}

TEST(StorageDecoders, SerialTexts)
{
    // Decoding applies only if each pair is hex and gives a printable character; otherwise the
    // text is kept. "31323334" becomes "1234", and swapping neighbours gives "2143".
    struct {
        // A std::string with an explicit length, because some cases contain zero bytes that would
        // end a plain literal. A single zero or a 0xFF byte is skipped, while two zeros in a row
        // end the text.
        std::string bytes;
        bool swap;
        std::string expected;
    } cases[] = {
        {"  ABC123  ", false, "ABC123"},
        {"3132333435", false, "12345"},           // hex pairs decode
        {"31323334", true, "2143"},                // and swap on request
        {"3132333", false, "123"},                 // odd last character dropped
        {"3G32", false, "3G32"},                   // not hex: kept as it is
        {"0131", false, "0131"},                   // a pair below 32: kept
        {std::string("AB\0\0CD", 6), false, "AB"}, // two zeros end it
        {std::string("A\0B\xff" "C", 5), false, "ABC"},
        {"", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeSerialText(c.bytes, c.swap), c.expected) << c.bytes;
    // The serial is the part after the second '#', up to the '&', and it goes through the same hex
    // decoding: 41 42 43 44 45 gives "ABCDE".
    EXPECT_EQ(SerialFromDevicePath(R"(\\?\usbstor#disk&ven_x&prod_y&rev_1.00#4142434445&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b})"),
              "ABCDE");
    // All of these are hex digits, but the pairs 00 and 12 lie below 32, so the text stays
    // undecoded.
    EXPECT_EQ(SerialFromDevicePath("usbstor#disk#AA0012&0#{guid}"), "AA0012");
    EXPECT_EQ(SerialFromDevicePath("nothing"), "");
}

TEST(StorageDecoders, NvmeIdentifyAndHealth)
{
    std::string id(4096, '\0');
    // Each replacement is padded to the exact width of its field; a shorter text would shift the
    // fields behind it.
    id.replace(4, 20, "S4EWNX0R123456      ");
    id.replace(24, 40, "Samsung SSD 980 PRO 1TB                 ");
    id.replace(64, 8, "5B2QGXA7");
    TDeviceInfo d;
    ASSERT_TRUE(DecodeNvmeIdentifyController(id, d));
    EXPECT_EQ(d.SerialNumber, "S4EWNX0R123456");
    EXPECT_EQ(d.Model, "Samsung SSD 980 PRO 1TB");
    EXPECT_EQ(d.Revision, "5B2QGXA7");
    // The firmware field ends at byte 64 + 8 = 72, so 71 bytes cut it off and the reply is
    // refused.
    EXPECT_FALSE(DecodeNvmeIdentifyController(id.substr(0, 71), d));

    std::string log(512, '\0');
    log[0] = 0x04;                 // critical warning: reliability degraded
    // The temperature is in kelvin, low byte first: 300 is 0x012C, and 300 - 273 gives the 27
    // degrees expected below.
    log[1] = static_cast<char>(300 & 0xFF);
    log[2] = static_cast<char>(300 >> 8);
    log[5] = 7;                    // percentage used
    log[48] = static_cast<char>(0x10);
    log[49] = 0x27;                // 10000 data units written
    log[112] = 42;                 // power cycles
    log[128] = static_cast<char>(0xE8);
    log[129] = 0x03;               // 1000 hours
    TDeviceInfo h;
    ASSERT_TRUE(DecodeNvmeHealthLog(log, h));
    EXPECT_EQ(h.Temperature, 27);
    EXPECT_EQ(h.PowerOnHours, 1000u);
    EXPECT_TRUE(h.SMARTSupport && h.SMARTActive);
    EXPECT_EQ(h.NvmeCriticalWarning, 4);
    EXPECT_EQ(h.NvmePercentageUsed, 7);
    EXPECT_EQ(h.NvmeDataUnitsWritten, 10000u);
    EXPECT_EQ(h.PowerCycles, 42u);
    const auto attrs = SmartAttributes(h);
    // An NVMe log has no attribute table, so two entries are made up from it under the ids used by
    // ATA drives. The raw value of 194 stays in kelvin, unlike the Temperature field.
    ASSERT_EQ(attrs.size(), 2u);
    EXPECT_EQ(attrs[0].Id, 194);
    EXPECT_EQ(attrs[0].Raw, 300u);
    EXPECT_EQ(attrs[1].Id, 9);
    EXPECT_EQ(attrs[1].Raw, 1000u);

    // A short log clears what an earlier read left.
    EXPECT_FALSE(DecodeNvmeHealthLog(log.substr(0, 133), h));
    EXPECT_FALSE(h.SMARTSupport);
    EXPECT_TRUE(SmartAttributes(h).empty());
}

TEST(StorageDecoders, SmartAttributesThresholdsAndFailing)
{
    TDeviceInfo d;
    // The values are id, flags, current, worst, threshold and raw, put into the given slot of both
    // pages.
    PutSmartAttribute(d.SMART, d.SMARTThresholds, 0, {5, 0x33, 100, 100, 36, 0});
    // The raw value packs several readings; the temperature is taken from the low end, 0x26 or 38
    // degrees, while the attribute list keeps the full number.
    PutSmartAttribute(d.SMART, d.SMARTThresholds, 1, {194, 0x22, 60, 40, 0, 0x0028001E0026ull});
    PutSmartAttribute(d.SMART, d.SMARTThresholds, 2, {1, 0x0F, 6, 6, 6, 123});  // at threshold
    PutSmartAttribute(d.SMART, d.SMARTThresholds, 3, {9, 0x32, 99, 99, -1, 0x0102});
    ScanSmartAttributes(d);
    EXPECT_EQ(d.Temperature, 0x26);
    EXPECT_EQ(d.PowerOnHours, 0x0102u);
    // Only id 1 fails, since a current value equal to the threshold counts (6 against 6). Id 5 is
    // well above its limit with 100 against 36, and a threshold of 0 or -1 raises no alarm here.
    EXPECT_EQ(FailingSmartAttributes(d), 1);
    const auto a = SmartAttributes(d);
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[3].Threshold, -1);
    EXPECT_EQ(a[1].Raw, 0x0028001E0026ull);
    EXPECT_FALSE(LoadSmartData(std::string(361, '\0'), d.SMART));
}

TEST(StorageDecoders, LayoutRepliesAreBoundsChecked)
{
    // Classic reply claiming 3 entries with room for one and a half.
    std::string classic(8 + 48, '\0');
    classic[0] = 3;
    classic[8 + 8] = 0x10;   // length 16
    classic[8 + 20] = 1;     // number
    classic[8 + 24] = 0x83;
    const TDiskLayout l = DecodeDriveLayout(classic);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].Typ, 0x83);
    EXPECT_TRUE(DecodeDriveLayout("").empty());
    // Filled with 0x7F so that a count read from it would be huge; the reply has to be refused by
    // its length.
    EXPECT_TRUE(DecodeDriveLayoutEx(std::string(47, '\x7f')).empty());

    // A disk reader that lies: every read gives a sector of 0xFF with a
    // boot signature, so the logical chain points at itself forever.
    const TDiskReader looping = [](uint64_t, std::size_t length) -> std::optional<std::string> {
        std::string s(length, '\0');
        // The highest index written is 511, so a shorter request has to be left as zeros.
        if (length >= 512) {
            s[446 + 4] = 0x05;  // extended, starting at sector 1
            s[446 + 8] = 1;
            s[446 + 12] = 8;
            s[462 + 4] = 0x05;  // next record: the same one
            s[462 + 8] = 0;
            s[510] = 0x55;
            s[511] = static_cast<char>(0xAA);
        }
        return s;
    };
    const TDiskLayout chain = ReadPartitionTable(looping, 512, 1 << 20);
    // The exact number of entries does not matter; the walk has to end within a fixed limit,
    // although the chain itself has no end.
    EXPECT_LE(chain.size(), 140u);
    // Reads that come back short or not at all.
    const TDiskReader shortReads = [](uint64_t, std::size_t) { return std::optional<std::string>("\x55\xAA"); };
    EXPECT_TRUE(ReadPartitionTable(shortReads, 512, 1 << 20).empty());
    const TDiskReader none = [](uint64_t, std::size_t) { return std::optional<std::string>(); };
    EXPECT_TRUE(ReadPartitionTable(none, 512, 1 << 20).empty());
    EXPECT_TRUE(ReadPartitionTable(looping, 1000, 1 << 20).empty());  // no such sector size
}

TEST(StorageDecoders, DescriptorAndInquiryAndOptical)
{
    TDescriptorFacts f;
    f.DeviceType = 5;
    f.Removable = true;
    // Blanks at the end, at the start and doubled inside: the model must come out with single
    // blanks throughout.
    f.Vendor = "HL-DT-ST ";
    f.Product = " DVDRAM  GH24NSD1";
    f.Revision = "LG00";
    // Hex pairs again: 4b 38 51 30 31 30 gives "K8Q010".
    f.Serial = "4b3851303130";
    f.BusType = btSata;
    TDeviceInfo d;
    ASSERT_TRUE(DecodeStorageDescriptor(BuildStorageDescriptor(f), d));
    EXPECT_EQ(d.Model, "HL-DT-ST DVDRAM GH24NSD1");
    EXPECT_EQ(d.Description, d.Model);
    EXPECT_EQ(d.Revision, "LG00");
    EXPECT_EQ(d.SerialNumber, "K8Q010");
    EXPECT_EQ(d.BusType, uint32_t(btSata));
    EXPECT_TRUE(d.Removable);
    // Offsets that point past the reply read nothing.
    std::string lying = BuildStorageDescriptor(f);
    // Bytes 12 and 13 hold the vendor offset, now 0x7FF0 or 32752, far behind the end. The vendor
    // is then treated as absent, so the call still succeeds and the model is the product alone.
    lying[12] = static_cast<char>(0xF0);
    lying[13] = 0x7F;
    TDeviceInfo e;
    ASSERT_TRUE(DecodeStorageDescriptor(lying, e));
    EXPECT_EQ(e.Model, "DVDRAM GH24NSD1");
    EXPECT_FALSE(DecodeStorageDescriptor(lying.substr(0, 31), e));

    std::string inq(36, ' ');
    // In an inquiry reply a control character counts as a blank, whereas in an ATA identify block
    // it refuses the whole reply.
    inq.replace(8, 8, "ATA\x01    ");
    inq.replace(16, 16, "QEMU HARDDISK   ");
    inq.replace(32, 4, "2.5+");
    TDeviceInfo i;
    ASSERT_TRUE(DecodeInquiryData(inq, i));
    EXPECT_EQ(i.Model, "ATA QEMU HARDDISK");
    EXPECT_EQ(i.Revision, "2.5+");
    EXPECT_FALSE(DecodeInquiryData(inq.substr(0, 35), i));

    // MODE SENSE(6): header, then page 2A with read byte 0x3B, write 0x33.
    std::string mode = std::string("\x20\x00\x00\x00", 4) + std::string("\x2A\x18\x3B\x33", 4) + std::string(20, '\0');
    TDeviceInfo o;
    ASSERT_TRUE(DecodeOpticalCapabilities(mode, o));
    EXPECT_TRUE(o.Read_CDR && o.Read_CDRW && o.Read_DVDROM && o.Read_DVDR && o.Read_DVDRAM);
    EXPECT_TRUE(o.Write_CDR && o.Write_CDRW && o.Write_DVDR && o.Write_DVDRAM);
    mode[4] = 0x01;  // some other page
    EXPECT_FALSE(DecodeOpticalCapabilities(mode, o));
    EXPECT_FALSE(DecodeOpticalCapabilities(mode.substr(0, 7), o));
}

TEST(StorageDecoders, MergeRules)
{
    TDeviceInfo target, source;
    // A model made of blanks counts as empty, and a serial of two characters is too short to be
    // kept, so both are replaced by the source's values.
    target.Model = "  ";
    target.SerialNumber = "AB";
    target.DeviceType = kDeviceTypeUnknown;
    target.Size = 10;
    target.HaId = 3;
    source.Model = "Disk";
    source.SerialNumber = "ABCDEF";
    source.DeviceType = kDeviceTypeDisk;
    source.Size = 99;
    source.HaId = 1;
    source.Target = 2;
    source.Temperature = 40;
    source.Layout.push_back({});
    // The source comes first and the target second; only the target is changed.
    MergeDeviceInfo(source, target);
    EXPECT_EQ(target.Model, "Disk");
    EXPECT_EQ(target.SerialNumber, "ABCDEF");
    EXPECT_EQ(target.DeviceType, kDeviceTypeDisk);
    EXPECT_EQ(target.Size, 10u);         // never merged
    EXPECT_TRUE(target.Layout.empty());  // never merged
    EXPECT_EQ(target.HaId, 3);           // only over -1
    EXPECT_EQ(target.Target, 2);
    EXPECT_EQ(target.Temperature, 40);

    // A serial of five characters or more stays; a record without attributes
    // leaves the target's.
    TDeviceInfo longer;
    longer.SerialNumber = "LONGER-SERIAL";
    // The target gets one attribute, while longer has none, so the merge must not overwrite the
    // table with an empty one.
    PutSmartAttribute(target.SMART, target.SMARTThresholds, 0, {9, 0, 100, 100, 0, 5});
    MergeDeviceInfo(longer, target);
    EXPECT_EQ(target.SerialNumber, "ABCDEF");
    EXPECT_EQ(SmartAttributes(target).size(), 1u);

    TDeviceInfo blank;
    blank.Model = "x";
    ResetDeviceInfo(blank);
    EXPECT_EQ(blank.Model, "");
    // After a reset the index and path fields are -1, meaning unknown, because 0 would be a valid
    // number. MergeDeviceInfo relies on this when it fills only fields that hold -1.
    EXPECT_EQ(blank.PhysicalIndex, -1);
    EXPECT_EQ(blank.LayoutIndex, -1);
    EXPECT_EQ(blank.PathId, -1);
}

TEST(StorageDecoders, SolidStateEvidence)
{
    // The same record gathers evidence step by step, so each check shows which fact outranks the
    // earlier ones: the rotation rate comes before NVMe, and NVMe before the rotational flag.
    TDeviceInfo d;
    EXPECT_FALSE(DriveSaysSolidState(d).has_value());
    d.Rotational = 1;
    // An empty optional does not equal false, so this proves a definite "no" and not just a
    // missing answer.
    EXPECT_EQ(DriveSaysSolidState(d), false);
    d.VirtualDisk = true;  // a hypervisor's flag says nothing
    EXPECT_FALSE(DriveSaysSolidState(d).has_value());
    d.NVMe = true;
    EXPECT_EQ(DriveSaysSolidState(d), true);
    // A real speed wins even over NVMe, and the value 1 turns the answer back to solid state.
    d.NominalMediaRotationRate = 5400;
    EXPECT_EQ(DriveSaysSolidState(d), false);
    d.NominalMediaRotationRate = 1;
    EXPECT_EQ(DriveSaysSolidState(d), true);
}
