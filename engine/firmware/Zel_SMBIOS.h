/*
 * Declares a component that holds a firmware structure table as enumerations, strings and small
 * records. The table sits in an owned reader, the private Decode methods take no arguments and
 * return nothing, and the public getters hand out the fields and record lists kept in the object.
 * Loading through the reader on its own leaves those fields as they were, so DecodeReader has to
 * follow such a load. Enumerations come from list macros that build the members and their
 * printable names from one list, which keeps both in the same order. Repeated structures are
 * vectors read through a count and an index, while single structures are plain fields with one
 * getter each.
 */
#pragma once
// The SMBIOS component: the structure table of Torvik_Firmware decoded into
// named values and typed records.

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Zel_Common.h"
#include "engine/firmware/Torvik_Firmware.h"

// An enumeration's member names by ordinal, for views that show members by
// name. Ordinals beyond Count are unknown raw codes.
struct TEnumInfo {
    // The enumeration's own type name, produced by stringizing the macro argument, so renaming the
    // type also changes this text.
    const char* TypeName = nullptr;
    // Points at a static array of string literals that is indexed by ordinal. Nothing here owns
    // it, and copying a TEnumInfo copies only the pointer.
    const char* const* Names = nullptr;
    // Valid ordinals run from 0 to Count - 1. The default of 0 together with the null Names
    // describes an enumeration without members, so a check against Count must come before Names is
    // indexed.
    int Count = 0;
};
// The member name of an ordinal; empty when it is outside the enumeration.
std::string EnumMemberName(const TEnumInfo& info, int ordinal);

// Expands one list entry to an enumerator followed by a comma. The trailing comma after the last
// entry is legal in an enum, so the lists need no special final element.
#define VINTREL_ENUM_MEMBER(m) m,
// Expands the same entry to its spelling as a string literal. The printable name is therefore the
// identifier itself, prefix included, and renaming a member changes what a view shows.
#define VINTREL_ENUM_NAME(m) #m,
// Expands List twice, once for the members and once for the names, so entry n of the name array
// belongs to the member with value n. For TSMBIOS_Voltage it yields kTSMBIOS_VoltageNames,
// kTSMBIOS_VoltageCount equal to 3 and TSMBIOS_VoltageInfo. This holds only while list entries
// carry no explicit values. The enums are unscoped, so member names share the surrounding scope
// and must be unique across all the lists, which is what the prefixes provide.
#define VINTREL_DECLARE_ENUM(Type, List, Base)                                                      \
    enum Type : Base { List(VINTREL_ENUM_MEMBER) };                                                 \
    inline constexpr const char* k##Type##Names[] = {List(VINTREL_ENUM_NAME)};                      \
    inline constexpr int k##Type##Count = static_cast<int>(std::size(k##Type##Names));              \
    inline constexpr TEnumInfo Type##Info {#Type, k##Type##Names, k##Type##Count};

// Position in the list is the value: smchOther is 0 and smchDesktop is 2. The SMBIOS standard
// numbers chassis types from 1, so a desktop is code 3 there and member 2 here. Inserting a name
// in the middle shifts every later member, so new names belong at the place their code demands.
#define SMBIOS_CHASSIS(X)                                                                             \
    X(smchOther) X(smchUnknown) X(smchDesktop) X(smchLowProfileDesktop) X(smchPizzaBox) X(smchMiniTower) \
    X(smchTower) X(smchPortable) X(smchLapTop) X(smchNotebook) X(smchHandHeld) X(smchDockingStation)    \
    X(smchAllInOne) X(smchSubNotebook) X(smchSpaceSaving) X(smchLunchBox) X(smchMainServer)            \
    X(smchExpansion) X(smchSubChassis) X(smchBusExpansion) X(smchPeripheral) X(smchRAID)               \
    X(smchRackMount) X(smchSealedCasePC) X(smchMultiSystem) X(smchCompactPCI) X(smchAdvTCA)            \
    X(smchBlade) X(smchBladeEnc)
// Declares 29 members with values 0 to 28. The uint8_t base can also hold values above 28 after a
// cast, and those have no entry in the name array.
VINTREL_DECLARE_ENUM(TSMBIOS_Chassis, SMBIOS_CHASSIS, uint8_t)

#define SMBIOS_BIOSCHAR(X)                                                                             \
    X(smbcISA) X(smbcMCA) X(smbcEISA) X(smbcPCI) X(smbcPCMCIA) X(smbcPNP) X(smbcAPM) X(smbcFlashBIOS)   \
    X(smbcBIOSShadow) X(smbcVLVESA) X(smbcESCD) X(smbcBootFromCD) X(smbcSelectableBoot)                 \
    X(smbcBIOSROMSocketed) X(smbcBootFromPCCard) X(smbcEDD) X(smbcNECPC98) X(smbcACPI) X(smbcUSBLegacy) \
    X(smbcAGP) X(smbcI2OBoot) X(smbcLS120Boot) X(smbcATAPIZIPDriveBoot) X(smbcIEE1394Boot)             \
    X(smbcSmartBattery) X(smbcBIOSBootSpec) X(smbcFKINSBoot) X(smbcTCD) X(smbcUEFISpec) X(smbcVM)
VINTREL_DECLARE_ENUM(TSMBIOS_BIOSChar, SMBIOS_BIOSCHAR, uint8_t)
using TSMBIOS_BIOSChars = uint32_t;  // bit n = member n

// The order follows the standard's upgrade codes less one, so smuNone is 5 for code 6. Sockets are
// not sorted by name or vendor, and sorting them would give existing codes the wrong names.
#define SMBIOS_UPGRADE(X)                                                                              \
    X(smuOther) X(smuUnknown) X(smuDaughterBoard) X(smuZIFSocket) X(smuReplaceablePiggyBack) X(smuNone) \
    X(smuLIFSocket) X(smuSlot1) X(smuSlot2) X(smu370pinSocket) X(smuSlotA) X(smuSlotM) X(smuSocket423)  \
    X(smuSocketA) X(smuSocket478) X(smuSocket754) X(smuSocket940) X(smuSocket939) X(smuSocketmPGA604)   \
    X(smuSocketLGA771) X(smuSocketLGA775) X(smuSocketS1) X(smuSocketAM2) X(smuSocketF1207)             \
    X(smuSocketLGA1366) X(smuSocketG34) X(smuSocketAM3) X(smuSocketC32) X(smuSocketLGA1156)            \
    X(smuSocketLGA1567) X(smuSocketPGA988A) X(smuSocketBGA1288) X(smuSocketrPGA988B)                   \
    X(smuSocketBGA1023) X(smuSocketBGA1224) X(smuSocketBGA1155) X(smuSocketLGA1356)                    \
    X(smuSocketLGA2011) X(smuSocketFS1) X(smuSocketFS2) X(smuSocketFM1) X(smuSocketFM2)                \
    X(smuSocketLGA2011_3) X(smuSocketLGA1356_3) X(smuSocketLGA1150) X(smuSocketBGA1168)                \
    X(smuSocketBGA1234) X(smuSocketBGA1364) X(smuSocketAM4) X(smuSocketLGA1151) X(smuSocketBGA1356)    \
    X(smuSocketBGA1440) X(smuSocketBGA1515) X(smuSocketLGA3647_1) X(smuSocketSP3) X(smuSocketSP3r2)    \
    X(smuSocketLGA2066) X(smuSocketBGA1392) X(smuSocketBGA1510) X(smuSocketBGA1528)                    \
    X(smuSocketLGA4189) X(smuSocketLGA1200) X(smuSocketLGA4677) X(smuSocketLGA1700)                    \
    X(smuSocketBGA1744) X(smuSocketBGA1781) X(smuSocketBGA1211) X(smuSocketBGA2422)                    \
    X(smuSocketLGA1211) X(smuSocketLGA2422) X(smuSocketLGA5773) X(smuSocketBGA5773) X(smuSocketAM5)    \
    X(smuSocketSP5) X(smuSocketSP6) X(smuSocketBGA883) X(smuSocketBGA1190) X(smuSocketBGA4129)         \
    X(smuSocketLGA4710) X(smuSocketLGA7529) X(smuSocketBGA1964) X(smuSocketBGA1792)                    \
    X(smuSocketBGA2049) X(smuSocketBGA2551) X(smuSocketLGA1851) X(smuSocketBGA2114) X(smuSocketBGA2833)
