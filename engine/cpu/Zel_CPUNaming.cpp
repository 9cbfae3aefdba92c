// Processor naming: the cleaned brand string, the routines per vendor for
// processors without one, their revision texts, and the code-name table.

#include <fmt/printf.h>

#include <initializer_list>

#include "engine/core/TextUtils.h"
#include "engine/cpu/Zel_CPU.h"
#include "engine/cpu/Zel_CPU_DB.h"

namespace {

// Turns the identified vendor, family, model, stepping, cache size and brand values into the
// display name, code name, process text and revision text. NameProcessor is the entry point: Intel
// and AMD parts with a brand string get it cleaned, while other parts go to a routine for their
// vendor that decodes the numbers. Those routines share the member fields as both input and
// output, so identification, brand and cache data must be filled in first. The code-name table is
// asked last, and only when no code name has been set by then.
bool In(int v, std::initializer_list<int> set)
{
    for (int x : set)
        if (x == v)
            return true;
    return false;
}

// One revision row: the stepping (-1 any) and its text.
struct TRevision {
    int Stepping;
    const char* Text;
};

// Returns the text of the first row that fits, so a -1 row has to come last or it would hide the
// rows after it. A stepping without a row gives an empty string, never null. The rows die with the
// call, but the returned pointer stays valid because the rows passed in hold string literals.
const char* FindRevision(std::initializer_list<TRevision> rows, int stepping)
{
    for (const auto& r : rows)
        if (r.Stepping == -1 || r.Stepping == stepping)
            return r.Text;
    return "";
}

// Selects by family, then model, then stepping; whatever finds no case or row ends in the empty
// string. cpuType separates parts that share all three numbers: family 5, model 4, stepping 4 is
// "oxA3" for type 1 and "xA3,mxA3" for the others.
const char* IntelRevision(int family, int model, int stepping, int cpuType)
{
    switch (family) {
    case 4:
        switch (model) {
        case 0: return FindRevision({{0, "A0-A1"}, {1, "B2-B6"}, {2, "C0"}, {3, "C1"}, {4, "D0"}}, stepping);
        case 1: return FindRevision({{0, "cA2,cA3"}, {1, "cB0,cB1"}, {3, "cC0"}, {4, "aA0,aA1"}, {5, "aB0"}}, stepping);
        case 2:
            return FindRevision({{0, "A0"}, {2, "B0"}, {3, "bBx"}, {4, "gAx"}, {7, "cA0"}, {8, "cB0"}, {10, "aA0,aA1"},
                                 {11, "aB0,aC0"}},
                                stepping);
        case 3: return FindRevision({{2, "A0-A2"}, {3, "B1"}, {4, "aA0,aA1"}, {5, "aB0,aC0"}, {6, "A"}}, stepping);
        case 4: return FindRevision({{0, "A"}}, stepping);
        case 5: return FindRevision({{11, "aC0"}}, stepping);
        // These three models give the same text for every stepping, so no row list is needed.
        case 7:
        case 8:
        case 9: return "A";
        }
        break;
    case 5:
        switch (model) {
        case 0: return "Ax";
        case 1:
            if (cpuType == 1)
                return FindRevision({{10, "tA0"}}, stepping);
            return FindRevision({{3, "B1"}, {4, "B2"}, {5, "C1"}, {7, "D1"}}, stepping);
        case 2:
            // Here every non-zero type is turned away, whereas models 1 and 4 single out type 1
            // alone and let the other types use the general rows.
            if (cpuType != 0)
                return "";
            return FindRevision({{1, "B1"}, {2, "B3"}, {4, "B5"}, {5, "C1,C2,mA1"}, {6, "E0"}, {11, "cB1,mcB1"},
                                 {12, "aC0,cC0,mcC0,acC0"}},
                                stepping);
        case 4:
            if (cpuType == 1)
                return FindRevision({{4, "oxA3"}}, stepping);
            return FindRevision({{1, "A1"}, {2, "A3"}, {3, "xB1,mxB1"}, {4, "xA3,mxA3"}}, stepping);
        case 8: return FindRevision({{1, "myA0"}, {2, "sB1,myB1"}}, stepping);
        }
        break;
    case 6:
        switch (model) {
        case 1: return FindRevision({{1, "B0"}, {2, "C0"}, {6, "sA0"}, {7, "sA1"}, {9, "sB1"}}, stepping);
        case 3:
            if (cpuType != 0)
                return FindRevision({{2, "TdB0"}}, stepping);
            return FindRevision({{3, "C0"}, {4, "C1"}}, stepping);
        case 5:
            return FindRevision({{0, "dA0,mdA0,mmdA0"}, {1, "dA1"}, {2, "B0,dB0,mdB0,mmdB0"}, {3, "B1,dB1"}}, stepping);
        case 6: return FindRevision({{0, "mA0"}, {2, "dB1"}, {5, "mB0"}, {10, "mdbA0,mdxA0,mqbA1,mqpA1"}}, stepping);
        case 7: return FindRevision({{2, "B0,kB0"}, {3, "C0,kC0"}}, stepping);
        case 8: return FindRevision({{1, "A2,cA2,cA2c"}, {3, "B0,cB0,cB0c"}, {6, "C0,cC0"}, {10, "D0,cD0"}}, stepping);
        case 10: return FindRevision({{0, "A0"}, {1, "A1"}, {4, "B0"}}, stepping);
        case 11: return FindRevision({{1, "tA1,A1"}, {4, "tB1"}}, stepping);
        }
        break;
    case 15:
        // Models 0 and 1 share one list. Stepping 7 is "B2" here but "C1" for model 2, so the two
        // lists can't be merged.
        if (model == 0 || model == 1)
            return FindRevision({{2, "D0"}, {3, "E0"}, {7, "B2"}, {10, "C1"}}, stepping);
        if (model == 2)
            return FindRevision({{4, "B0"}, {5, "M0"}, {7, "C1"}, {9, "D1"}}, stepping);
        break;
    }
    return "";
}

// Same scheme as IntelRevision, without a processor type. Family 15 has a row for model 4 only;
// NameAmd works out the text for model 5 itself, after calling this.
const char* AmdRevision(int family, int model, int stepping)
{
    switch (family) {
    case 4:
        if (model == 14 || model == 15)
            return "A";
        break;
    case 5:
        switch (model) {
        case 0: return FindRevision({{0, "E"}, {1, "F"}}, stepping);
        case 6: return FindRevision({{1, "B"}, {2, "C"}}, stepping);
        case 7: return "A";
        case 8:
        case 9: return FindRevision({{0, "A"}}, stepping);
        }
        break;
    case 6:
        switch (model) {
        case 1: return FindRevision({{1, "C1"}, {2, "C2"}}, stepping);
        case 2: return FindRevision({{1, "A1"}, {2, "A2"}}, stepping);
        case 3: return FindRevision({{0, "A0"}, {1, "A1,A2"}}, stepping);
        case 4: return FindRevision({{2, "A4,A5,A6,A7"}, {4, "A9"}}, stepping);
        case 6: return FindRevision({{0, "A0"}, {1, "A2"}, {2, "A5"}}, stepping);
        case 7: return FindRevision({{0, "A0"}, {1, "A1"}}, stepping);
        case 8: return FindRevision({{0, "A0"}, {1, "B0"}}, stepping);
        case 10: return "A2";
        }
        break;
    case 15:
        if (model == 4)
            return FindRevision({{8, "SH7-C0"}}, stepping);
        break;
    }
    return "";
}

}  // namespace

