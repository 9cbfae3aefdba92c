#pragma once
// Operating-system version, edition, time zone, locale and folders.

#include "engine/core/Zel_Common.h"

class TTorvik_OperatingSystem : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;

    // Whether a refresh also asks for updates and hotfixes (the main window
    // loads them separately).
    bool DetectUpdatesAndHotfixes() const { return FDetectUpdatesAndHotfixes; }
    void SetDetectUpdatesAndHotfixes(bool v) { FDetectUpdatesAndHotfixes = v; }

private:
    bool FDetectUpdatesAndHotfixes = true;
};