// The one-byte base leaves room for 256 members. The list is long but well below that, and a value
// beyond the base's range would fail to compile.
VINTREL_DECLARE_ENUM(TSMBIOS_Upgrade, SMBIOS_UPGRADE, uint8_t)

#define SMBIOS_FORMFACTOR(X)                                                                           \
    X(smffOther) X(smffUnknown) X(smffSIMM) X(smffSIP) X(smffChip) X(smffDIP) X(smffZIP) X(smffPropCard) \
    X(smffDIMM) X(smffTSOP) X(smffRowChip) X(smffRIMM) X(smffSODIMM) X(smffSRIMM) X(smffFBDIMM)         \
    X(smffDie) X(smffCAMM) X(smffCUDIMM) X(smffCSODIMM)
VINTREL_DECLARE_ENUM(TSMBIOS_MemoryFormFactor, SMBIOS_FORMFACTOR, uint8_t)

#define SMBIOS_DEVICETYPE(X)                                                                           \
    X(smmdOther) X(smmdUnknown) X(smmdDRAM) X(smmdEDRAM) X(smmdVRAM) X(smmdSRAM) X(smmdRAM) X(smmdROM)  \
    X(smmdFLASH) X(smmdEEPROM) X(smmdFEPROM) X(smmdEPROM) X(smmdCDRAM) X(smmd3DRAM) X(smmdSDRAM)        \
    X(smmdSGRAM) X(smmdRDRAM) X(smmdDDR) X(smmdDDR2) X(smmdDDR2FBDIMM) X(smmdReserved15h)               \
    X(smmdReserved16h) X(smmdReserved17h) X(smmdDDR3) X(smmdFBD2) X(smmdDDR4) X(smmdLPDDR)              \
    X(smmdLPDDR2) X(smmdLPDDR3) X(smmdLPDDR4) X(smmdLogicalNonVolatiledevice) X(smmdHBM) X(smmdHBM2)    \
    X(smmdDDR5) X(smmdLPDDR5) X(smmdHBM3) X(smmdMRDIMM)
VINTREL_DECLARE_ENUM(TSMBIOS_MemoryDeviceType, SMBIOS_DEVICETYPE, uint8_t)
// The text that MemoryType returns for a device type; empty beyond the enumeration.
std::string MemoryDeviceTypeText(int ordinal);

// This list feeds a bit set, so the position is a bit number. mtdReserved stays in front to occupy
// bit 0; without it every later name would sit one bit too low. mtdSynchronous is member 7 and so
// stands for mask 0x0080.
#define SMBIOS_TYPEDETAIL(X)                                                                           \
    X(mtdReserved) X(mtdOther) X(mtdUnknown) X(mtdFastPaged) X(mtdStaticColumn) X(mtdPseudoStatic)      \
    X(mtdRAMBUS) X(mtdSynchronous) X(mtdCMOS) X(mtdEDO) X(mtdWindowDRAM) X(mtdCacheDRAM)                \
    X(mtdNonVolatile) X(mtdRegistered) X(mtdUnbuffered) X(mtdLRDIMM)
// There are 16 members, which fill the 16-bit set type below exactly. A seventeenth would need a
// wider set type as well as a new list entry.
VINTREL_DECLARE_ENUM(TSMBIOS_MemoryTypeDetail, SMBIOS_TYPEDETAIL, uint8_t)
using TSMBIOS_MemoryTypeDetails = uint16_t;  // bit n = member n

// Starts with mtNA rather than an Other member, so mtOther is 1 and mtDRAM is 3. These values
// equal the standard's codes directly, unlike the lists that begin with Other at 0 and lie one
// below their codes.
#define SMBIOS_TECHNOLOGY(X)                                                                           \
    X(mtNA) X(mtOther) X(mtUnknown) X(mtDRAM) X(mtNVDIMMN) X(mtNVDIMMF) X(mtNVDIMMP) X(mtIntelPersistentMemory)
// Value 0 is mtNA, which makes a zero or default-initialized technology read as not stated instead
// of as a real kind of module.
VINTREL_DECLARE_ENUM(TSMBIOS_MemoryTechnology, SMBIOS_TECHNOLOGY, uint8_t)

#define SMBIOS_SLOTTYPE(X)                                                                             \
    X(smstOther) X(smstUnknown) X(smstISA) X(smstMCA) X(smstEISA) X(smstPCI) X(smstPCMCIA) X(smstVLVESA) \
    X(smstProprietary) X(smstProcessorCard) X(smstProprietaryMemoryCard) X(smstIORiserCard) X(smstNuBus) \
    X(smstPCI66MHz) X(smstAGP) X(smstAGP2X) X(smstAGP4X) X(smstPCIX) X(smstAGP8X) X(smstM2Socket1_DP)   \
    X(smstM2Socket1_SD) X(smstM2Socket2) X(smstM2Socket3) X(smstMXMTypeI) X(smstMXMTypeII)              \
    X(smstMXMTypeIII) X(smstMXMTypeIIIHE) X(smstMXMTypeIV) X(smstMXM30TypeA) X(smstMXM30TypeB)          \
    X(smstPCIEG2SFF_8639) X(smstPCIEG3SFF_8639) X(smstPCIEMini52pin1) X(smstPCIEMini52pin2)             \
    X(smstPCIEMini76pin) X(smstPCIEG4SFF_8639) X(smstPCIEG5SFF_8639) X(smstOCPNIC30SFF)                 \
    X(smstOCPNIC30LFF) X(smstCXLFlexBus) X(smstPC98C20) X(smstPC98C24) X(smstPC98E) X(smstPC98LocalBus)  \
    X(smstPC98Card) X(smstPCIE) X(smstPCIEX1) X(smstPCIEX2) X(smstPCIEX4) X(smstPCIEX8) X(smstPCIEX16)   \
    X(smstPCIEG2) X(smstPCIEG2X1) X(smstPCIEG2X2) X(smstPCIEG2X4) X(smstPCIEG2X8) X(smstPCIEG2X16)      \
    X(smstPCIEG3) X(smstPCIEG3X1) X(smstPCIEG3X2) X(smstPCIEG3X4) X(smstPCIEG3X8) X(smstPCIEG3X16)      \
    X(smstPCIEG4) X(smstPCIEG4X1) X(smstPCIEG4X2) X(smstPCIEG4X4) X(smstPCIEG4X8) X(smstPCIEG4X16)      \
    X(smstPCIEG5) X(smstPCIEG5X1) X(smstPCIEG5X2) X(smstPCIEG5X4) X(smstPCIEG5X8) X(smstPCIEG5X16)      \
    X(smstPCIEG6) X(smstEDSFFE1) X(smstEDSFFE3)
