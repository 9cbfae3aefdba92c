#include "engine/network/Zel_Network.h"

void TTorvik_Network::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    FDA = true;
}

void TTorvik_Network::Clear()
{
}
