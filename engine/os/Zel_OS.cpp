/*
 * Gathers the facts about the running system, its time zone and its locale from the host's OS
 * source and keeps them as ready-to-show fields. TTorvik_OperatingSystem owns the time zone and
 * locale components and refreshes both whenever it is refreshed itself. Each refresh clears the
 * old values before asking the source, so a fact that is missing now does not linger from an
 * earlier run. The helpers above the classes do the parsing of kernel releases, architecture names
 * and date patterns.
 */
#include "engine/os/Zel_OS.h"

#include <cctype>

#include "engine/core/TextUtils.h"

namespace {

// "6.1.0-18-amd64": the leading numbers of a kernel release.
void KernelNumbers(const std::string& release, uint32_t& major, uint32_t& minor, uint32_t& patch)
{
    // Parts that are missing stay 0: "6.8-rc1" gives 6, 8, 0.
    uint32_t parts[3] = {0, 0, 0};
    std::size_t i = 0;
    for (int n = 0; n < 3; ++n) {
        if (i >= release.size() || !std::isdigit(static_cast<unsigned char>(release[i])))
            break;
        uint32_t v = 0;
        // The limit is tested before another digit is added, so a part has at most nine digits and
        // cannot overflow 32 bits.
        while (i < release.size() && std::isdigit(static_cast<unsigned char>(release[i])) && v < 100000000)
            v = v * 10 + static_cast<uint32_t>(release[i++] - '0');
        parts[n] = v;
        if (i < release.size() && release[i] == '.')
            ++i;
        else
            break;
    }
    major = parts[0];
    minor = parts[1];
    patch = parts[2];
}

bool SixtyFourBit(const std::string& arch)
{
    // Names such as "x86_64" and "aarch64" carry the number; s390x is 64-bit without saying so.
    return arch.find("64") != std::string::npos || arch == "s390x";
}

// A missing key and a key with an empty value give the same empty text.
std::string Value(const std::map<std::string, std::string>& kv, const char* key)
{
    const auto it = kv.find(key);
    return it == kv.end() ? std::string() : it->second;
}

}  // namespace

// Replaces the strftime shorthands with the fields they stand for, so "%D" becomes "%m/%d/%y".
// Expansions are not scanned again.
std::string ExpandTimePattern(const std::string& pattern)
{
    static const std::pair<char, const char*> kShorthands[] = {
        {'D', "%m/%d/%y"}, {'F', "%Y-%m-%d"}, {'T', "%H:%M:%S"}, {'R', "%H:%M"}, {'r', "%I:%M:%S %p"},
    };
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            const char c = pattern[i + 1];
            bool done = false;
            for (const auto& [letter, expansion] : kShorthands)
                if (c == letter) {
                    out += expansion;
                    done = true;
                }
            // Other pairs are copied whole and skipped together. That keeps "%%D" intact: "%%" is
            // taken as one pair, and the "D" after it is plain text. A lone "%" at the end is
            // copied as it is.
            if (!done)
                out.append(pattern, i, 2);
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// Without a source or an available zone, the fields stay as Clear left them and FDA stays false.
void TTorvik_TimeZone::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    if (!Host().os)
        return;
    const platform::TimeZoneFacts tz = Host().os->timeZone();
    if (!tz.available)
        return;
    FBias = tz.biasMinutes;
    FStandardName = tz.standardName;
    FDaylightName = tz.daylightName;
    FZoneId = tz.zoneId;
    FDA = true;
}

void TTorvik_TimeZone::Clear()
{
    FDA = false;
    FBias = 0;
    FStandardName.clear();
    FDaylightName.clear();
    FZoneId.clear();
}

std::string TTorvik_TimeZone::DisplayName() const { return !FZoneId.empty() ? FZoneId : FStandardName; }

bool IsPosixLocaleName(const std::string& name)
{
    // Drops the encoding and modifier, so "C.UTF-8" is tested as "C". An empty name counts as
    // POSIX too.
    const std::string base = name.substr(0, name.find_first_of(".@"));
    return base.empty() || base == "C" || base == "POSIX";
}

void TTorvik_LocaleInfo::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    if (!Host().os)
        return;
    const platform::LocaleFacts lf = Host().os->userLocale();
    if (!lf.available)
        return;
    FLocaleName = lf.name;
    const std::string language = Trim(lf.languageName), country = Trim(lf.countryName);
    // "German" and "Germany" give "German (Germany)". A country without a language leaves this
    // empty and shows only in FLocation.
    FLanguage = !language.empty() && !country.empty() ? language + " (" + country + ")" : language;
    FLocation = country;
    FFormat = Trim(lf.englishLanguage);
    // The C and POSIX locales name no language: they are said as what they are.
    if (FLanguage.empty() && FFormat.empty() && IsPosixLocaleName(lf.name))
        FLanguage = FFormat = "C (POSIX)";
    FCurrency = Trim(lf.currencySymbol);
    FDateFormat = Trim(ExpandTimePattern(lf.dateFormat));
    FTimeFormat = Trim(ExpandTimePattern(lf.timeFormat));
    FDA = true;
}