VINTREL_DECLARE_ENUM(TSMBIOS_SlotType, SMBIOS_SLOTTYPE, uint8_t)

#define SMBIOS_DATABUS(X)                                                                              \
    X(smdbOther) X(smdbUnknown) X(smdb8bit) X(smdb16bit) X(smdb32bit) X(smdb64bit) X(smdb128bit)        \
    X(smdbX1) X(smdbX2) X(smdbX4) X(smdbX8) X(smdbX12) X(smdbX16) X(smdbX32)
VINTREL_DECLARE_ENUM(TSMBIOS_DataBusType, SMBIOS_DATABUS, uint8_t)

#define SMBIOS_SLOTUSAGE(X) X(smsuOther) X(smsuUnknown) X(smsuAvailable) X(smsuInUse)
VINTREL_DECLARE_ENUM(TSMBIOS_SlotUsage, SMBIOS_SLOTUSAGE, uint8_t)

#define SMBIOS_SLOTLENGTH(X) X(smslOther) X(smslUnknown) X(smslShort) X(smslLong)
VINTREL_DECLARE_ENUM(TSMBIOS_SlotLength, SMBIOS_SLOTLENGTH, uint8_t)

#define SMBIOS_PMALOCATION(X)                                                                          \
    X(pmalOther) X(pmalUnknown) X(pmalSystemBoard) X(pmalISA) X(pmalEISA) X(pmalPCI) X(pmalMCA)          \
    X(pmalPCMCIA) X(pmalProprietary) X(pmalNuBus) X(pmalPC98C20) X(pmalPC98C24) X(pmalPC98E)             \
    X(pmalPC98LocalBus)
VINTREL_DECLARE_ENUM(TSMBIOS_PMALocation, SMBIOS_PMALOCATION, uint8_t)

#define SMBIOS_PMAUSE(X)                                                                               \
    X(pmauOther) X(pmauUnknown) X(pmauSystemMemory) X(pmauVideoMemory) X(pmauFlashMemory)               \
    X(pmauNonVolatileRAM) X(pmauCacheMemory)
VINTREL_DECLARE_ENUM(TSMBIOS_PMAUse, SMBIOS_PMAUSE, uint8_t)

#define SMBIOS_PMAECT(X)                                                                               \
    X(pmaectOther) X(pmaectUnknown) X(pmaectNone) X(pmaectParity) X(pmaectSinglebitECC)                 \
    X(pmaectMultibitECC) X(pmaectCRC)
VINTREL_DECLARE_ENUM(TSMBIOS_PMAErrorCorrectionType, SMBIOS_PMAECT, uint8_t)

// ---- the auxiliary types

#define SMBIOS_INTERLEAVE(X)                                                                           \
    X(smisOther) X(smisUnknown) X(smisOnewWay) X(smisTwoWay) X(smisFourWay) X(smisEightWay) X(smisSixteenWay)
VINTREL_DECLARE_ENUM(TSMBIOS_InterleaveSupport, SMBIOS_INTERLEAVE, uint8_t)

#define SMBIOS_MEMSPEED(X) X(smmsOther) X(smmsUnknown) X(smms70ns) X(smms60ns) X(smms50ns)
VINTREL_DECLARE_ENUM(TSMBIOS_MemorySpeed, SMBIOS_MEMSPEED, uint8_t)
using TSMBIOS_MemorySpeeds = uint8_t;  // bit n = member n

// Used as bit numbers: an EDO SIMM sets bit 4 for smmtEDO and bit 7 for smmtSIMM, giving 0x0090.
// One module can thus carry several members at once, mixing package, technology and error
// checking.
#define SMBIOS_MEMTYPE(X)                                                                              \
    X(smmtOther) X(smmtUnknown) X(smmtStandard) X(smmtFastPageMode) X(smmtEDO) X(smmtParity) X(smmtECC) \
    X(smmtSIMM) X(smmtDIMM) X(smmtBurstEDO) X(smmtSDRAM)
// The last member, smmtSDRAM, is bit 10 and does not fit in a byte, which is why the set type for
// this list is 16 bits wide while the speed set manages with 8.
VINTREL_DECLARE_ENUM(TSMBIOS_MemoryType, SMBIOS_MEMTYPE, uint8_t)
using TSMBIOS_MemoryTypes = uint16_t;  // bit n = member n

// Has no Other or Unknown member, so bit 0 already means 5 volts. A set holding both 5 V and 3.3 V
// is binary 011, or 3, and an empty set simply names no voltage.
#define SMBIOS_VOLTAGE(X) X(smv5V) X(smv33V) X(smv29V)
// The members are bit numbers and not masks. Testing a set against smv5V directly would test
// against 0; the test has to shift 1 by the member first.
VINTREL_DECLARE_ENUM(TSMBIOS_Voltage, SMBIOS_VOLTAGE, uint8_t)
using TSMBIOS_Voltages = uint8_t;  // bit n = member n

// These names are ordinals for a single value. No set type is declared for them, and a cache
// record stores just one member.
#define SMBIOS_SRAMTYPE(X)                                                                             \
    X(sramOther) X(sramUnknown) X(sramNonBurst) X(sramBurst) X(sramPipelineBurst) X(sramSync) X(sramAsync)
// sramOther is 0 and is also the initial value in a cache record, so a record that has not been
// filled reads as Other and not as Unknown.
VINTREL_DECLARE_ENUM(TSMBIOS_SRAMType, SMBIOS_SRAMTYPE, uint8_t)

#define SMBIOS_CACHETYPE(X) X(ctOther) X(ctUnknown) X(ctInstruction) X(ctData) X(ctUnified)
VINTREL_DECLARE_ENUM(TSMBIOS_CacheType, SMBIOS_CACHETYPE, uint8_t)

#define SMBIOS_CACHEASSOC(X)                                                                           \
    X(caOther) X(caUnknown) X(caDirectMapped) X(ca2way) X(ca4way) X(caFull) X(ca8way) X(ca16way)        \
    X(ca12Way) X(ca24Way) X(ca32Way) X(ca48Way) X(ca64Way) X(ca20Way)
