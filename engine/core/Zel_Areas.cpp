/*
 * Runs the base refresh, then clears before setting FDA, which Clear resets.
 */
#include "engine/core/Zel_Areas.h"

void TTorvik_PlainArea::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    FDA = true;
}

void TTorvik_PlainArea::Clear()
{
    FDA = false;
}
