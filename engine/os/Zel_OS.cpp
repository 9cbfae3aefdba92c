#include "engine/os/Zel_OS.h"

void TTorvik_OperatingSystem::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    FDA = true;
}

void TTorvik_OperatingSystem::Clear()
{
}