// Reduces a brand string to the bare product name. Once the caller has removed the vendor, "(R)
// Core(TM) i7-9700K CPU @ 3.60GHz" loses its marks, then the clock from '@' on, then "CPU", and
// comes out as "Core i7-9700K". The removals leave gaps at the ends and between words, so trimming
// and collapsing spaces must stay last.
std::string CleanBrandString(const std::string& text)
{
    std::string s = ReplaceAllNoCase(text, "(R)", "");
    // The mark becomes a space rather than nothing, because it can be all that separates two parts
    // of a name: "Core(TM)2 Duo" must give "Core 2 Duo", not "Core2 Duo".
    s = ReplaceAllNoCase(s, "(TM)", " ");
    // Both spellings are needed, since "Procesor" does not occur inside "Processor" and so neither
    // entry covers the other.
    for (const char* word : {"Genuine", "Procesor", "Processor", "Technology"})
        s = ReplaceAllNoCase(s, word, "");
    // With an '@' the clock starts there, and a model number may stand between "CPU" and '@'. Only
    // the word "CPU" is dropped then: "Pentium CPU G4560 @ 3.50GHz" keeps "G4560".
    if (const auto at = s.find('@'); at != std::string::npos) {
        s.erase(at);
        s = ReplaceAllNoCase(s, "CPU", "");
    } else if (const auto cpu = s.find("CPU"); cpu != std::string::npos) {
        // Without an '@', what follows "CPU" is taken to be the clock and is cut along with it:
        // "Xeon CPU 2.80GHz" becomes "Xeon".
        s.erase(cpu);
    }
    return CollapseSpaces(Trim(s));
}

