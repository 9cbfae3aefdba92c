// The real CPUID dumps replayed through a recorded machine that holds only
// the dump, compared with what independent tools decoded from them.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "CpuTestSupport.h"
#include "TestSupport.h"
#include "engine/core/TextUtils.h"

namespace {

namespace fs = std::filesystem;

// Lists the dumps by base name, such as "x" for "x.cpuid-r.txt", so that a test can put the suffix
// of the dump, of the tool's decoding or of the libcpuid values behind the same name. Without
// shared fixtures the list is empty, and a loop over it checks nothing.
std::vector<std::string> DumpNames()
{
    std::vector<std::string> names;
    if (SharedFixtures().empty())
        return names;
    for (const auto& e : fs::directory_iterator(SharedFixtures() + "/cpuid")) {
        const std::string n = e.path().filename().string();
        // The suffix is 12 characters long; the number in substr has to change together with it.
        if (EndsWith(n, ".cpuid-r.txt"))
            names.push_back(n.substr(0, n.size() - 12));
    }
    // A directory iterator gives its entries in no defined order. Sorting makes the order of the
    // replays, and so of the failure messages, repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// "key = value" lines of the first processor in the cpuid tool's decoding;
// the first occurrence of a key wins.
std::map<std::string, std::string> ToolDecoding(const std::string& text)
{
    std::map<std::string, std::string> kv;
    std::istringstream in(text);
    std::string line;
    int blocks = 0;
    while (std::getline(in, line)) {
        // The short circuit lets the counter rise just on lines that begin with "CPU ": the first
        // header makes it 1 and reading goes on, the second makes it 2 and ends the loop. A text
        // without such headers is read to its end.
        if (StartsWith(line, "CPU ") && ++blocks > 1)
            break;
        // The split is at the first " = ", so a later one stays part of the value. Lines without
        // it, such as headings, are passed over.
        const auto eq = line.find(" = ");
        if (eq == std::string::npos)
            continue;
        // emplace leaves a key that is already there untouched, which is what lets the first
        // occurrence win; an assignment through operator[] would keep the last one.
        kv.emplace(Trim(line.substr(0, eq)), Trim(line.substr(eq + 3)));
    }
    return kv;
}

// The number in "0x6 (6)".
int ToolNumber(const std::string& v)
{
    // atoi starts behind the parenthesis and stops at the first character that is no digit, so
    // "0x6 (6)" gives 6. A value without a parenthesis gives -1.
    const auto open = v.find('(');
    return open == std::string::npos ? -1 : std::atoi(v.c_str() + open + 1);
}

// Reads the "key: value" lines of a libcpuid file. Values stay untrimmed text, and a repeated key
// keeps its last value, the reverse of ToolDecoding.
std::map<std::string, std::string> Expected(const std::string& text)
{
    std::map<std::string, std::string> kv;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(": ");
        // An empty line has no ": ", so line[0] is read just for lines that hold at least the
        // separator.
        if (colon != std::string::npos && line[0] != '#')
            kv[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return kv;
}

}  // namespace

TEST(CpuCorpus, EveryDumpAgreesWithTheCpuidTool)
{
    REQUIRE_SHARED_FIXTURES();
    // The tool's feature lines and the table's names for them.
    const std::pair<const char*, const char*> standard[] = {
        {"MMX Technology", "MMX"},          {"SSE extensions", "SSE"},
        {"SSE2 extensions", "SSE2"},        {"PNI/SSE3: Prescott New Instructions", "SSE3"},
        {"SSSE3 extensions", "SSSE3"},      {"SSE4.1 extensions", "SSE4.1"},
        {"SSE4.2 extensions", "SSE4.2"},    {"VMX: virtual machine extensions", "VMX"},
        {"AES instruction", "AES"},         {"AVX: advanced vector extensions", "AVX"},
        {"FMA instruction", "FMA3"},        {"CMPXCHG16B instruction", "CX16"},
        {"POPCNT instruction", "POPCNT"},   {"RDRAND instruction", "RDRAND"},
    };
    // Like the first list, these lines are compared for whichever vendor the dump comes from.
    const std::pair<const char*, const char*> extended[] = {
        {"AVX2: advanced vector extensions 2", "AVX2"},
        {"AVX512F: AVX-512 foundation instructions", "AVX512F"},
        {"SHA instructions", "SHA"},
        {"BMI1 instructions", "BMI1"},
        {"64-bit extensions technology available", "x64"},
        {"RDTSCP", "RDTSCP"},
    };
    // These names are expected on AMD processors alone, so they are compared by a stricter rule
    // than the two lists above.
    const std::pair<const char*, const char*> amdOnly[] = {
        {"SVM: secure virtual machine", "SVM"},
        {"SSE4A support", "SSE4A"},
        {"4-operand FMA instruction", "FMA4"},
        {"3DNow! instructions", "3DNOW"},
        {"3DNow! instruction extensions", "3DNOW+"},
    };
    const auto names = DumpNames();
    // A lower bound on the corpus: if the directory were empty or had lost files, the loop below
    // would otherwise pass with little or nothing compared.
    ASSERT_GE(names.size(), 26u);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const std::string toolText = ReadFileBytes(SharedFixtures() + "/cpuid/" + name + ".cpuid.txt");
        // Ends the test here with a clear message; with an empty text the first tool.at() below
        // would throw instead.
        ASSERT_FALSE(toolText.empty());
        const auto tool = ToolDecoding(toolText);
        auto r = ReplayDump(name + ".cpuid-r.txt");
        // c refers into the object that r holds, so r has to live as long as c is used.
        const TTorvik_CPU& c = *r->cpu;
        ASSERT_TRUE(c.CPUIDSupported());
        // The tool prints the vendor in quotation marks, so they are put around the signature too.
        // Using the vendor as an index works because row i of kCpuVendors describes vendor i,
        // which CpuDecoding.VendorTable checks.
        EXPECT_EQ("\"" + std::string(kCpuVendors[c.Vendor()].Signature) + "\"", tool.at("vendor_id"));
        // The synthesized family has the extended family added in, while the plain "model" below
        // is the four-bit base model. The full model is compared on its own, as ModelEx.
        EXPECT_EQ(c.Family(), ToolNumber(tool.at("(family synth)")));
        EXPECT_EQ(c.Model(), ToolNumber(tool.at("model")));
        EXPECT_EQ(c.Stepping(), ToolNumber(tool.at("stepping id")));
        // Without /proc/cpuinfo the full model is derived as the kernel does.
        EXPECT_EQ(c.ModelEx(), ToolNumber(tool.at("(model synth)")));
        // The brand is quoted as well. Cutting one character at each end and then trimming removes
        // padding inside the quotation marks, which the component strips from its name. Where the
        // tool prints no brand, the component has to give an empty name.
        if (const auto b = tool.find("brand"); b != tool.end()) {
            const std::string quoted = b->second;
            EXPECT_EQ(c.MarketingName(), Trim(quoted.substr(1, quoted.size() - 2)));
        } else {
            EXPECT_EQ(c.MarketingName(), "");
        }
        for (const auto& [line, feature] : standard) {
            // A line the tool does not print says nothing about the feature, so it is skipped
            // rather than taken as false.
            if (const auto it = tool.find(line); it != tool.end()) {
                EXPECT_EQ(c.Features().Standard().Has(feature), it->second == "true") << feature;
            }
        }
        for (const auto& [line, feature] : extended) {
            if (const auto it = tool.find(line); it != tool.end()) {
                EXPECT_EQ(c.Features().Extended().Has(feature), it->second == "true") << feature;
            }
        }
        for (const auto& [line, feature] : amdOnly) {
            const auto it = tool.find(line);
            // Here an absent line does count as false, and for another vendor the feature has to
            // be off whatever the tool prints.
            const bool expected = c.Vendor() == cvAmd && it != tool.end() && it->second == "true";
            EXPECT_EQ(c.Features().Extended().Has(feature), expected) << feature;
        }
    }
}

TEST(CpuCorpus, LibcpuidExpectations)
{
    REQUIRE_SHARED_FIXTURES();
    int compared = 0;
    for (const auto& name : DumpNames()) {
        const std::string expectedText =
            ReadFileBytes(SharedFixtures() + "/cpuid/" + name + ".libcpuid-expected.txt");
        // Not every dump has libcpuid values beside it; those without are left out of the count.
        if (expectedText.empty())
            continue;
        SCOPED_TRACE(name);
        const auto e = Expected(expectedText);
        auto r = ReplayDump(name + ".cpuid-r.txt");
        const TTorvik_CPU& c = *r->cpu;
        const TCPUCache& k = c.Cache();
        // at() throws for an absent key and stoi for text that is no number, so a damaged file
        // fails the test instead of comparing a default.
        auto num = [&](const char* key) { return std::stoi(e.at(key)); };
        EXPECT_EQ(c.Family(), num("extfamily"));
        EXPECT_EQ(c.Model(), num("model"));
        EXPECT_EQ(c.Stepping(), num("stepping"));
        // "extmodel" is the full model, as "model synth" is for the cpuid tool; "model" above is
        // the base model.
        EXPECT_EQ(c.ModelEx(), num("extmodel"));
        EXPECT_EQ(static_cast<int>(k.Level1().Data().Size()), num("l1d-cache"));
        EXPECT_EQ(static_cast<int>(k.Level1().Code().Size()), num("l1i-cache"));
        EXPECT_EQ(static_cast<int>(k.Level2().Size()), num("l2-cache"));
        EXPECT_EQ(static_cast<int>(k.Level1().Data().LineSize()), num("l1d-cacheline"));
        EXPECT_EQ(static_cast<int>(k.Level2().LineSize()), num("l2-cacheline"));
        // Vendors that report sizes in fields give no level 3 through CPUID;
        // the system's cache records do.
        if (c.Vendor() == cvIntel) {
            // A negative expected size is compared as 0: -1 becomes 0, the size of a level 3 that
            // was not found.
            EXPECT_EQ(static_cast<int>(k.Level3().Size()), std::max(num("l3-cache"), 0));
        } else {
            EXPECT_EQ(k.Level3().Size(), 0u);
        }
        // Counts need every processor of the machine in the dump.
        if (static_cast<int>(c.CPUCount()) == num("logical")) {
            EXPECT_EQ(static_cast<int>(c.ThreadCount()), num("logical"));
            EXPECT_EQ(static_cast<int>(c.CoreCount()), num("cores"));
        }
        ++compared;
    }
    // An exact count: a libcpuid file that is added, lost or renamed shows up here, and the number
    // has to follow the corpus.
    EXPECT_EQ(compared, 12);
}

TEST(CpuCorpus, NamesOfTheDumps)
{
    REQUIRE_SHARED_FIXTURES();
    // Checked by hand against the tools' code names beside the dumps.
    struct {
        // The base name without suffix, as DumpNames gives it.
        const char* dump;
        const char* name;
        const char* code;
        // Compared byte for byte, so "µm" has to be encoded here as in the component.
        const char* tech;
    } rows[] = {
        {"libcpuid-intel-core-i7-10610u-cpu", "Core i7-10610U", "Comet Lake U", "14 nm"},
        {"libcpuid-intel-core-i9-9820x-cpu", "Core i9-9820X", "Skylake SP, X, DE, W", "14 nm"},
        {"libcpuid-intel-core-i7-2600k-cpu", "Core i7-2600K", "Sandy Bridge M, H", "32 nm"},
        {"libcpuid-intel-atom-cpu-n270", "Atom N270", "Bonnel Silverthorne, Diamondville, Pineview", "45 nm"},
        {"libcpuid-intel-celeron-n4100-cpu", "Celeron N4100", "Gemini Lake", "14 nm"},
        {"libcpuid-intel-core2-duo-cpu-t7500", "Core 2 Duo T7500", "Core Merom", "65 nm"},
        {"libcpuid-intel-pentium-m-processor-1.60ghz", "Pentium M 1.60GHz", "Pentium M Dothan", "90 nm"},
        {"libcpuid-intel-pentium-iii-coppermine", "Pentium III", "A80526, Coppermine", "0.18 µm"},
        {"libcpuid-amd-ryzen-5-3600x-6-core-processor", "Ryzen 5 3600X 6-Core", "Zen 2 Matisse", "7 nm"},
        {"libcpuid-amd-ryzen-7-5700u-with-radeon-graphics", "Ryzen 7 5700U with Radeon Graphics", "Zen 2 Lucienne",
         "7 nm"},
        {"hwloc-AMD-19h-Zen3-2xEpyc-7763", "EPYC 7763 64-Core", "Zen 3 Milan", "7 nm"},
        {"hwloc-Intel-RaptorLake-Corei7-1370P", "13th Gen Core i7-1370P", "Raptor Lake P", "10 nm"},
        {"hwloc-Intel-KnightsLanding-XeonPhi-7210", "Xeon Phi 7210", "Knights Landing", "14 nm"},
        {"hwloc-Intel-ArrowLake-CoreUltra5-225U", "Core Ultra 5 225U", "Arrow Lake U", "3 nm"},
        {"hwloc-AMD-19h-Zen4-2xEpyc-9654", "EPYC 9654 96-Core", "Zen 4 Genoa", "5 nm"},
        // A model the table does not know: no borrowed name of an older core.
        {"hwloc-5intel64-hybrid-lakefield", "Core i5-L16G7", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.dump);
        auto r = ReplayDump(std::string(row.dump) + ".cpuid-r.txt");
        EXPECT_EQ(r->cpu->CPUName(), row.name);
        EXPECT_EQ(r->cpu->CodeName(), row.code);
        EXPECT_EQ(r->cpu->Technology(), row.tech);
    }
}

TEST(CpuCorpus, MalformedDumpsNeverStopTheRefresh)
{
    // Truncated lines, absurd leaf maxima and subleaf runs: the component
    // decodes what is there.
    auto r = ReplayMachine({{"raw/cpuid.txt", "CPU 0:\n"
                                              "   0x00000000 0x00: eax=0xffffffff ebx=0x756e6547 ecx=0x6c65746e edx=0x49656e69\n"
                                              "   0x00000001 0x00: eax=0x000906ea ebx=0x\n"
                                              "   0x00000004 0x00: eax=0xffffffff ebx=0xffffffff ecx=0xffffffff edx=0xffffffff\n"
                                              "   0x0000000b 0x00: eax=0x0000001f ebx=0x0000ffff ecx=0x00000100 edx=0\n"
                                              "   0x80000000 0x00: eax=0xffffffff ebx=0 ecx=0 edx=0\n"}});
    // Leaf 0 is intact, so the vendor is still known and the data counts as available, although
    // the lines after it are damaged.
    EXPECT_TRUE(r->cpu->DataAvailable());
    EXPECT_EQ(r->cpu->Vendor(), cvIntel);
    // Leaf 0x80000000 claims the highest possible maximum, but the dump holds none of the brand
    // leaves, so the name has to stay empty.
    EXPECT_EQ(r->cpu->MarketingName(), "");
}
