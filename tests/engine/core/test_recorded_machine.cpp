#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/core/Zel_SystemInfo.h"

// Our recorded virtual machine replays through the same platform code.
TEST(RecordedMachine, SessionAndHeaderOfTheKvmGuest)
{
    auto host = platform::makeSnapshotHost(TestFixtures() + "/machines/vm-kvm-debian12");
    TTorvik_SystemInfo si(nullptr, host.get());
    EXPECT_EQ(si.CPU().LoggedUser(), "root");
    EXPECT_EQ(si.CPU().SID(), "0");
    // The hypervisor leaf names KVM; the shell was started on the machine itself.
    EXPECT_EQ(si.CPU().Session(), SessionBit(stQEMU) | SessionBit(stLocal));
    EXPECT_EQ(si.CPU().StorageInfo().Session, "Local+QEMU");
    EXPECT_EQ(si.CPU().StorageInfo().OSName, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(si.CPU().StorageInfo().OSVersion, "6.18.44-fc-v3296");
    si.RefreshData(kProgramScanObjects);
    EXPECT_EQ(si.CPU().StorageInfo().IP, "127.0.0.1");
    EXPECT_EQ(host->cpu->logicalProcessors().size(), 15u);
}
