#include "engine/storage/Zel_Storage.h"

void TTorvik_Storage::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    FDA = true;
}

void TTorvik_Storage::Clear()
{
}