// Fills the name fields from the vendor and the decoded numbers. A vendor without a case keeps
// whatever name it had, but still goes through the table lookup at the end.
void TTorvik_CPU::NameProcessor()
{
    switch (FVendor) {
    case cvIntel:
        // The text is trimmed before the test so that a brand string made of blanks counts as
        // missing. When it is present, NameIntel does not run: the revision is left alone, and the
        // code name and process can come only from the table or from earlier values.
        if (!Trim(FMarketingName).empty()) {
            FCPUName = CleanBrandString(ReplaceAllNoCase(FMarketingName, "Intel", ""));
            if (HasIntelBrand(FIntelBrand, ibMobile))
                FCPUName = "Mobile " + FCPUName;
        } else {
            NameIntel();
        }
        break;
    case cvAmd:
        if (!Trim(FMarketingName).empty())
            FCPUName = CleanBrandString(ReplaceAllNoCase(FMarketingName, "AMD", ""));
        else
            NameAmd();
        break;
    case cvCyrix: NameCyrix(); break;
    case cvIDT: NameIDT(); break;
    case cvNexGen: NameNexGen(); break;
    case cvUMC: NameUMC(); break;
    case cvRise: NameRise(); break;
    case cvSiS: NameSiS(); break;
    case cvTransmeta: NameTransmeta(); break;
    case cvGeode: FCPUName = "Geode"; break;
    default: break;
    }
    // A code name chosen by a vendor routine takes precedence over the table. The table has only
    // Intel and AMD rows, so for the other vendors an empty code name stays empty.
    if (FCodeName.empty())
        LookupCodeName();
}

// Takes the code name from the table, and the process too if none is known yet. Design and core
// name are joined with a space, and the trim removes the one left over when a row has no core
// name, as with "Knights Landing".
void TTorvik_CPU::LookupCodeName()
{
    TCPUDBRecord row {};
    // The lookup first wants the exact model and a fitting stepping, then accepts a row with the
    // same high model digit whose bits are all contained in the model, ignoring the stepping. AMD
    // family 25, model 0x51 thus lands on the 0x50 row and reads "Zen 3 Cezanne".
    if (!LookupCPUDB(FVendor, FFamily, FModelEx, FSteppingEx, row)) {
        // An unknown processor keeps an empty process rather than "0 nm".
        FCodeName.clear();
        return;
    }
    FCodeName = Trim(std::string(row.MCA) + " " + row.CoreDesign);
    // A process set by a vendor routine is kept. Rows that carry 0, such as "Jaguar", have no
    // known process and leave the field empty.
    if (FTech.empty() && row.TechProcess > 0)
        FTech = std::to_string(row.TechProcess) + " nm";
}