void TTorvik_LocaleInfo::Clear()
{
    FDA = false;
    FLocaleName.clear();
    FLanguage.clear();
    FLocation.clear();
    FFormat.clear();
    FCurrency.clear();
    FDateFormat.clear();
    FTimeFormat.clear();
}

// Both children are owned by this object and get it as their owner; the base part is already
// constructed when `this` is passed on.
TTorvik_OperatingSystem::TTorvik_OperatingSystem(TTorvik_Component* owner, platform::Host* host)
    : TTorvik_Component(owner, host),
      FTimeZone(std::make_unique<TTorvik_TimeZone>(this)),
      FLocaleInfo(std::make_unique<TTorvik_LocaleInfo>(this))
{
    FTimeZone->SetName("TimeZone");
    FLocaleInfo->SetName("LocaleInfo");
}

TTorvik_OperatingSystem::~TTorvik_OperatingSystem() = default;

// RefreshData starts by clearing these fields, so values applied here last only until the next
// refresh.
void TTorvik_OperatingSystem::ApplyWindowsName(const TWindowsName& name)
{
    FOS = name.OS;
    FTrueWindowsVersion = name.TrueWindowsVersion;
    FTrueWindowsName = name.TrueWindowsName;
    FCompatibilityMode = name.CompatibilityMode;
    FBits = name.Bits;
    FProductType = name.ProductType;
    FDisplayVersion = name.DisplayVersion;
}

void TTorvik_OperatingSystem::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    // The children are refreshed in full whatever AScanObjects asks for. Doing so before Clear is
    // harmless, because Clear does not touch them.
    FTimeZone->RefreshData(kAllScanObjects);
    FLocaleInfo->RefreshData(kAllScanObjects);
    Clear();
    platform::OsSource* os = Host().os.get();
    // Without a source FDA still becomes true, unlike in the children, and the fields hold the
    // defaults from Clear.
    if (!os) {
        FDA = true;
        return;
    }
    // The kernel takes the place of the version query: what the program sees
    // is what runs, so there is no compatibility mode.
    const std::string kernel = os->kernelRelease();
    // The third number of the release goes into the build number: "6.1.0-18-amd64" gives 6, 1 and
    // 0, not 18.
    KernelNumbers(kernel, FMajorVersion, FMinorVersion, FBuildNumber);
    FTrueWindowsVersion = kernel;
    FCompatibilityMode = false;
    const std::string arch = os->machineArchitecture();
    FBits = SixtyFourBit(arch) ? 64 : 32;
    std::map<std::string, std::string> release;
    // With no text the map stays empty and the values looked up in it come out empty.
    if (const auto text = os->osReleaseText())
        release = ParseOsRelease(*text);
    FTrueWindowsName = OsReleaseDisplayName(release, arch);
    FProductName = Value(release, "NAME");
    FVersion = Value(release, "VERSION");
    FDisplayVersion = Value(release, "VERSION_ID");
    FReleaseId = Value(release, "VERSION_CODENAME");
    FInstallationType = Value(release, "VARIANT");
    // Taken as they are, like the Windows value: seconds since 1970 as a
    // date-time of the same (UTC) clock.
    try {
        // The date is optional: if reading it throws, or there is none, FInstallDate stays 0 and
        // everything read before is kept.
        const platform::InstallDateFacts install = os->installDate();
        if (install.unixSeconds)
            FInstallDate = UnixToDateTime(*install.unixSeconds);
    } catch (...) {
    }
    FDA = true;
}

void TTorvik_OperatingSystem::Clear()
{
    FMajorVersion = FMinorVersion = FBuildNumber = 0;
    FCSD.clear();
    FOS = osUnknown;
    FTrueWindowsVersion.clear();
    FTrueWindowsName.clear();
    FCompatibilityMode = false;
    // 32 is also what RefreshData reports for an architecture it does not recognise as 64-bit.
    FBits = 32;
    FProductType = ptUnknown;
    FDisplayVersion.clear();
    FReleaseId.clear();
    FBuildLab.clear();
    FProductName.clear();
    FInstallationType.clear();
    FProductID.clear();
    FRegisteredUser.clear();
    FRegisteredOrg.clear();
    FVersion.clear();
    FUpdateBuildRevision = 0;
    FInstallDate = 0;
}
