#pragma once
// Volume facts of the current drive.

#include "engine/core/Zel_Common.h"

class TTorvik_Disk : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
    // The drive whose volume facts are reported: a mount point here.
    const std::string& CurrentDrive() const { return FCurrentDrive; }
    void SetCurrentDrive(const std::string& drive) { FCurrentDrive = drive; }

private:
    std::string FCurrentDrive;
};