VINTREL_DECLARE_ENUM(TSMBIOS_CacheAssociativity, SMBIOS_CACHEASSOC, uint8_t)

#define SMBIOS_CONNECTOR(X)                                                                            \
    X(smctNone) X(smctCentronics) X(smctMiniCentronics) X(smctProprietary) X(smctDB25PinMale)          \
    X(smctDB25PinFemale) X(smctDB15PinMale) X(smctDB15PinFemale) X(smctDB9PinMale) X(smctDB9PinFemale) \
    X(smctRJ11) X(smctRJ45) X(smct50PinMiniSCSI) X(smctMiniDIN) X(smctMicroDIN) X(smctPS2)             \
    X(smctInfrared) X(smctHPHIL) X(smctAccessBus) X(smctSSASCSI) X(smctCircularDIN8Male)               \
    X(smctCircularDIN8Female) X(smctOnBoardIDE) X(smctOnBoardFloppy) X(smct9PinDualInline)             \
    X(smct25PinDualInline) X(smct50PinDualInline) X(smct68PinDualInline)                               \
    X(smctOnBoardSoundInputFromCDROM) X(smctMiniCentronicsType14) X(smctMiniCentronicsType26)          \
    X(smctMiniJack) X(smctBNC) X(smct1394) X(smctSASSATA) X(smcUSBTypeC) X(smctPC98) X(smctPC98Hireso) \
    X(smctPCH98) X(smctPC98Note) X(smctPC98Full) X(smctOther)
VINTREL_DECLARE_ENUM(TSMBIOS_ConnectorType, SMBIOS_CONNECTOR, uint8_t)

#define SMBIOS_PORTTYPE(X)                                                                             \
    X(smptNone) X(smptParallelXTAT) X(smptParallelPS2) X(smptParallelECP) X(smptParallelEPP)           \
    X(smptParallelECPEPP) X(smptSerialXTAT) X(smptSerial16450) X(smptSerial16550) X(smptSerial16550A)  \
    X(smptSCSI) X(smptMIDI) X(smptJoyStick) X(smptKeyboard) X(smptMouse) X(smptSSASCSI) X(smptUSB)      \
    X(smptFireWire) X(smptPCMCIA2) X(smptPCMCIA2A) X(smptPCMCIA3) X(smptCardbus) X(smptAccessBus)      \
    X(smptSCSI2) X(smptSCSIWide) X(smptPC98) X(smptPC98Hireso) X(smptPCH98) X(smptVideo) X(smptAudio)  \
    X(smptModem) X(smptNetwork) X(smptSATA) X(smptSAS) X(smpt8251) X(smpt8251FIFO) X(smptOther)
VINTREL_DECLARE_ENUM(TSMBIOS_PortType, SMBIOS_PORTTYPE, uint8_t)

#define SMBIOS_OBDTYPE(X)                                                                              \
    X(obdOther) X(obdUnknown) X(obdVideo) X(obdSCSICrl) X(obdEthernet) X(obdTokenRing) X(obdSound)      \
    X(obdPATA) X(obdSATA) X(obdSAS) X(obdWLAN) X(obdBTH) X(obdWWAN) X(obdeMMC) X(obdNVMe) X(obdUFS)
VINTREL_DECLARE_ENUM(TSMBIOS_OnBoardDeviceType, SMBIOS_OBDTYPE, uint8_t)

#define SMBIOS_STATUS(X) X(stOther) X(stUnknown) X(stOK) X(stNonCritical) X(stCritical) X(stNonRecoverable)
VINTREL_DECLARE_ENUM(TSMBIOS_StatusType, SMBIOS_STATUS, uint8_t)

#define SMBIOS_VOLTLOC(X)                                                                              \
    X(vpOther) X(vpUnknown) X(vpProcessor) X(vpDisk) X(vpPeripheralBay) X(vpSMM) X(vpMB)                \
    X(vpMemoryModule) X(vpProcessorModule) X(vpPowerUnit) X(vpAddInCard)
VINTREL_DECLARE_ENUM(TSMBIOS_VoltProbeLocationType, SMBIOS_VOLTLOC, uint8_t)

#define SMBIOS_TEMPLOC(X)                                                                              \
    X(tpOther) X(tpUnknown) X(tpProcessor) X(tpDisk) X(tpPeripheralBay) X(tpSMM) X(tpMB)                \
    X(tpProcessorModule) X(tpPowerUnit) X(tpAddInCard) X(tpFrontPanelBoard) X(tpBackPanelBoard)        \
    X(tpPowerSystemBoard) X(tpDriveBackPlane)
VINTREL_DECLARE_ENUM(TSMBIOS_TempProbeLocationType, SMBIOS_TEMPLOC, uint8_t)

#define SMBIOS_CURRLOC(X)                                                                              \
    X(cpOther) X(cpUnknown) X(cpProcessor) X(cpDisk) X(cpPeripheralBay) X(cpSMM) X(cpMB)                \
    X(cpMemoryModule) X(cpProcessorModule) X(cpPowerUnit) X(cpAddInCard)
VINTREL_DECLARE_ENUM(TSMBIOS_CurrProbeLocationType, SMBIOS_CURRLOC, uint8_t)

#define SMBIOS_COOLING(X)                                                                              \
    X(cdOther) X(cdUnknown) X(cdFan) X(cdCentrifugalBlower) X(cdChipFan) X(cdCabinetFan)                \
    X(cdPowerSupplyFan) X(cdHeatPipe) X(cdIntegratedRefrigeration) X(cdActiveCooling) X(cdPassiveCooling)
VINTREL_DECLARE_ENUM(TSMBIOS_CoolingType, SMBIOS_COOLING, uint8_t)

#define SMBIOS_CHEMISTRY(X)                                                                            \
    X(dcOther) X(dcUnknown) X(dcLeadAcid) X(dcNickelCadmium) X(dcNickelMetalHydride) X(dcLithiumIon)    \
    X(dcZincAir) X(dcLithiumPolymer)
VINTREL_DECLARE_ENUM(TSMBIOS_DeviceChemistry, SMBIOS_CHEMISTRY, uint8_t)

// ---- records

struct TSMBIOS_Processor {
    // Kept as a plain number because no enumeration is declared for it here, so a view has no
    // member name to look up.
    uint8_t Typ = 0;
    // The one-byte family number. Family2 below is the 16-bit counterpart for values that a byte
    // cannot express, so code that identifies a processor should look at both.
    uint8_t Family = 0;
    std::string Socket, Manufacturer, Version;
    // The initial value is member 0, smuOther. A record whose upgrade was not filled in cannot be
    // told from one that really reports Other.
    TSMBIOS_Upgrade Upgrade = smuOther;
    double Voltage = 0;  // volts
    uint16_t Frequency = 0;      // current speed, MHz
    uint16_t ExternalClock = 0;  // MHz
    std::string SerialNumber, AssetTag, PartNumber;
    // Counts are 16 bits wide so that more than 255 cores or threads can be represented. CoreCount
    // and CoreEnabled are separate because a processor can have cores switched off; ThreadCount
    // and ThreadEnabled pair up in the same way.
    uint16_t CoreCount = 0, CoreEnabled = 0, ThreadCount = 0, Flags = 0, Family2 = 0, ThreadEnabled = 0;
    std::string SocketType;
};

