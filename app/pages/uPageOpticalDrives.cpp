// The Optical Drives page: a storage scan of its own, then one group per
// optical drive.

#include <memory>

#include "app/pages/uPageStorage.h"
#include "app/uMain.h"
#include "app/uTranslate.h"
#include "engine/core/TextUtils.h"
#include "engine/core/Zel_SystemInfo.h"
#include "engine/storage/Zel_Storage.h"

// Scans the storage devices, walks through the physical ones and keeps those typed as CD or DVD,
// each shown as a group titled with its model. The scan object belongs to this call and is freed
// on return, so RefreshData has to run before the count and the device records are read. Optional
// details get a row only when they have a value.
void TfrmMain::BuildOpticalDrivesPage()
{
    auto S = std::make_unique<TTorvik_Storage>(SI.get(), &SI->Host());
    S->RefreshData(0x3fffffff);
    bool found = false;
    for (int i = 0; i < S->PhysicalCount(); ++i) {
        const TDeviceInfo d = S->GetPhysInfo(i);
        // Other device types are skipped before found is set, so a machine with hard disks only
        // still reports "None detected".
        if (d.DeviceType != kDeviceTypeCdrom && d.DeviceType != kDeviceTypeDvd)
            continue;
        found = true;
        // A model of blanks counts as missing, and the group then gets the general title.
        const std::string model = Trim(d.Model);
        AddGroup(model.empty() ? TranslateQ("Optical device") : QString::fromStdString(model), true);
        AddRow(TranslateQ("Device number"), QString::number(d.Number));
        AddRow(TranslateQ("Serial number"), QString::fromStdString(d.SerialNumber), platform::pkSerial);
        AddRow(TranslateQ("Revision"), QString::fromStdString(d.Revision));
        AddRow(TranslateQ("Model"), QString::fromStdString(d.Model));
        AddRow(TranslateQ("Bus Type"), BusTypeName(d.BusType));
        AddRow(TranslateQ("Device Type"), DeviceTypeName(d.DeviceType, d.SSD));
        QString media;
        if (d.DeviceType == kDeviceTypeCdrom)
            media = TranslateQ("Optical disk - CD");
        else if (d.DeviceType == kDeviceTypeDvd)
            media = TranslateQ("Optical disk - DVD");
        else
            media = d.MediaType ? QString::number(d.MediaType) : TranslateQ("Unknown");
        AddRow(TranslateQ("Media Type"), media);
        if (const QString r = ReadCapsText(d); !r.isEmpty())
            AddRow(TranslateQ("Read Caps"), r);
        if (const QString w = WriteCapsText(d); !w.isEmpty())
            AddRow(TranslateQ("Write Caps"), w);
        // A negative number marks an address part that isn't known; 0 is a valid address and is
        // shown. The same holds for the three parts below.
        if (d.HaId >= 0)
            AddRow(TranslateQ("SCSI adapter"), QString::number(d.HaId));
        if (d.PathId >= 0)
            AddRow(TranslateQ("Bus"), QString::number(d.PathId));
        if (d.Target >= 0)
            AddRow(TranslateQ("Target device"), QString::number(d.Target));
        if (d.Lun >= 0)
            AddRow(TranslateQ("Logical unit number"), QString::number(d.Lun));
        AddRow("S.M.A.R.T.", SmartStateText(d));
    }
    if (!found)
        AddRow(TranslateQ("None detected"), QString());
}
