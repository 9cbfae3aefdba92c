// The OperatingSystem page.

#include "app/uMain.h"

void TfrmMain::BuildOperatingSystemPage()
{
    // Filled by its own builder once its engine area exists; until then the
    // page shows its title over an empty surface.
}