// One entry of the memory device list. An entry describes a device position, so the number of
// entries does not by itself tell how many modules are fitted.
struct TSMBIOS_MemoryDevice {
    uint32_t TotalWidth = 0, DataWidth = 0, Size = 0;
    // Needs 64 bits: a 16 GB module is 17179869184 bytes, while a 32-bit field ends at 4294967295.
    // Use this field for sums, since the 32-bit Size beside it does not count in the same unit.
    uint64_t SizeB = 0;  // bytes
    TSMBIOS_MemoryFormFactor FormFactor = smffOther;
    std::string DeviceLocator, BankLocator;
    TSMBIOS_MemoryDeviceType Device = smmdOther;
    // A set of bits, unlike Device above it, which is a single member. Registered memory is tested
    // with TypeDetails & (1 << mtdRegistered), where mtdRegistered is 13 and the mask is 0x2000.
    TSMBIOS_MemoryTypeDetails TypeDetails = 0;
    uint16_t Speed = 0;     // configured speed, MT/s
    // The speed the device is capable of, as opposed to the configured one in Speed. The two can
    // differ on a working machine, for example when the board runs a module below its rating.
    uint16_t MaxSpeed = 0;  // MT/s
    std::string Manufacturer, SerialNumber, AssetTag, PartNumber;
    uint16_t MinimumVoltage = 0, MaximumVoltage = 0, ConfiguredVoltage = 0;  // millivolts
    TSMBIOS_MemoryTechnology MemoryTechnology = mtNA;
    uint16_t OperatingModeCapability = 0;
    std::string FirmwareVersion;
    uint16_t ModuleManufacturerID = 0, ModuleProductID = 0;
    uint16_t SubsystemControllerManufacturerID = 0, SubsystemControllerProductID = 0;
    // Signed 64-bit sizes for the separate portions of a module. They stay apart from SizeB, so
    // adding them to it could count the same bytes twice.
    int64_t NonVolatileSize = 0, VolatileSize = 0, CacheSize = 0, LogicalSize = 0;  // bytes
    // Wider companions to MaxSpeed and Speed, whose 16 bits end at 65535 MT/s. They are separate
    // fields, so a reader of the two short ones does not see what is held here.
    uint32_t ExtendedSpeed = 0, ExtendedConfiguredMemorySpeed = 0;
    uint16_t PMIC0ManufacturerID = 0, PMIC0RevisionNumber = 0, RCDManufacturerID = 0, RCDRevisionNumber = 0;
};

// A further PCI address that belongs to a slot, with its own bus width. It is a separate type
// because one slot can have several of them.
struct TPeerGroup {
    uint16_t Segment = 0;
    // DevFun packs device and function into one byte in the usual PCI way, device in the upper
    // five bits and function in the lower three: 0x1A is device 3, function 2. The slot record
    // itself holds the two as separate numbers.
    uint8_t Bus = 0, DevFun = 0, DataBusWidth = 0;
};

struct TSMBIOS_Slot {
    std::string Designation;
    // The values are consecutive, with the PC-98 and PCI Express members following smstCXLFlexBus
    // without a gap. Treat them as ordinals for the name table and not as raw slot codes.
    TSMBIOS_SlotType Typ = smstOther;
    TSMBIOS_DataBusType DataBus = smdbOther;
    uint16_t ID = 0;
    TSMBIOS_SlotUsage Usage = smsuOther;
    TSMBIOS_SlotLength Length = smslOther;
    uint16_t SegmentGroup = 0;
    // Zero is a valid bus, device and function number as well as the initial value, so zeros here
    // do not prove that an address was reported.
    uint8_t BusNumber = 0, DevNumber = 0, FuncNumber = 0, DataBusWidth = 0, PeerGroupingCount = 0;
    // The peer addresses themselves. PeerGroupingCount is a separate number that nothing in this
    // record ties to the vector's length, so loops should be bounded by PeerGroups.size().
    std::vector<TPeerGroup> PeerGroups;
    uint8_t Info = 0, PhysWidth = 0;
    uint16_t Pitch = 0;
};

struct TSMBIOS_MemoryModule {
    std::string Socket;
    // An access time, so a smaller number means a faster module. This is the reverse of the MT/s
    // speeds in TSMBIOS_MemoryDevice, and the two must not be compared.
    uint16_t Speed = 0;  // ns
    uint32_t Size = 0;   // MB
    TSMBIOS_MemoryTypes Types = 0;
};

struct TSMBIOS_Cache {
    std::string Designation;
    // Capacity the cache position allows against what is present. In KB a 32 MB cache is 32768,
    // and 32 bits leave ample room for large caches.
    uint32_t MaxSize = 0, InstalledSize = 0;  // KB
    TSMBIOS_SRAMType SRAMType = sramOther;
    TSMBIOS_CacheType Typ = ctOther;
    TSMBIOS_CacheAssociativity Associativity = caOther;
    uint16_t Speed = 0;  // ns
};

struct TSMBIOS_Port {
    std::string InternalDesignator, ExternalDesignator;
    // Zero means no connector, so an unfilled side reads as smctNone. The enumeration closes the
    // gaps in the standard's numbering: smctPC98 is member 36 here although its code there is
    // 0xA0, and smctOther comes last. A raw code therefore has to be mapped and cannot simply be
    // cast.
    TSMBIOS_ConnectorType InternalConnector = smctNone, ExternalConnector = smctNone;
    TSMBIOS_PortType Typ = smptNone;
};

struct TSMBIOS_OnBoardDevice {
    std::string DeviceName;
    TSMBIOS_OnBoardDeviceType Typ = obdOther;
    // False is also the initial value, so a device that was not filled in looks the same as a
    // disabled one.
    bool Status = false;  // enabled
};

struct TSMBIOS_OnBoardDeviceEx {
    std::string DeviceName;
    TSMBIOS_OnBoardDeviceType Typ = obdOther;
    // Distinguishes several devices of the same Typ. The simpler on-board record above has neither
    // this number nor a bus address.
    uint8_t Instance = 0;
    uint16_t SegmentGroupNumber = 0;
    uint8_t BusNumber = 0, DeviceNumber = 0, FunctionNumber = 0;
    bool Status = false;
};