// Decodes an Intel part that has no brand string. Within a family, the model gives a base entry,
// and stepping, type, cache size and brand then refine it, so later assignments deliberately
// overwrite earlier ones.
void TTorvik_CPU::NameIntel()
{
    const int m = FModel, s = FStepping;
    const uint32_t l2 = Level2KB();
    // A null argument means "keep the current value". That lets a call change one field on top of
    // an earlier one, or leave a field empty for the table lookup to fill.
    auto set = [this](const char* name, const char* code, const char* tech) {
        if (name)
            FCPUName = name;
        if (code)
            FCodeName = code;
        if (tech)
            FTech = tech;
    };
    switch (FFamily) {
    case 4:
        switch (m) {
        case 0:
        case 1:
            set("i80486DX", "P4", nullptr);
            if (m == 1 && (s == 4 || s == 5))
                FCPUName += "-SL";
            break;
        case 2:
            set("i80486SX", "P4S", nullptr);
            if (s == 3)
                FCPUName += "-WB";
            else if (s == 10 || s == 11)
                FCPUName += "-SL";
            break;
        case 3:
            set("i80486DX/2", "P24S", nullptr);
            if (s == 4 || s == 5)
                FCPUName += "-SL";
            else if (s == 6) {
                // Stepping 6 keeps the base name and gains the suffix, but replaces the code name
                // just set: the result is "i80486DX/2-WB" with "P24D" in place of "P24S".
                FCPUName += "-WB";
                FCodeName = "P24D";
            }
            break;
        case 4: set("i80486SL", "P23", nullptr); break;
        case 5: set("i80486SX/2", "P23", nullptr); break;
        case 7: set("i80486DX/2-WB", "P24D", nullptr); break;
        case 8:
        case 9:
            set("i80486DX/4", "P24C", nullptr);
            if (FCPUType == 1)
                FCPUName += " OverDrive";
            break;
        }
        break;
    case 5:
        switch (m) {
        case 0:
        case 1:
            if (m == 1 && FCPUType == 1)
                set("Pentium OverDrive for P5", "PODP5V,P5T", "0.80 µm");
            else
                set("Pentium", "A80501,P5", "0.80 µm");
            break;
        case 2:
            if (FCPUType == 1 || FCPUType == 2)
                set("Pentium OverDrive for P54C", FCPUType == 1 ? "P54CT" : "P54M", "0.35 µm");
            else
                set("Pentium", "A80502,P54C,P54CS", "0.50 µm");
            break;
        case 3: set("Pentium OverDrive for 486", s == 1 ? "P24T" : "P24B", nullptr); break;
        case 4:
            if (FCPUType == 1)
                set("Pentium MMX OverDrive for P54C", "P55CTP", "0.28 µm");
            else
                set("Pentium MMX", "A80503,P55C", "0.28 µm");
            break;
        case 7: set("Pentium", "A80502,P54C,P54CS", "0.35 µm"); break;
        case 8: set("Pentium MMX", "A80503,P55C", "0.25 µm"); break;
        }
        break;
    case 6:
        switch (m) {
        case 0: set("Pentium Pro", "A80521,P6", "0.50 µm"); break;
        case 1: set("Pentium Pro", "A80521,P6", "0.35 µm"); break;
        case 3:
            if (FCPUType != 0)
                set("Pentium II OverDrive", "POPD66X333,P6T", "0.28 µm");
            else
                set("Pentium II", "A80522,P6L Klamath", "0.28 µm");
            break;
        case 5:
            FTech = "0.25 µm";
            // This model number covers four products told apart by cache size. The exact tests for
            // 512 and 256 must come before the "below 1024" test, which would otherwise claim both
            // as Celeron; it is left with the other small sizes, including 0.
            if (l2 == 512)
                set("Pentium II", "A80523, P6L Deschutes", nullptr);
            else if (l2 == 256)
                set("Pentium II PE", "Tonga", nullptr);
            else if (l2 < 1024)
                set("Celeron", "P6C Covington", nullptr);
            else
                set("Pentium II Xeon", "A80523, P6L Deschutes", nullptr);
            break;
        case 6:
            set(nullptr, "Dixon", "0.25 µm");
            // With 128 KB the PSN flag decides: a part that has it is the mobile one and keeps
            // "Dixon", while one without it gets its own name and code name. Every other cache
            // size counts as Mobile Pentium II.
            if (l2 == 128) {
                if (FCPUFeatures.Standard().Has("PSN"))
                    FCPUName = "Mobile Celeron";
                else
                    set("Celeron", "P6C Mendocino, Celeron A", nullptr);
            } else {
                FCPUName = "Mobile Pentium II";
            }
            break;
        case 7:
            FTech = "0.25 µm";
            if (l2 >= 1024)
                set("Pentium III Xeon", "Tanner", nullptr);
            else
                set("Pentium III", "A80525,P6K Katmai", nullptr);
            break;
        case 8:
            FTech = "0.18 µm";
            if (l2 > 128) {
                if (FBrand == 1)
                    set("Celeron", "A80526, Coppermine", nullptr);
                else if (FBrand == 3)
                    set("Pentium III Xeon", "Cascades", nullptr);
                else
                    set("Pentium III", "A80526, Coppermine", nullptr);
            } else {
                set("Celeron", "Coppermine-128, Celeron II", nullptr);
            }
            break;
        case 9:
            set("Pentium III", nullptr, "0.13 µm");
            // The brand values replace the Pentium III default but pass null for the process, so
            // 0.13 µm stays. With any other brand value the code name is not set here and is left
            // to the table.
            if (FBrand == 18)
                set("Celeron M", "Banias", nullptr);
            else if (FBrand == 22)
                set("Pentium M", "Banias", nullptr);
            break;
        case 10: set("Pentium III Xeon A", "A80530,Tualatin", "0.18 µm"); break;
        case 11:
            set("Pentium III B", "A80530,Tualatin", "0.13 µm");
            if (FBrand == 1)
                FCPUName = "Celeron";
            else if (FBrand == 3)
                FCPUName = l2 <= 256 ? "Celeron" : "Pentium III Xeon";
            else if (FBrand == 6)
                set("Mobile Pentium III M", "Geyservile", nullptr);
            else if (FBrand == 7)
                set("Mobile Celeron", "Geyservile", nullptr);
            break;
        // From this model on only the code name and process are set; FCPUName keeps what it held
        // on entry.
        case 12: set(nullptr, "Dothan", "0.09 µm"); break;
        case 13: set(nullptr, s == 8 && l2 == 4096 ? "Yonah" : "Dothan", "0.09 µm"); break;
        case 14: set(nullptr, s == 8 || s == 12 ? "Yonah" : "Dothan", "65 nm"); break;
        case 15:
            set(nullptr, s == 1 ? (HasIntelBrand(FIntelBrand, ibXeon) ? "Woodcrest" : "Conroe") : "Merom", "65 nm");
            break;
        }
        break;
    case 7: set("Itanium", "Merced", "0.18 µm"); break;
    case 15:
    case 16:
        // Family 15 with extended family 1 is the Itanium 2 line. It has to be caught before the
        // Pentium 4 naming below, which would otherwise name it by its cache size and brand.
        if (FFamily == 15 && FFamilyEx == 1) {
            set("Itanium 2", nullptr, "0.13 µm");
            if (m == 0)
                set(nullptr, "McKinley", "0.18 µm");
            else if (m == 1)
                FCodeName = "Madison/Deerfield";
            else if (m == 2)
                FCodeName = "Madison 9M";
            break;
        }
        {
            // More than one in FPC is enough to count as Xeon even when the brand doesn't say so;
            // MP comes from the brand alone.
            const bool xeon = HasIntelBrand(FIntelBrand, ibXeon) || FPC > 1;
            const bool mp = HasIntelBrand(FIntelBrand, ibMP);
            // The name is built up in a fixed order: base, Mobile, M, Xeon, MP. A part with the
            // Xeon and MP brands reads "Pentium 4 Xeon MP".
            FCPUName = HasIntelBrand(FIntelBrand, ibCeleron) ? "Celeron 4" : "Pentium 4";
            if (HasIntelBrand(FIntelBrand, ibMobile))
                FCPUName += " Mobile";
            if (HasIntelBrand(FIntelBrand, ibM))
                FCPUName += " M";
            if (xeon)
                FCPUName += " Xeon";
            if (mp)
                FCPUName += " MP";
            // A small cache overrides the whole assembled name, suffixes included; a size of 0
            // counts as small too. Only the name changes: the xeon and mp values still steer the
            // code names below.
            if (l2 <= 128)
                FCPUName = "Celeron";
            else if (l2 == 256 && FIntelBrand == 0)
                FCPUName = "Celeron D";
            if (FFamily == 15) {
                switch (m) {
                case 0:
                case 1:
                    set(nullptr, "P68, Willamette", "0.18 µm");
                    if (xeon)
                        FCodeName = mp ? "Foster MP" : "Foster";
                    break;
                case 2:
                    set(nullptr, "Northwood", "0.13 µm");
                    if (xeon)
                        FCodeName = mp ? "Gallatin" : "Prestonia";
                    break;
                case 3:
                    set(nullptr, "Prescott", "90 nm");
                    if (xeon)
                        FCodeName = mp ? "Potomac" : "Nocona";
                    break;
                case 4:
                    set(nullptr, "Prescott", "90 nm");
                    // The 256 KB test above applies only to parts with no brand at all, so those
                    // branded Celeron are sorted by cache size here.
                    if (HasIntelBrand(FIntelBrand, ibCeleron))
                        FCPUName = l2 == 256 ? "Celeron D" : "Celeron";
                    if (xeon)
                        FCodeName = mp ? "Potomac" : "Nocona";
                    // This and the two tests below run after the general Prescott choice, and each
                    // replaces both name and code name. Stepping 3 occurs in two of them: it is
                    // Smithfield without Xeon, and Irwindale with Xeon and MP.
                    if (s == 1 && xeon && mp)
                        set("Pentium 4", "Cranford", nullptr);
                    if (!xeon && In(s, {3, 4, 7}))
                        set("Pentium D", "Smithfield", nullptr);
                    if (s == 3 && xeon && mp)
                        set("Pentium 4 DP", "Irwindale", nullptr);
                    break;
                case 6: set("Pentium D", "Presler", "90 nm"); break;
                }
            } else if (FCPUFeatures.Standard().Has("IA-64") || FArch == 9) {
                // Only family 16 reaches this branch. It gets the prefix but no code name, which
                // is then left to the table.
                FCPUName = "64bit " + FCPUName;
            }
        }
        break;
    }
    // A part with an extended family must not use the family 15 rows: an Itanium 2 of model 1,
    // stepping 7 would otherwise be given the Pentium 4 text "B2".
    if (FFamily != 15 || FFamilyEx == 0)
        FRevision = IntelRevision(FFamily, m, s, FCPUType);
}

