#include "engine/storage/Zel_Disk.h"

void TTorvik_Disk::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    FDA = true;
}

void TTorvik_Disk::Clear()
{
}
