#include "engine/audio/Zel_Media.h"

void TTorvik_Media::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    FDA = true;
}

void TTorvik_Media::Clear()
{
}