// Decodes an AMD part that has no brand string, with the same layering as NameIntel. For families
// up to 15 the table has no AMD rows, so a code name not set here ends up empty.
void TTorvik_CPU::NameAmd()
{
    const int m = FModel, s = FStepping;
    const uint32_t l2 = Level2KB();
    auto set = [this](const char* name, const char* code, const char* tech) {
        if (name)
            FCPUName = name;
        if (code)
            FCodeName = code;
        if (tech)
            FTech = tech;
    };
    // Runs before the family switch because the Opteron case below replaces this text. It always
    // overwrites FRevision, with an empty string when there is no row.
    FRevision = AmdRevision(FFamily, m, s);
    switch (FFamily) {
    case 4:
        if (m == 0)
            FCPUName = "Am486DX";
        else if (m == 3 || m == 7)
            FCPUName = "Am486DX2";
        else if (m == 8 || m == 9)
            FCPUName = "Am486DX4";
        else if (m == 14 || m == 15)
            FCPUName = "Am5x86";
        break;
    case 5:
        switch (m) {
        case 0: set("K5", "SSA/5", "0.50 µm"); break;
        case 1:
        case 2:
        case 3: set("K5", "5k86", "0.35 µm"); break;
        case 6: set("K6", "K6", "0.30 µm"); break;
        case 7: set("K6", "Little Foot", "0.25 µm"); break;
        case 8: set("K6-II", "Chomper", "0.25 µm"); break;
        case 9: set("K6-III", "Sharptooth", "0.25 µm"); break;
        case 13: FCPUName = "K6-II+/K6-III+"; break;
        }
        break;
    case 6:
        switch (m) {
        case 0:
        case 1: set("Athlon", "Argon", "0.25 µm"); break;
        case 2: set("Athlon", "Pluto/Orion", "0.18 µm"); break;
        case 3: set("Duron", "Spitfire", "0.18 µm"); break;
        case 4: set("Athlon", "Thunderbird", "0.18 µm"); break;
        case 6: set("Athlon XP", "Palomino/Corvette", "0.18 µm"); break;
        case 7: set("Duron", "Morgan/Camaro", "0.18 µm"); break;
        case 8:
            set(l2 < 256 ? "Duron" : FCPUFeatures.Extended().Has("MP") ? "Sempron" : "Athlon XP", "Thoroughbred",
                "0.13 µm");
            break;
        case 9: set("Athlon", "Appaloosa", "0.13 µm"); break;
        case 10:
            set("Sempron", l2 == 64 ? "Applebred" : l2 == 256 ? "Geode" : "Barton", "0.13 µm");
            break;
        }
        break;
    case 15: {
        // Dropping the low five bits leaves the class; those five bits are used for the model
        // number further down. An FBrand of 100 gives class 3 with 4 left over.
        const int brandClass = FBrand / 32;
        switch (m) {
        case 3: set("Athlon 64", "Toledo", "90 nm"); break;
        case 4:
            set("Athlon 64", "Clawhammer", "0.13 µm");
            if (brandClass == 1)
                FCodeName = l2 == 512 ? "Newcastle" : "Hammer";
            if (brandClass == 9)
                FCPUName = "Athlon 64 FX";
            break;
        case 5: {
            set("Opteron", "Sledgehammer", "0.13 µm");
            // For FBrand 100 the low bits are 4, so the number is 4 * 2 + 38 = 46 and the text "
            // UP1-46". Classes 3 to 5 mean an FBrand of 96 to 191, for which the shifted part is
            // 0, so the printed numbers run from 38 to 100 in steps of two.
            const int number = ((((FBrand >> 13) << 5) & 0x1FFFFF) | (FBrand & 0x1F)) * 2 + 38;
            if (brandClass == 3)
                FRevision = fmt::sprintf(" UP1-%d", number);
            else if (brandClass == 4)
                FRevision = fmt::sprintf(" DP2-%d", number);
            else if (brandClass == 5)
                FRevision = fmt::sprintf(" MP8-%d", number);
            // These steppings have a known revision text, which takes the place of the number just
            // formatted; the number survives only for other steppings.
            if (s == 1)
                FRevision = "SH7-B3";
            else if (s == 8)
                FRevision = "SH7-C0";
            break;
        }
        // From here on several models clear the name on purpose and report only code name and
        // process. The empty name also keeps the suffixes at the end of this case from being
        // added.
        case 6: FCPUName.clear(); set(nullptr, "Toledo", "90 nm"); break;
        case 7: FCPUName.clear(); set(nullptr, "San Diego", "90 nm"); break;
        case 9: FCPUName.clear(); set(nullptr, "K9", "90 nm"); break;
        case 10:
        case 12: FCPUName.clear(); set(nullptr, "Victoria", "90 nm"); break;
        case 8:
            FCPUName.clear();
            if (FModelEx == 72)
                set(nullptr, "Taylor", "90 nm");
            else
                set(nullptr, "Paris", "130 nm");
            break;
        case 11:
            FCPUName.clear();
            if (FModelEx == 11 || FModelEx == 75)
                FCodeName = "Windsor";
            FTech = "90 nm";
            break;
        case 17:
            FCPUName.clear();
            if (FModelEx == 31)
                FCodeName = "Winchester";
            else if (FModelEx == 47)
                FCodeName = "Venice";
            FTech = "90 nm";
            break;
        }
        // The core suffix goes on before the "64" check, so a dual-core Opteron with FArch 9
        // becomes "Opteron X2 64". A name that already contains "64", such as "Athlon 64 FX", gets
        // no second one.
        if (FCPP > 1 && !FCPUName.empty())
            FCPUName += " X2";
        // An empty name stays empty rather than becoming " 64".
        if (!FCPUName.empty() && FCPUName.find("64") == std::string::npos && FArch == 9)
            FCPUName += " 64";
        break;
    }
    }
}

