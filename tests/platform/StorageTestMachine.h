#pragma once
// A built machine for the storage tests.

#include <string>

// A recorded machine with a SATA SSD whose model does not say so (IDENTIFY in
// its VPD page, GPT partitions in udev, S.M.A.R.T. refused for lack of
// rights), an NVMe drive whose health log was read, a DVD writer, a loop
// device and a device-mapper volume on the SSD, mounted file systems with
// their free space. The caller removes the folder.
std::string BuildStorageMachine();
