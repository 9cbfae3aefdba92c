#pragma once
// Operating-system version, edition, time zone, locale and folders.

#include <memory>

#include "engine/core/DateTime.h"
#include "engine/core/Zel_Common.h"
#include "engine/os/Zel_OSName.h"

// The time zone of the C library (TZ honoured).
class TTorvik_TimeZone : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;

    // Minutes, UTC = local standard time + bias.
    int Bias() const { return FBias; }
    const std::string& StandardName() const { return FStandardName; }
    const std::string& DaylightName() const { return FDaylightName; }
    // The database name ("Europe/Berlin"), empty for a bare rule in TZ.
    const std::string& ZoneId() const { return FZoneId; }
    // The zone's name as a user knows it: the database name, else the
    // standard-time abbreviation.
    std::string DisplayName() const;

private:
    int FBias = 0;
    std::string FStandardName, FDaylightName, FZoneId;
};

// The user's locale: names, currency and the date and time patterns.
// "C", "POSIX", "C.UTF-8" (or no name): the locales that name no language.
bool IsPosixLocaleName(const std::string& name);

class TTorvik_LocaleInfo : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;

    const std::string& LocaleName() const { return FLocaleName; }
    // "Deutsch (Deutschland)": the language and the country in the language itself.
    const std::string& Language() const { return FLanguage; }
    const std::string& Location() const { return FLocation; }
    // The English name of the language.
    const std::string& Format() const { return FFormat; }
    const std::string& Currency() const { return FCurrency; }
    const std::string& DateFormat() const { return FDateFormat; }
    const std::string& TimeFormat() const { return FTimeFormat; }

private:
    std::string FLocaleName, FLanguage, FLocation, FFormat, FCurrency, FDateFormat, FTimeFormat;
};

// A strftime pattern with its shorthands spelled out ("%T" as "%H:%M:%S").
std::string ExpandTimePattern(const std::string& pattern);

class TTorvik_OperatingSystem : public TTorvik_Component {
public:
    explicit TTorvik_OperatingSystem(TTorvik_Component* owner, platform::Host* host = nullptr);
    ~TTorvik_OperatingSystem() override;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;

    // Whether a refresh also asks for updates and hotfixes (the main window
    // loads them separately).
    bool DetectUpdatesAndHotfixes() const { return FDetectUpdatesAndHotfixes; }
    void SetDetectUpdatesAndHotfixes(bool v) { FDetectUpdatesAndHotfixes = v; }

    uint32_t MajorVersion() const { return FMajorVersion; }
    uint32_t MinorVersion() const { return FMinorVersion; }
    uint32_t BuildNumber() const { return FBuildNumber; }
    const std::string& CSD() const { return FCSD; }
    TOSVersion OS() const { return FOS; }
    const std::string& TrueWindowsVersion() const { return FTrueWindowsVersion; }
    const std::string& TrueWindowsName() const { return FTrueWindowsName; }
    bool CompatibilityMode() const { return FCompatibilityMode; }
    uint8_t Bits() const { return FBits; }
    TNtProductType ProductType() const { return FProductType; }
    const std::string& DisplayVersion() const { return FDisplayVersion; }
    const std::string& ReleaseId() const { return FReleaseId; }
    const std::string& BuildLab() const { return FBuildLab; }
    const std::string& ProductName() const { return FProductName; }
    const std::string& InstallationType() const { return FInstallationType; }
    const std::string& ProductID() const { return FProductID; }
    const std::string& RegisteredUser() const { return FRegisteredUser; }
    const std::string& RegisteredOrg() const { return FRegisteredOrg; }
    const std::string& Version() const { return FVersion; }
    uint32_t UpdateBuildRevision() const { return FUpdateBuildRevision; }
    TDateTime InstallDate() const { return FInstallDate; }

    TTorvik_TimeZone& TimeZone() const { return *FTimeZone; }
    TTorvik_LocaleInfo& LocaleInfo() const { return *FLocaleInfo; }

    // The Windows decoding applied to the component, for a platform that
    // supplies its raw inputs.
    void ApplyWindowsName(const TWindowsName& name);

private:
    bool FDetectUpdatesAndHotfixes = true;
    uint32_t FMajorVersion = 0, FMinorVersion = 0, FBuildNumber = 0;
    std::string FCSD;
    TOSVersion FOS = osUnknown;
    std::string FTrueWindowsVersion, FTrueWindowsName;
    bool FCompatibilityMode = false;
    uint8_t FBits = 32;
    TNtProductType FProductType = ptUnknown;
    std::string FDisplayVersion, FReleaseId, FBuildLab, FProductName, FInstallationType, FProductID,
        FRegisteredUser, FRegisteredOrg, FVersion;
    uint32_t FUpdateBuildRevision = 0;
    TDateTime FInstallDate = 0;
    std::unique_ptr<TTorvik_TimeZone> FTimeZone;
    std::unique_ptr<TTorvik_LocaleInfo> FLocaleInfo;
};