// One layout serves voltage, temperature and current probes, with the location enumeration as the
// parameter. The lists look alike but diverge: value 7 is vpMemoryModule for a voltage probe and
// tpProcessorModule for a temperature probe. Separate types keep the wrong name table from being
// used.
template <typename TLocation>
struct TSMBIOS_Probe {
    std::string Description;
    // The empty braces give value 0, which is the Other member in each of the three location
    // lists.
    TLocation Location {};
    TSMBIOS_StatusType Status = stOther;
    // Bare 16-bit numbers without a stored unit. The unit depends on the kind of probe, so a view
    // has to choose it from the record type.
    uint16_t Min = 0, Max = 0, Resolution = 0, Tolerance = 0, Accuracy = 0, NominalValue = 0;
};
using TSMBIOS_VoltageProbe = TSMBIOS_Probe<TSMBIOS_VoltProbeLocationType>;
using TSMBIOS_TemperatureProbe = TSMBIOS_Probe<TSMBIOS_TempProbeLocationType>;
using TSMBIOS_CurrentProbe = TSMBIOS_Probe<TSMBIOS_CurrProbeLocationType>;

struct TSMBIOS_CoolingDevice {
    // A structure handle and not an index into the temperature probe list. The probe records do
    // not keep their own handles, so following this link requires the raw table behind Reader.
    uint16_t TemperatureProbeHandle = 0;
    std::string Description;
    TSMBIOS_StatusType Status = stOther;
    TSMBIOS_CoolingType Typ = cdOther;
    uint32_t NominalSpeed = 0;  // rpm
    uint8_t GroupUnit = 0;
};

struct TSMBIOS_Battery {
    std::string Location, Manufacturer, ManufacturerDate, SerialNumber, DeviceName;
    TSMBIOS_DeviceChemistry DeviceChemistry = dcOther;
    uint16_t DesignCapacity = 0, DesignVoltage = 0;
    std::string SBDSVersionNumber;
    // The SBDS values are numeric, while SerialNumber and ManufacturerDate above are text. Both
    // forms are kept side by side, so a view has to decide which one to show.
    uint16_t MaxErrorInBatData = 0, SBDSSerialNumber = 0, SBDSManufactureDate = 0;
    std::string SBDSDeviceChemistry;
    uint8_t DesignCapacityMultiplier = 0;
    uint32_t OEMSpec = 0;
};

// 0 disabled, 1 enabled, 2 not implemented, 3 unknown.
struct TSMBIOS_HardwareSecurity {
    // All four start at 3, unknown, because 0 would claim that the password or reset is disabled.
    // Code that resets this record should assign a fresh TSMBIOS_HardwareSecurity and not zero it.
    uint8_t PowerOnPassword = 3, KeyboardPassword = 3, AdministratorPassword = 3, FrontPanelReset = 3;
};

struct TSMBIOS_ManagementDevice {
    std::string Description;
    uint8_t Typ = 0;  // raw
    // Its meaning depends on AddressType, so the number is of little use when shown without that
    // field.
    uint32_t Address = 0;
    uint8_t AddressType = 0;  // raw
};

struct TSMBIOS_TPMDevice {
    std::string VendorID;
    // The specification version is split in two numbers. Compare the major part first: 2.0 is
    // newer than 1.2 although its minor number is smaller.
    uint8_t MajorSpecVersion = 0, MinorSpecVersion = 0;
    uint32_t FirmwareVersion1 = 0, FirmwareVersion2 = 0;
    std::string Description;
    int64_t Chars = 0;
    uint32_t OEMDef = 0;
};

struct TSMBIOS_HP_204 {
    std::string RackName, EnclosureName, EnclosureModel, ServerBay;
    uint8_t EnclosureBays = 0, BaysFilled = 0;
    std::string EnclosureSerial;
};

// Serves two lists, FHP209 and FHP221, despite the single number in its name. A change to this
// layout affects both of them.
struct TSMBIOS_HP_221 {
    uint8_t DevNo = 0, BusNo = 0;
    std::string MAC;
};

// Records are returned by value, so a caller may keep one across a refresh. Strings and string
// lists come back as const references to fields and follow whatever those fields hold later, so
// copy them if the old text matters. Owning the reader through unique_ptr also makes the component
// non-copyable.
class TTorvik_SMBIOS : public TTorvik_Component {
public:
    // Explicit, so an owner pointer is not converted silently into a component. The host argument
    // may be left out, in which case it is null.
    explicit TTorvik_SMBIOS(TTorvik_Component* owner, platform::Host* host = nullptr);
    ~TTorvik_SMBIOS() override;

    // The default argument is chosen by the static type of the call, as for any virtual function.
    // It should stay equal to the default in the base class, or the same call would scan different
    // objects through a base pointer.
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
    // A saved table (the 16-byte stream format) or a memory image.
    void LoadFromFile(const std::string& AFilename);
    // Decodes the table the reader holds now (after a load of its own).
    void DecodeReader();

    // Hands out a modifiable reader from a const method, because constness does not pass through
    // the pointer. FReader must be set when this is called, and the reference must not outlive the
    // component.
    TSMBIOS& Reader() const { return *FReader; }