// Decodes Cyrix parts, including the later ones sold under the VIA name. Combinations without a
// case leave the fields as they were.
void TTorvik_CPU::NameCyrix()
{
    const int m = FModel, s = FStepping;
    switch (FFamily) {
    case 0:
        // In family 0 the stepping, not the model, tells the products apart.
        switch (s) {
        case 5: FCPUName = "Cx486S/D"; FCodeName = "M5"; break;
        case 6: FCPUName = "Cx486DX"; FCodeName = "M6"; break;
        case 7: FCPUName = "Cx486DX2"; FCodeName = "M7"; break;
        case 8: FCPUName = "Cx486DX4"; FCodeName = "M8"; break;
        }
        break;
    case 4:
        switch (m) {
        case 1: FCPUName = "Cx486SLC"; FRevision = "A"; break;
        case 2:
            FCPUName = "Cx5x86";
            if (In(s, {9, 11, 13, 15}))
                FRevision = "0,rev1";
            break;
        case 4: FCPUName = "MediaGX"; FRevision = "GX,GXm"; break;
        case 9: FCPUName = "Cx5x86"; FRevision = "0,rev2+"; FTech = "0.65 µm"; break;
        }
        break;
    case 5:
        if (m == 2) {
            FCPUName = "6x86";
            FCodeName = "M1";
            FTech = "0.65 µm";
        } else if (m == 3) {
            FCPUName = "6x86L";
            FCodeName = "M1L";
            FTech = "0.35 µm";
        }
        break;
    case 6:
        switch (m) {
        case 0:
            // Both products report the same family and model, so the clock decides: 225 and up is
            // an M-II, 224 and below a 6x86MX.
            FCPUName = FFreq > 224 ? "M-II" : "6x86MX";
            FCodeName = "M2";
            FTech = "0.35 µm";
            break;
        case 5: FCPUName = "VIA Cyrix III"; FCodeName = "Joshua"; break;
        case 6: FCPUName = "VIA Cyrix 3"; FCodeName = s == 5 ? "Samuel II" : "Samuel I"; break;
        case 7: FCPUName = "VIA Cyrix 3"; FCodeName = "Ezra"; break;
        }
        break;
    }
}

