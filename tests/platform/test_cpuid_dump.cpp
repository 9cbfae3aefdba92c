/*
 * Checks the text form of recorded CPUID registers in both directions: text parsed and queried by
 * processor, leaf and subleaf, and records written out and parsed again. The first two tests carry
 * their data inline, while the last repeats the round trip over the dumps in the shared fixtures
 * folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "platform/CpuidDump.h"

using platform::CpuidDump;
using platform::CpuidRegs;

TEST(CpuidDump, ReadsLinesOfBothFormsAndHeaders)
{
    // The malformed lines use leaves 2 and 3, which no good line records, so the zero lookups
    // below show they were dropped whole: keeping part of the last leaf 3 line would give eax 1.
    const CpuidDump d = CpuidDump::parse(
        "CPU 0:\r\n"
        "   0x00000000 0x00: eax=0x0000000d ebx=0x756e6547 ecx=0x6c65746e edx=0x49656e69\r\n"
        "   0x00000001: eax=0x000206a7 ebx=0x00100800 ecx=0x1f9ae3bf edx=0xbfebfbff\n"
        "0x00000004 0x00: eax=0x1c004121 ebx=0x01c0003f ecx=0x0000003f edx=0x00000000\n"
        "   0x00000004 0x01: eax=0x1c004122 ebx=0x01c0003f ecx=0x0000003f edx=0x00000000\n"
        "garbage line\n"
        "   0x00000002 0x00: eax=0xzz\n"
        "   0x00000003 0x00: eaxx=0x1 ebx=0x1 ecx=0x1 edx=0x1\n"
        "   0x00000003 0x00: eax=0x1 ebx=0x1 ecx=0x1 edx=\n"
        "CPU 7:\n"
        "   0x00000000 0x00: eax=0x00000001 ebx=0x1 ecx=0x2 edx=0x3\n");
    EXPECT_EQ(d.processors(), (std::vector<int> {0, 7}));
    CpuidRegs r;
    ASSERT_TRUE(d.lookup(0, 1, 0, r));
    EXPECT_EQ(r.eax, 0x000206a7u);
    // A leaf recorded once answers every subleaf; one with subleaves answers
    // zeros beyond them; an unrecorded leaf answers zeros.
    ASSERT_TRUE(d.lookup(0, 1, 5, r));
    EXPECT_EQ(r.eax, 0x000206a7u);
    ASSERT_TRUE(d.lookup(0, 4, 2, r));
    EXPECT_EQ(r.eax, 0u);
    ASSERT_TRUE(d.lookup(0, 2, 0, r));
    EXPECT_EQ(r.eax, 0u);
    ASSERT_TRUE(d.lookup(0, 3, 0, r));
    EXPECT_EQ(r.eax, 0u) << "a register misnamed or without a value";
    // False means the processor has no record; a missing leaf of a known processor still returns
    // true, with zeros.
    EXPECT_FALSE(d.lookup(3, 0, 0, r));
    ASSERT_TRUE(d.lookup(7, 0, 0, r));
    EXPECT_EQ(r.edx, 3u);
}

TEST(CpuidDump, FormatReadsBackTheSameRegisters)
{
    CpuidDump d;
    d.add(0, 0, 0, {0x16, 0x756e6547, 0x6c65746e, 0x49656e69});
    // Leaf 0xB, subleaf 1 must come out as 0x0000000b 0x01, padded to eight and two digits.
    d.add(0, 0xB, 1, {6, 0x24, 0x201, 0});
    d.add(3, 0x80000000, 0, {0x80000008, 0, 0, 0});
    const std::string text = d.format();
    EXPECT_NE(text.find("   0x0000000b 0x01: eax=0x00000006 ebx=0x00000024 ecx=0x00000201 edx=0x00000000\n"),
              std::string::npos);
    const CpuidDump again = CpuidDump::parse(text);
    EXPECT_EQ(again.format(), text);
}

TEST(CpuidDump, EveryCorpusDumpParses)
{
    REQUIRE_SHARED_FIXTURES();
    int dumps = 0;
    for (const auto& e : std::filesystem::directory_iterator(SharedFixtures() + "/cpuid")) {
        const std::string name = e.path().filename().string();
        // The suffix has 12 characters; the length test comes first because size() - 12 would wrap
        // on a shorter name and make substr throw.
        if (name.size() < 12 || name.substr(name.size() - 12) != ".cpuid-r.txt")
            continue;
        ++dumps;
        const CpuidDump d = CpuidDump::parse(ReadFileBytes(e.path().string()));
        ASSERT_FALSE(d.empty()) << name;
        CpuidRegs r;
        const int cpu = d.processors().front();
        ASSERT_TRUE(d.lookup(cpu, 0, 0, r)) << name;
        // Leaf 0 names the vendor in ebx, edx, ecx: never all zero on real parts.
        EXPECT_NE(r.ebx | r.ecx | r.edx, 0u) << name;
        // Writing a dump out and reading it again changes nothing.
        EXPECT_EQ(CpuidDump::parse(d.format()).format(), d.format()) << name;
    }
    // Without this, a folder with no matching names would pass.
    EXPECT_GT(dumps, 10);
}