    // BIOS
    const std::string& BIOSVendor() const { return FBIOSVendor; }
    const std::string& BIOSVersion() const { return FBIOSVersion; }
    const std::string& BIOSDate() const { return FBIOSdate; }
    uint64_t BIOSSize() const { return FBIOSSize; }
    uint8_t BIOSMajorVersion() const { return FBIOSMajor; }
    uint8_t BIOSMinorVersion() const { return FBIOSMinor; }
    uint8_t BIOS_ECF_MajorVersion() const { return FBIOSECFMajor; }
    uint8_t BIOS_ECF_MinorVersion() const { return FBIOSECFMinor; }
    // Test a characteristic by shifting: (BIOSCharacteristics() >> smbcPCI) & 1 looks at bit 3.
    // The 30 members use bits 0 to 29 of the 32-bit value.
    TSMBIOS_BIOSChars BIOSCharacteristics() const { return FBIOSChars; }
    // System
    const std::string& SystemManufacturer() const { return FSysMan; }
    const std::string& SystemModel() const { return FSysMod; }
    const std::string& SystemVersion() const { return FSysVer; }
    const std::string& SystemSerial() const { return FSysSN; }
    const std::string& SystemUUID() const { return FSysUUID; }
    // Base board
    const std::string& MainBoardManufacturer() const { return FMBMan; }
    const std::string& MainBoardModel() const { return FMBMod; }
    const std::string& MainBoardVersion() const { return FMBVer; }
    const std::string& MainBoardSerial() const { return FMBSN; }
    const std::string& MainBoardAssetTag() const { return FMBAT; }
    const std::string& MainBoardLocationInChassis() const { return FMBLIC; }
    // A structure handle as used inside the table. It identifies another structure and is not a
    // position in one of the lists of this class.
    uint16_t MainBoardChassisHandle() const { return FMBCH; }
    uint8_t MainBoardType() const { return FMBT; }
    // Returns a stored count and not the size of the handle vector behind
    // MainBoardContainedObjectHandles. The class declaration alone does not guarantee that the two
    // agree.
    uint8_t MainBoardNumberOfContainedObjectHandles() const { return FMBNOCOH; }
    uint16_t MainBoardContainedObjectHandles(int i) const;
    // Chassis
    const std::string& ChassisManufacturer() const { return FCHMan; }
    // Reads smchUnknown, which is 1, before anything has been decoded, so a new component does not
    // report the zero member smchOther.
    TSMBIOS_Chassis ChassisModel() const { return FCHMod; }
    const std::string& ChassisVersion() const { return FCHVer; }
    const std::string& ChassisSerial() const { return FCHSN; }
    const std::string& ChassisAssetTag() const { return FCHAT; }
    uint8_t ChassisBooUpState() const { return FCHBUS; }
    uint8_t ChassisPowerSupplyState() const { return FCHPSS; }
    uint8_t ChassisThermalState() const { return FCHTS; }
    uint8_t ChassisSecurityStatus() const { return FCHSS; }
    uint32_t ChassisOEM() const { return FCHOEM; }
    uint8_t ChassisHeight() const { return FCHH; }
    uint8_t ChassisNumberOfPowerCords() const { return FCHNOPC; }
    // Like the base board count, this is its own field, separate from the length of the element
    // vector.
    uint8_t ChassisContainedElementCount() const { return FCHCEC; }
    // Returns one element as a raw byte string, copied out of the list. The layout of those bytes
    // is left to the caller.
    TBytes ChassisContainedElements(int i) const;
    const std::string& ChassisSKUNumber() const { return FCHSKU; }
    uint8_t ChassisRackType() const { return FCHRT; }
    uint8_t ChassisRackHeight() const { return FCHRH; }
    // Processors, memory, slots
    TSMBIOS_Processor Processor(int i) const;
    // Converts the unsigned vector size to int so that it matches the index parameter and can be
    // used in a signed loop from 0 to count - 1. The other list counts do the same.
    int ProcessorCount() const { return static_cast<int>(FProc.size()); }
    TSMBIOS_MemoryDevice MemoryDevice(int i) const;
    int MemoryDeviceCount() const { return static_cast<int>(FMemDev.size()); }
    TSMBIOS_Slot SystemSlot(int i) const;
    int SystemSlotCount() const { return static_cast<int>(FSlot.size()); }
    TSMBIOS_PMALocation PMALocation() const { return FPMALoc; }
    TSMBIOS_PMAUse PMAUse() const { return FPMAUse; }
    TSMBIOS_PMAErrorCorrectionType PMAErrorCorrectionType() const { return FPMAECT; }
    int64_t PMAMaximumCapacity() const { return FPMAMC; }
    // The number stored for the memory array, independent of MemoryDeviceCount, which counts the
    // records in FMemDev. Use the latter to bound a loop over MemoryDevice.
    uint16_t PMANumberOfMemoryDevices() const { return FPMADN; }
    // Derived
    uint64_t InstalledMemory() const;
    std::string MemoryType() const;
    std::string SystemString() const;
    std::string VersionString() const;
    // Read from the firmware each time; never kept.
    std::string WindowsProductKey() const;

    // The auxiliary records
    TSMBIOS_InterleaveSupport MemCtrlSupportedInterleave() const { return FMCSI; }
    TSMBIOS_InterleaveSupport MemCtrlCurrentInterleave() const { return FMCCI; }
    uint16_t MemCtrlMaxSize() const { return FMCMS; }
    // A set of bit numbers, so 60 ns support is bit 3, mask 0x08, and a controller may report
    // several speeds at once.
    TSMBIOS_MemorySpeeds MemCtrlSupportedSpeeds() const { return FMCSS; }
    TSMBIOS_MemoryTypes MemCtrlSupportedTypes() const { return FMCST; }
    TSMBIOS_Voltages MemCtrlSupportedVoltages() const { return FMCSV; }
    // A stored count and not the length of FMCCH, from which the configuration handles come.
    uint8_t MemCtrlSlotCount() const { return FMCSC; }
    uint16_t MemCtrlConfigurationHandles(int i) const;
    uint8_t MemCtrlEnabledErrorCorrectingCapabilities() const { return FMCEECC; }
    TSMBIOS_MemoryModule MemoryModule(int i) const;
    int MemoryModuleCount() const { return static_cast<int>(FMemMod.size()); }
    TSMBIOS_Cache Cache(int i) const;
    int CacheCount() const { return static_cast<int>(FCache.size()); }
    TSMBIOS_Port Port(int i) const;
    int PortCount() const { return static_cast<int>(FPort.size()); }
    TSMBIOS_OnBoardDevice OnBoardDevice(int i) const;
    int OnBoardDeviceCount() const { return static_cast<int>(FOBD.size()); }
    TSMBIOS_OnBoardDeviceEx OnBoardDeviceEx(int i) const;
    int OnBoardDeviceExCount() const { return static_cast<int>(FOBDX.size()); }
    // Gives the whole list by reference, so unlike the record lists there is no count getter; use
    // size() on the result.
    const std::vector<std::string>& OEMStrings() const { return FOEMStrings; }
    const std::vector<std::string>& SystemConfigurationOptions() const { return FSCO; }
    uint8_t BIOSInstallableLangCount() const { return FBIOSILC; }
    uint8_t BIOSCurrentLangIndex() const { return FBIOSCLI; }
    const std::vector<std::string>& BIOSLanguages() const { return FBIOSLangs; }
    TSMBIOS_Battery Battery(int i) const;
    int BatteryCount() const { return static_cast<int>(FBat.size()); }
    const TSMBIOS_HardwareSecurity& HardwareSecurity() const { return FHWS; }
    TSMBIOS_VoltageProbe VoltageProbe(int i) const;
    int VoltageProbeCount() const { return static_cast<int>(FVP.size()); }
    TSMBIOS_TemperatureProbe TemperatureProbe(int i) const;
    int TemperatureProbeCount() const { return static_cast<int>(FTP.size()); }
    TSMBIOS_CurrentProbe CurrentProbe(int i) const;
    int CurrentProbeCount() const { return static_cast<int>(FCP.size()); }
    TSMBIOS_CoolingDevice CoolingDevice(int i) const;
    int CoolingDeviceCount() const { return static_cast<int>(FCD.size()); }
    TSMBIOS_ManagementDevice ManagementDevice(int i) const;
    int ManagementDeviceCount() const { return static_cast<int>(FMD.size()); }
    // The power supply is held as one set of fields and not as a list, so the class has room for a
    // single supply, whereas batteries and probes can be several.
    uint8_t SystemPowerSupplyPowerUnitGroup() const { return FSPSPUG; }
    const std::string& SystemPowerSupplyLocation() const { return FSPSLoc; }
    const std::string& SystemPowerSupplyDeviceName() const { return FSPSDN; }
    const std::string& SystemPowerSupplyManufacturer() const { return FSPSMan; }
    const std::string& SystemPowerSupplySerialNumber() const { return FSPSSN; }
    const std::string& SystemPowerSupplyAssetTagNumber() const { return FSPSATN; }
    const std::string& SystemPowerSupplyModelPartNumber() const { return FSPSMPN; }
    const std::string& SystemPowerSupplyRevisionLevel() const { return FSPSRL; }
    uint16_t SystemPowerSupplyMaxPowerCapacity() const { return FSPSMPC; }
    uint16_t SystemPowerSupplyChars() const { return FSPSChars; }
    // This handle, the cooling device handle and the input current probe handle are references
    // within the table. They cannot be passed to VoltageProbe, CoolingDevice or CurrentProbe,
    // which expect list positions.
    uint16_t SystemPowerSupplyInputVoltageProbeHandle() const { return FSPSIVPH; }
    uint16_t SystemPowerSupplyCoolingDeviceHandle() const { return FSPSCDH; }
    uint16_t SystemPowerSupplyInputCurrenyProbeHandle() const { return FSPSICPH; }
    TSMBIOS_TPMDevice TPMDevice(int i) const;
    int TPMDeviceCount() const { return static_cast<int>(FTPM.size()); }
    const TSMBIOS_HP_204& HPProLiantSystemRackLocator() const { return FHP204; }
    TSMBIOS_HP_221 HPBIOSPXENICPCIMACInfo(int i) const;
    // Counts FHP209, while the iSCSI count below uses FHP221. The record type is the same for
    // both, so the compiler will not notice if the two lists are swapped.
    int HPBIOSPXENICPCIMACInfoCount() const { return static_cast<int>(FHP209.size()); }
    TSMBIOS_HP_221 HPBIOSiSCINICPCIMACInfo(int i) const;
    int HPBIOSiSCINICPCIMACInfoCount() const { return static_cast<int>(FHP221.size()); }

private:
    // The Decode methods have neither parameters nor results, so input and output both pass
    // through members. A new structure type needs a method here, fields below and a getter above.
    void DecodeBIOS();
    void DecodeSystem();
    void DecodeBaseBoard();
    void DecodeChassis();
    void DecodeProcessors();
    void DecodeMemoryController();
    void DecodeMemoryModules();
    void DecodeCaches();
    void DecodePorts();
    void DecodeSlots();
    void DecodeOnBoardDevices();
    void DecodeOEMStrings();
    void DecodeConfigurationOptions();
    void DecodeBIOSLanguages();
    void DecodeMemoryArray();
    void DecodeMemoryDevices();
    void DecodeBatteries();
    void DecodeHardwareSecurity();
    void DecodeProbes();
    void DecodeCoolingDevices();
    void DecodeManagementDevices();
    void DecodePowerSupply();
    void DecodeOnBoardDevicesEx();
    void DecodeTPMDevices();
    void DecodeHPRecords();