// Decodes WinChip parts in family 5 and VIA C3 parts in family 6. In several places the stepping
// separates products or revisions that share a model number.
void TTorvik_CPU::NameIDT()
{
    const int m = FModel, s = FStepping;
    if (FFamily == 5) {
        if (m == 4) {
            FCPUName = "WinChip";
            FCodeName = "C6";
            FTech = "0.35 µm";
        } else if (m == 8) {
            FCPUName = "WinChip 2";
            FCodeName = "C6-2";
            FTech = "0.35-0.25 µm";
            // The stepping falls into bands: 1 and 5, 7 to 9, and 10 to 15. The values in between,
            // such as 6, leave the revision untouched.
            if (s == 1 || s == 5)
                FRevision = "WC2";
            else if (s >= 7 && s <= 9)
                FRevision = "WC2A";
            else if (s >= 10 && s <= 15)
                FRevision = "WC2B";
        } else if (m == 9) {
            FCPUName = "WinChip 3";
            FTech = "0.25 µm";
        }
    } else if (FFamily == 6) {
        switch (m) {
        case 6: FCPUName = "VIA C3 C5A"; FCodeName = "Samuel 1"; FTech = "0.18 µm"; break;
        case 7:
            // Model 7 holds two cores: steppings up to 7 are the C5B and higher ones the C5C.
            if (s > 7) {
                FCPUName = "VIA C3 C5C";
                FCodeName = "Ezra";
                FTech = "0.13µm";
            } else {
                FCPUName = "VIA C3 C5B";
                FCodeName = "Samuel 2";
                FTech = "0.13 µm";
            }
            break;
        case 8: FCPUName = "VIA C3 C5N"; FCodeName = "Ezra-T"; FTech = "0.13 µm"; break;
        case 9:
            FCPUName = s > 7 ? "VIA C3 C5P" : "VIA C3 C5XL";
            FCodeName = "Nehemiah";
            FTech = "0.13 µm";
            break;
        }
    }
}

