// The CPU page.

#include "app/uMain.h"

void TfrmMain::BuildCPUPage()
{
    // Filled by its own builder once its engine area exists; until then the
    // page shows its title over an empty surface.
}

void TfrmMain::CreateMonitorThreads()
{
    // The system monitor and performance-counter threads are created here
    // once they exist.
}