    // Sole owner of the reader and of the table it holds. It is destroyed with the component, and
    // Reader only lends it out.
    std::unique_ptr<TSMBIOS> FReader;
    std::string FMBMod, FSysMan, FSysMod, FBIOSdate, FBIOSVendor, FBIOSVersion;
    uint64_t FBIOSSize = 0;
    uint8_t FBIOSMajor = 0, FBIOSMinor = 0, FBIOSECFMajor = 0, FBIOSECFMinor = 0;
    std::string FSysVer, FSysSN, FMBSN, FMBMan, FMBVer, FCHSN, FCHVer, FCHMan;
    TSMBIOS_Chassis FCHMod = smchUnknown;
    std::string FSysUUID;
    std::vector<TSMBIOS_Processor> FProc;
    std::vector<TSMBIOS_MemoryModule> FMemMod;
    std::vector<TSMBIOS_MemoryDevice> FMemDev;
    std::vector<TSMBIOS_Port> FPort;
    std::vector<TSMBIOS_Slot> FSlot;
    std::vector<TSMBIOS_Cache> FCache;
    std::vector<TSMBIOS_OnBoardDevice> FOBD;
    std::vector<TSMBIOS_OnBoardDeviceEx> FOBDX;
    std::vector<TSMBIOS_TemperatureProbe> FTP;
    std::vector<TSMBIOS_CoolingDevice> FCD;
    std::vector<TSMBIOS_CurrentProbe> FCP;
    std::vector<TSMBIOS_VoltageProbe> FVP;
    std::vector<TSMBIOS_TPMDevice> FTPM;
    std::vector<TSMBIOS_Battery> FBat;
    std::vector<TSMBIOS_ManagementDevice> FMD;
    uint8_t FMCSC = 0;
    // Both start at smisUnknown explicitly, because leaving them at zero would select smisOther. A
    // reset has to restore the same member and not 0.
    TSMBIOS_InterleaveSupport FMCSI = smisUnknown, FMCCI = smisUnknown;
    uint16_t FMCMS = 0;
    TSMBIOS_MemorySpeeds FMCSS = 0;
    TSMBIOS_MemoryTypes FMCST = 0;
    TSMBIOS_Voltages FMCSV = 0;
    std::vector<uint16_t> FMCCH;
    uint8_t FMCEECC = 0;
    std::string FCHAT, FMBAT, FMBLIC;
    TSMBIOS_BIOSChars FBIOSChars = 0;
    // This and the next two fields start at their Unknown members, value 1, for the same reason as
    // the interleave fields. The capacity and device count beside them start at 0.
    TSMBIOS_PMALocation FPMALoc = pmalUnknown;
    TSMBIOS_PMAUse FPMAUse = pmauUnknown;
    TSMBIOS_PMAErrorCorrectionType FPMAECT = pmaectUnknown;
    int64_t FPMAMC = 0;
    uint16_t FPMADN = 0;
    uint8_t FSPSPUG = 0;
    std::string FSPSLoc, FSPSDN, FSPSMan, FSPSSN, FSPSATN, FSPSMPN, FSPSRL;
    uint16_t FSPSMPC = 0, FSPSChars = 0, FSPSIVPH = 0, FSPSCDH = 0, FSPSICPH = 0;
    TSMBIOS_HP_204 FHP204;
    // Two lists of one record type, declared together but exposed through separate getters: FHP209
    // for the PXE entries and FHP221 for the iSCSI ones.
    std::vector<TSMBIOS_HP_221> FHP209, FHP221;
    TSMBIOS_HardwareSecurity FHWS;
    std::vector<std::string> FOEMStrings;
    uint8_t FMBT = 0, FMBNOCOH = 0;
    uint16_t FMBCH = 0;
    std::vector<uint16_t> FMBCOH;
    // One byte string per contained element, so elements may differ in length without a separate
    // length field.
    std::vector<TBytes> FCHCE;
    uint8_t FCHSS = 0, FCHPSS = 0, FCHNOPC = 0;
    std::string FCHSKU;
    uint8_t FCHBUS = 0, FCHCEC = 0;
    uint32_t FCHOEM = 0;
    uint8_t FCHH = 0, FCHTS = 0;
    std::vector<std::string> FSCO;
    uint8_t FBIOSILC = 0, FBIOSCLI = 0;
    // The language names as text. FBIOSILC and FBIOSCLI above are stored beside them as plain
    // numbers, so check an index against size() before using it on this vector.
    std::vector<std::string> FBIOSLangs;
    uint8_t FCHRH = 0, FCHRT = 0;
};