void TTorvik_CPU::NameNexGen()
{
    if (FFamily != 5)
        return;
    if (FModel == 0) {
        FCPUName = "Nx586";
        FTech = "0.50-0.44 µm";
    } else if (FModel == 6) {
        FCPUName = "Nx686";
        FCodeName = "HA";
        FTech = "0,50 µm";
    }
}

void TTorvik_CPU::NameUMC()
{
    if (FFamily != 4)
        return;
    switch (FModel) {
    case 1: FCPUName = "U5SD"; break;
    case 2: FCPUName = "U5S/X"; break;
    case 3: FCPUName = "U486DX2"; break;
    case 5: FCPUName = "U486SX2"; break;
    }
}

void TTorvik_CPU::NameRise()
{
    if (FFamily != 5)
        return;
    // Set before the model is looked at, so an unlisted model of this family still gets a name,
    // just without a code name or process.
    FCPUName = "mP6";
    switch (FModel) {
    case 0: FCodeName = "iDragon"; break;
    case 2: FCodeName = "iDragon"; FTech = "0.18 µm"; break;
    case 8: FCodeName = "iDragon II"; FTech = "0.25 µm"; break;
    case 9: FCodeName = "iDragon II"; FTech = "0.18 µm"; break;
    }
}

void TTorvik_CPU::NameSiS()
{
    if (FFamily == 5 && FModel == 0)
        FCPUName = "55x";
}

void TTorvik_CPU::NameTransmeta()
{
    const uint32_t l2 = Level2KB();
    if (FFamily == 5) {
        FCPUName = "Crusoe";
        // Cache size is the only thing used to tell the variants apart. No level 2 cache means
        // TM3200, 256 KB the middle pair, and any other size falls to the last pair.
        FCodeName = l2 == 0 ? "TM3200" : l2 == 256 ? "TM5400/TM5500" : "TM5600/TM5800";
    } else if (FFamily == 6) {
        FCPUName = "Efficeon";
        // Unlike in family 5, a size of 0 has no case of its own here and is treated like the
        // larger caches.
        FCodeName = l2 == 256 ? "Astro,TM8300/TM8500" : "Astro,TM8600/TM8800";
    }
}
