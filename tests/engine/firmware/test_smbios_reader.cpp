// The table reader: structure walk, string lookup, typed reads, the entry-point
// search, the stream format, and tables that lie about themselves.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "SmbiosTestSupport.h"
#include "TestSupport.h"
#include "engine/firmware/Torvik_Firmware.h"
#include "engine/firmware/Zel_SMBIOS.h"

namespace {

// Only the version pair is filled in, which is enough for LoadTable because the table bytes are
// passed separately.
TSMBIOSHeader Version(uint8_t major, uint8_t minor)
{
    TSMBIOSHeader h;
    h.MajorVersion = major;
    h.MinorVersion = minor;
    return h;
}

std::string Bytes(const TBytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST(SmbiosReader, WalkIndexesStructuresByTypeOrdinal)
{
    // The loop adds types 20, 21, 4, 23 and 24, then a second type 4 and the end structure follow.
    // That makes seven entries, with type 4 at positions 2 and 5.
    TTableBuilder t;
    for (int i = 0; i < 5; ++i)
        t.Add(static_cast<uint8_t>(i == 2 ? 4 : 20 + i), TArea(6).Bytes);
    t.Add(4, TArea(0x1A).Bytes, {"CPU 2"});
    t.End();
    TSMBIOS r;
    r.LoadTable(Version(2, 8), t.Bytes());
    ASSERT_EQ(r.TableCount(), 7);
    EXPECT_EQ(r.FindTableIndex(4, 0), 2);
    EXPECT_EQ(r.FindTableIndex(4, 1), 5);
    // The second argument is the ordinal among type-4 structures, not a position.
    EXPECT_EQ(r.FindTableIndex(4, 5), -1);
    // Index in a found record repeats the ordinal that was asked for, here 1, although the
    // structure sits at position 5 of the table.
    EXPECT_EQ(r.FindTableRecord(4, 1).Index, 1);
    // Only ordinals 0 and 1 exist for type 4, so ordinal 2 gives a record with an empty name
    // instead of failing.
    EXPECT_EQ(r.FindTableRecord(4, 2).Name, "");
    EXPECT_EQ(r.GetTable(2).Name, "Processor Information");
    EXPECT_EQ(r.GetTable(6).Name, "End-of-Table");
    // A position past the end gives a record whose type is 0. Since 0 is also the type of BIOS
    // Information, the type alone does not tell a caller that the position was invalid.
    EXPECT_EQ(r.GetTable(99).Header.Typ, 0);
}

TEST(SmbiosReader, StructureWithoutStringsIsFollowedRightAfterTwoZeros)
{
    TTableBuilder t;
    t.Add(32, TArea(0x0B).Bytes);  // no strings: exactly two zero bytes
    t.Add(1, TArea(0x1B).B(0x04, 1).Bytes, {"Maker"});
    t.End();
    TSMBIOS r;
    r.LoadTable(Version(3, 0), t.Bytes());
    ASSERT_EQ(r.TableCount(), 3);
    // The first structure takes 0x0B bytes plus two zeros, so the next one starts at 13. Skipping
    // only one zero, or looking for a string first, would shift every later structure.
    EXPECT_EQ(r.GetTable(1).Offset, 0x0Bu + 2);
    // A string set starts where the formatted area ends, so the lookup address is the structure's
    // offset plus its length, 13 + 0x1B = 40.
    EXPECT_EQ(r.GetAddressString(r.GetTable(1).Offset + 0x1B, 1), "Maker");
}

TEST(SmbiosReader, StringLookupStaysInsideTheStringSet)
{
    TTableBuilder t;
    t.Add(11, TArea(5).B(4, 1).Bytes, {"A"});
    t.Add(11, TArea(5).B(4, 2).Bytes, {"Next", "\xE9t\xE9"});
    t.End();
    TSMBIOS r;
    r.LoadTable(Version(3, 0), t.Bytes());
    // Both structures have a formatted area of 5 bytes, so offset + 5 is the start of the string
    // set. String numbers count from 1, and 0 means that no string is given.
    const uint32_t a = r.GetTable(0).Offset + 5;
    EXPECT_EQ(r.GetAddressString(a, 1), "A");
    EXPECT_EQ(r.GetAddressString(a, 2), "");
    EXPECT_EQ(r.GetAddressString(a, 0), "");
    // A number beyond the set never reaches into the next structure.
    EXPECT_EQ(r.GetAddressString(a, 3), "");
    // Each byte is one Latin-1 character.
    EXPECT_EQ(r.GetAddressString(r.GetTable(1).Offset + 5, 2), "\u00E9t\u00E9");
    // A string read from the table's last bytes ends with the table.
    EXPECT_EQ(r.GetAddressString(r.Size() - 1, 1), "");
}

TEST(SmbiosReader, TypedReadsAnswerZeroOutsideTheTable)
{
    // A reader that never loaded a table must answer like one asked for an address outside it:
    // zero, -1 or an empty string.
    TSMBIOS r;
    EXPECT_EQ(r.GetAddressByteValue(0), 0);
    EXPECT_EQ(r.FindTableIndex(0, 0), -1);
    EXPECT_EQ(r.GetAddressString(0, 1), "");
    TTableBuilder t;
    t.Add(0x80, TArea(12).D(4, 0x44332211).D(8, 0x88776655).Bytes).End();
    r.LoadTable(Version(3, 0), t.Bytes());
    // Values are stored low byte first: the bytes from offset 4 are 11 22 33 44 55 66 77 88, so
    // the word there is 0x2211 and the quad word starts with 0x88.
    EXPECT_EQ(r.GetAddressWordValue(4), 0x2211);
    EXPECT_EQ(r.GetAddressDWORDValue(4), 0x44332211u);
    EXPECT_EQ(r.GetAddressQWORDValue(4), 0x8877665544332211ull);
    EXPECT_EQ(r.GetTable(0).Name, "OEM-specific");
    const uint32_t size = r.Size();
    EXPECT_EQ(r.GetAddressByteValue(size), 0);
    // Here and in the next two reads just one byte lies beyond the table. The whole value must
    // then be 0, not a number assembled from the bytes that were still inside.
    EXPECT_EQ(r.GetAddressWordValue(size - 1), 0);
    EXPECT_EQ(r.GetAddressDWORDValue(size - 3), 0u);
    EXPECT_EQ(r.GetAddressQWORDValue(size - 7), 0u);
    // The address plus 8 wraps around to 5, so a bounds check that adds before comparing would
    // accept this read.
    EXPECT_EQ(r.GetAddressQWORDValue(UINT64_MAX - 2), 0u);
    // The returned array is larger than the requested count. Elements from index 8 on stay 0, so a
    // caller must remember how many bytes it asked for.
    const auto all = r.GetAddressArrayValue(4, 8);
    EXPECT_EQ(all[0], 0x11);
    EXPECT_EQ(all[7], 0x88);
    EXPECT_EQ(all[8], 0);
    const auto partial = r.GetAddressArrayValue(size - 2, 4);
    EXPECT_TRUE(std::all_of(partial.begin(), partial.end(), [](uint8_t b) { return b == 0; }));
}

TEST(SmbiosReader, TypeNamesInLookupOrder)
{
    EXPECT_EQ(TSMBIOS::GetTableName(0), "BIOS Information");
    // The trailing blank is part of the expected name, so trimming the string in the lookup table
    // would fail here.
    EXPECT_EQ(TSMBIOS::GetTableName(42), "Management Controller Host Interface ");
    EXPECT_EQ(TSMBIOS::GetTableName(44), "Processor Additional Information");
    EXPECT_EQ(TSMBIOS::GetTableName(126), "Inactive");
    EXPECT_EQ(TSMBIOS::GetTableName(131), "Intel vPro");
    EXPECT_EQ(TSMBIOS::GetTableName(140), "ThinkPad Embedded Controller Program");
    EXPECT_EQ(TSMBIOS::GetTableName(204), "HP ProLiant System/Rack Locator");
    // 45 falls in a gap between named types and 250 lies above the named ones checked here. Both
    // get the fallback name, not an empty string.
    EXPECT_EQ(TSMBIOS::GetTableName(45), "Unknown");
    EXPECT_EQ(TSMBIOS::GetTableName(250), "Unknown");
}

TEST(SmbiosReader, BytesBehindTheEndAreCutAndNotSaved)
{
    TTableBuilder t;
    // The four raw bytes come after the end structure, so they belong to no structure and must not
    // count towards Size.
    t.Add(1, TArea(8).Bytes).End().Raw({0xAA, 0xBB, 0xCC, 0xDD});
    TSMBIOS r;
    r.LoadTable(Version(2, 4), t.Bytes());
    EXPECT_EQ(r.Size(), t.Bytes().size() - 4);
    const TBytes saved = r.SaveToStream();
    // The stream is a 16-byte header followed by the table. This check has to stop the test on
    // failure because the lines below index into the header.
    ASSERT_EQ(saved.size(), 16 + r.Size());
    // The explicit length 7 keeps the zero byte after the magic in the comparison; without it the
    // string would end at six characters.
    EXPECT_EQ(Bytes(TBytes(saved.begin(), saved.begin() + 7)), std::string("SMBIOS\0", 7));
    EXPECT_EQ(saved[7], 2);
    EXPECT_EQ(saved[8], 4);
    EXPECT_EQ(saved[10], 2);  // index entries, low byte first
    EXPECT_EQ(saved[11], 0);
    EXPECT_EQ(TBytes(saved.begin() + 16, saved.end()), r.Data());
    // Nothing is written for an empty table.
    TSMBIOS empty;
    EXPECT_TRUE(empty.SaveToStream().empty());
    const std::string dir = MakeTempDir("smbios-save");
    EXPECT_FALSE(empty.SaveToFile(dir + "/empty.dmp"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/empty.dmp"));
    std::filesystem::remove_all(dir);
}

TEST(SmbiosReader, StreamRoundTripAndLowerCaseMagic)
{
    TTableBuilder t;
    t.Add(2, TArea(9).B(5, 1).Bytes, {"Board"}).End();
    TSMBIOS r;
    r.LoadTable(Version(3, 4), t.Bytes());
    const std::string dir = MakeTempDir("smbios-stream");
    ASSERT_TRUE(r.SaveToFile(dir + "/table.dmp"));
    TSMBIOS back;
    ASSERT_TRUE(back.LoadFromFile(dir + "/table.dmp"));
    EXPECT_EQ(back.Data(), r.Data());
    EXPECT_EQ(back.MajorVersion(), 3);
    EXPECT_EQ(back.MinorVersion(), 4);
    EXPECT_EQ(back.TableCount(), 2);

    TBytes lower = r.SaveToStream();
    // Only the six magic letters are overwritten. Version, entry count and table stay as saved, so
    // a difference in the result can come only from the letter case.
    std::copy_n("smbios", 6, lower.begin());
    TSMBIOS fromLower;
    fromLower.LoadFromStream(lower);
    EXPECT_EQ(fromLower.Data(), r.Data());
    // One byte is no stream; the reader stays empty.
    fromLower.LoadFromStream({'S'});
    // This reader held a complete table a moment ago, so an unusable stream must also drop the
    // earlier contents, not leave them in place.
    EXPECT_EQ(fromLower.Size(), 0u);
    EXPECT_FALSE(back.LoadFromFile(dir + "/missing.dmp"));
    std::filesystem::remove_all(dir);
}

TEST(SmbiosReader, EntryPointSearchInMemoryImages)
{
    TTableBuilder t;
    t.Add(0, TArea(0x18).B(4, 1).Bytes, {"Vendor"}).End();
    const TBytes& table = t.Bytes();
    struct Case {
        const char* name;
        TBytes image;
        uint8_t major, minor;
    };
    std::vector<Case> cases;
    {
        // A legacy-only _DMI_ entry point: the table at the address of its offset 8.
        TBytes image(0x40000, 0);
        // Bytes 8 to 11 hold the address 0x000F1000, low byte first. The last byte, 0x23, carries
        // the version with one digit in each half, giving 2.3.
        TBytes legacy = {'_', 'D', 'M', 'I', '_', 0, uint8_t(table.size()), 0, 0x00, 0x10, 0x0F, 0x00, 2, 0, 0x23};
        std::copy(legacy.begin(), legacy.end(), image.begin() + 0x30010);
        // The 0x40000-byte image stands for the addresses from 0xC0000 up, so address 0xF1000
        // becomes image offset 0x31000.
        std::copy(table.begin(), table.end(), image.begin() + (0xF1000 - 0xC0000));
        cases.push_back({"legacy _DMI_", image, 2, 3});
    }
    {
        TBytes image(0x40000, 0);
        const TBytes ep = EntryPoint2(2, 7, uint16_t(table.size()), 0xE0000, 2);
        std::copy(ep.begin(), ep.end(), image.begin() + 0x30000);
        // By the same mapping, the address 0xE0000 in the entry point becomes image offset
        // 0x20000.
        std::copy(table.begin(), table.end(), image.begin() + 0x20000);
        cases.push_back({"_SM_ with the table in the image", image, 2, 7});
    }
    {
        // A dump file: entry point at 0 with its address turned into the file offset 0x20.
        TBytes image = EntryPoint3(3, 3, 0, uint32_t(table.size()) + 100, 0x20);
        // Padding brings the entry point up to 0x20 bytes so that the table lands exactly at the
        // offset written into it. The declared size is 100 bytes too large and must be cut back to
        // the real table.
        image.resize(0x20, 0);
        image.insert(image.end(), table.begin(), table.end());
        cases.push_back({"_SM3_ dump file", image, 3, 3});
    }
    {
        // The address lies outside the image: the table follows the entry point.
        TBytes image = EntryPoint2(2, 5, uint16_t(table.size()), 0x7FFF0000, 2);
        image.insert(image.end(), table.begin(), table.end());
        cases.push_back({"_SM_ with the table behind it", image, 2, 5});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSMBIOSHeader h;
        // Preset to the opposite of the expected answer, as in the last case below, so the check
        // fails if the search never writes the flag.
        bool found = false;
        const TBytes got = FindTableInImage(c.image, h, &found);
        EXPECT_TRUE(found);
        EXPECT_EQ(got, table);
        EXPECT_EQ(h.MajorVersion, c.major);
        EXPECT_EQ(h.MinorVersion, c.minor);
        TSMBIOS r;
        // The same image goes through the stream loader as well, which must recognise memory
        // images and dump files besides its own saved format.
        r.LoadFromStream(c.image);
        EXPECT_EQ(r.TableCount(), 2);
        EXPECT_EQ(r.GetAddressString(r.GetTable(0).Offset + 0x18, 1), "Vendor");
    }
    // No anchor at all: the bytes from offset 31 are taken, as the format says.
    TBytes none(64, 0x41);
    TSMBIOSHeader h;
    bool found = true;
    // 64 bytes minus the 31 skipped leave 33.
    EXPECT_EQ(FindTableInImage(none, h, &found).size(), 33u);
    EXPECT_FALSE(found);
}

TEST(SmbiosReader, EntryPointsAsTheKernelHandsThemOut)
{
    TTableBuilder t;
    t.Add(1, TArea(8).Bytes).End();
    TSMBIOSHeader h;
    TBytes out;
    TBytes longer = t.Bytes();
    longer.insert(longer.end(), 10, 0xEE);
    // The size 0x1000 in a 3.x entry point is far larger than the table passed in, so the result
    // is limited to the bytes that exist.
    ASSERT_TRUE(DecodeEntryPoint(EntryPoint3(3, 6, 1, 0x1000, 0x7B000000), t.Bytes(), h, out));
    EXPECT_EQ(h.MajorVersion, 3);
    EXPECT_EQ(h.MinorVersion, 6);
    EXPECT_EQ(h.DmiRevision, 1);
    EXPECT_EQ(out, t.Bytes());
    // The 2.x entry point's length cuts a longer table.
    ASSERT_TRUE(DecodeEntryPoint(EntryPoint2(2, 8, uint16_t(t.Bytes().size()), 0xF0000, 2), longer, h, out));
    EXPECT_EQ(h.MajorVersion, 2);
    EXPECT_EQ(h.MinorVersion, 8);
    EXPECT_EQ(out, t.Bytes());
    EXPECT_FALSE(DecodeEntryPoint(TBytes {'_', 'X'}, t.Bytes(), h, out));
    // The raw layout cuts a declared length to the bytes present.
    TBytes raw = {0, 3, 2, 0, 0xFF, 0xFF, 0, 0};
    raw.insert(raw.end(), t.Bytes().begin(), t.Bytes().end());
    ASSERT_TRUE(SplitRawSMBIOS(raw, h, out));
    EXPECT_EQ(out, t.Bytes());
    EXPECT_EQ(h.Length, t.Bytes().size());
}

TEST(SmbiosReader, TablesThatLieAboutThemselves)
{
    struct Case {
        const char* name;
        TBytes table;
        int structures;
    };
    TTableBuilder good;
    good.Add(1, TArea(8).B(4, 1).Bytes, {"Maker"}).Add(2, TArea(9).Bytes);
    const TBytes prefix = good.Bytes();
    // Puts a damaged tail behind two sound structures, so each case also shows that what came
    // before the damage survives.
    const auto with = [&](const TBytes& tail) {
        TBytes b = prefix;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    // A structure counts when its length is at least the 4-byte header and its formatted area fits
    // in the remaining bytes. Length 0x54 with 7 bytes left is therefore dropped, while the type 4
    // entry with length 4 counts as the third structure even though its string never ends.
    const std::vector<Case> cases = {
        {"header cut short", with({3, 0x20}), 2},
        {"length 0 would never advance", with({3, 0, 0, 0, 'x', 0, 0, 4, 4, 0, 0}), 2},
        {"length below its own header", with({3, 2, 5, 0, 0, 0}), 2},
        {"formatted area running past the end", with({17, 0x54, 9, 0, 1, 2, 3}), 2},
        {"strings without their terminator", with({4, 4, 7, 0, 'A', 'B', 'C'}), 3},
        {"no end-of-table structure", prefix, 2},
        {"empty table", {}, 0},
        {"one byte", {0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSMBIOS r;
        r.LoadTable(Version(3, 2), c.table);
        EXPECT_EQ(r.TableCount(), c.structures);
        // Holding this for each indexed structure means that an offset below the structure's own
        // length stays inside the table.
        for (int i = 0; i < r.TableCount(); ++i)
            EXPECT_LE(r.GetTable(i).Offset + r.GetTable(i).Header.Length, r.Size());
        // The host describes an empty machine, so the manufacturer checked below can only come
        // from the table loaded by hand. It is declared before the decoder, which holds a plain
        // pointer to it, and so is destroyed after it.
        auto host = platform::makeSnapshotHost(EmptyMachine());
        TTorvik_SMBIOS s(nullptr, host.get());
        s.Reader().LoadTable(Version(3, 2), c.table);
        s.DecodeReader();
        if (c.structures >= 1) {
            EXPECT_EQ(s.SystemManufacturer(), "Maker");
        }
    }
}

// Every prefix of a real table and random damage inside it: the reader and
// the decoder stop cleanly and keep what they decoded.
TEST(SmbiosReader, TruncatedAndDamagedCorpusTables)
{
    REQUIRE_SHARED_FIXTURES();
    const std::string file = SharedFixtures() + "/smbios/u-root-GigaByte-X399.bin";
    TSMBIOS whole;
    ASSERT_TRUE(whole.LoadFromFile(file));
    const TBytes table = whole.Data();
    auto host = platform::makeSnapshotHost(EmptyMachine());
    TTorvik_SMBIOS s(nullptr, host.get());
    int last = 0;
    // The bound is inclusive: n = 0 tests the empty table and the last pass the complete one,
    // whose count is compared after the loop.
    for (std::size_t n = 0; n <= table.size(); ++n) {
        // One decoder serves all passes, so it is cleared first to keep results of the previous
        // table out of the next.
        s.Clear();
        s.Reader().LoadTable(whole.Header(), TBytes(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(n)));
        s.DecodeReader();
        // A longer prefix contains all bytes of the shorter one, so structures already found must
        // still be there and the count can never fall.
        ASSERT_GE(s.Reader().TableCount(), last) << n;
        last = s.Reader().TableCount();
    }
    EXPECT_EQ(last, whole.TableCount());
    // The fixed seed makes the damage identical on each run, so a failing round can be reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        // Every round starts from the intact table, so damage does not pile up. At most eight
        // bytes differ, fewer if a position repeats.
        TBytes damaged = table;
        for (int k = 0; k < 8; ++k)
            damaged[rng() % damaged.size()] = static_cast<uint8_t>(rng());
        s.Clear();
        s.Reader().LoadTable(whole.Header(), damaged);
        s.DecodeReader();
        // Damage can split structures and raise the count above the original, so the original is
        // no limit. Each structure needs at least its 4-byte header, though, so 1000 bytes can
        // hold at most 250.
        EXPECT_LE(s.Reader().TableCount(), static_cast<int>(damaged.size()) / 4);
    }
}
