// The feature table and the instruction-set summary.

#include "engine/core/TextUtils.h"
#include "engine/cpu/Zel_CPU.h"

// In table order; one row per feature bit and vendor.
const TFeatureDefinition kFeatureTable[kFeatureCount] = {
    {0x1, 0, rEDX, 0, fsStandard, faCommon, "FPU", "Floating point unit"},
    {0x1, 0, rEDX, 1, fsStandard, faCommon, "VME", "Virtual mode extension"},
    {0x1, 0, rEDX, 2, fsStandard, faCommon, "DE", "Debugging extension"},
    {0x1, 0, rEDX, 3, fsStandard, faCommon, "PSE", "Page size extension"},
    {0x1, 0, rEDX, 4, fsStandard, faCommon, "TSC", "Time stamp counter"},
    {0x1, 0, rEDX, 5, fsStandard, faCommon, "MSR", "Model specific registers"},
    {0x1, 0, rEDX, 6, fsStandard, faCommon, "PAE", "Physical address extension"},
    {0x1, 0, rEDX, 7, fsStandard, faCommon, "MCE", "Machine check exception"},
    {0x1, 0, rEDX, 8, fsStandard, faCommon, "CX8", "CMPXCHG8B instruction"},
    {0x1, 0, rEDX, 9, fsStandard, faCommon, "APIC", "On-chip APIC hardware"},
    {0x1, 0, rEDX, 11, fsStandard, faCommon, "SEP", "Fast system call (SYSENTER/SYSEXIT)"},
    {0x1, 0, rEDX, 12, fsStandard, faCommon, "MTRR", "Memory type range registers"},
    {0x1, 0, rEDX, 13, fsStandard, faCommon, "PGE", "Page global enable"},
    {0x1, 0, rEDX, 14, fsStandard, faCommon, "MCA", "Machine check architecture"},
    {0x1, 0, rEDX, 15, fsStandard, faCommon, "CMOV", "Conditional move instructions"},
    {0x1, 0, rEDX, 16, fsStandard, faCommon, "PAT", "Page attribute table"},
    {0x1, 0, rEDX, 17, fsStandard, faCommon, "PSE36", "36-bit page size extension"},
    {0x1, 0, rEDX, 18, fsStandard, faIntel, "PSN", "Processor serial number"},
    {0x1, 0, rEDX, 19, fsStandard, faCommon, "CLFSH", "CLFLUSH instruction"},
    {0x1, 0, rEDX, 21, fsStandard, faIntel, "DS", "Debug store"},
    {0x1, 0, rEDX, 22, fsStandard, faCommon, "ACPI", "Thermal monitor and software controlled clock"},
    {0x1, 0, rEDX, 23, fsStandard, faCommon, "MMX", "MMX technology"},
    {0x1, 0, rEDX, 24, fsStandard, faCommon, "FXSR", "FXSAVE/FXRSTOR instructions"},
    {0x1, 0, rEDX, 25, fsStandard, faCommon, "SSE", "Streaming SIMD extensions"},
    {0x1, 0, rEDX, 26, fsStandard, faCommon, "SSE2", "Streaming SIMD extensions 2"},
    {0x1, 0, rEDX, 27, fsStandard, faCommon, "SS", "Self snoop"},
    {0x1, 0, rEDX, 28, fsStandard, faCommon, "HTT", "Multi-threading (Hyper-Threading)"},
    {0x1, 0, rEDX, 29, fsStandard, faCommon, "TM", "Thermal monitor"},
    {0x1, 0, rEDX, 30, fsStandard, faIntel, "IA-64", "IA-64 processor emulating x86"},
    {0x1, 0, rEDX, 31, fsStandard, faCommon, "PBE", "Pending break enable"},
    {0x1, 0, rECX, 0, fsStandard, faCommon, "SSE3", "Streaming SIMD extensions 3"},
    {0x1, 0, rECX, 1, fsStandard, faCommon, "PCLMULDQ", "Carry-less multiplication (PCLMULQDQ)"},
    {0x1, 0, rECX, 2, fsStandard, faIntel, "DTES64", "64-bit debug store"},
    {0x1, 0, rECX, 3, fsStandard, faCommon, "MON", "MONITOR/MWAIT instructions"},
    {0x1, 0, rECX, 4, fsStandard, faIntel, "DSCPL", "CPL qualified debug store"},
    {0x1, 0, rECX, 5, fsStandard, faCommon, "VMX", "Virtual machine extension (VT-x)"},
    {0x1, 0, rECX, 6, fsStandard, faCommon, "SMX", "Safer mode extensions (TXT)"},
    {0x1, 0, rECX, 7, fsStandard, faCommon, "EIST", "Enhanced SpeedStep technology"},
    {0x1, 0, rECX, 8, fsStandard, faCommon, "TM2", "Thermal monitor 2"},
    {0x1, 0, rECX, 9, fsStandard, faCommon, "SSSE3", "Supplemental streaming SIMD extensions 3"},
    {0x1, 0, rECX, 10, fsStandard, faIntel, "CNXT-ID", "L1 context ID"},
    {0x1, 0, rECX, 11, fsStandard, faIntel, "SLC", "Silicon debug interface"},
    {0x1, 0, rECX, 12, fsStandard, faCommon, "FMA3", "Fused multiply-add (3 operands)"},
    {0x1, 0, rECX, 13, fsStandard, faCommon, "CX16", "CMPXCHG16B instruction"},
    {0x1, 0, rECX, 14, fsStandard, faCommon, "xTPR", "xTPR update control"},
    {0x1, 0, rECX, 15, fsStandard, faIntel, "PDCM", "Performance and debug capability MSR"},
    {0x1, 0, rECX, 16, fsStandard, faIntel, "VMC", "Virtual machine control"},
    {0x1, 0, rECX, 17, fsStandard, faCommon, "PCID", "Process context identifiers"},
    {0x1, 0, rECX, 18, fsStandard, faIntel, "DCA", "Direct cache access"},
    {0x1, 0, rECX, 19, fsStandard, faCommon, "SSE4.1", "Streaming SIMD extensions 4.1"},
    {0x1, 0, rECX, 20, fsStandard, faCommon, "SSE4.2", "Streaming SIMD extensions 4.2"},
    {0x1, 0, rECX, 21, fsStandard, faIntel, "x2APIC", "x2APIC support"},
    {0x1, 0, rECX, 22, fsStandard, faCommon, "MOVBE", "MOVBE instruction"},
    {0x1, 0, rECX, 23, fsStandard, faCommon, "POPCNT", "POPCNT instruction"},
    {0x1, 0, rECX, 24, fsStandard, faCommon, "TSCDL", "TSC deadline timer"},
    {0x1, 0, rECX, 25, fsStandard, faCommon, "AES", "AES instruction set"},
    {0x1, 0, rECX, 26, fsStandard, faCommon, "XSAVE", "XSAVE/XRSTOR instructions"},
    {0x1, 0, rECX, 27, fsStandard, faCommon, "OSXSAVE", "XSAVE enabled by the operating system"},
    {0x1, 0, rECX, 28, fsStandard, faCommon, "AVX", "Advanced vector extensions"},
    {0x1, 0, rECX, 29, fsStandard, faCommon, "F16C", "Half-precision conversion instructions"},
    {0x1, 0, rECX, 30, fsStandard, faCommon, "RDRAND", "RDRAND instruction"},
    {0x1, 0, rECX, 31, fsStandard, faCommon, "HVM", "Running under a hypervisor"},
    {0x6, 0, rEAX, 0, fsPowerManagement, faIntel, "DTS", "Digital temperature sensor"},
    {0x6, 0, rEAX, 1, fsPowerManagement, faIntel, "DAE", "Intel Turbo Boost technology"},
    {0x6, 0, rEAX, 2, fsPowerManagement, faCommon, "ARAT", "Always running APIC timer"},
    {0x6, 0, rEAX, 4, fsPowerManagement, faIntel, "PLN", "Power limit notification"},
    {0x6, 0, rEAX, 5, fsPowerManagement, faIntel, "ECMD", "Clock modulation duty cycle extension"},
    {0x6, 0, rEAX, 6, fsPowerManagement, faIntel, "PTM", "Package thermal management"},
    {0x6, 0, rEAX, 7, fsPowerManagement, faIntel, "HWPCAP", "Hardware-controlled performance states"},
    {0x6, 0, rEAX, 8, fsPowerManagement, faIntel, "HWPNOT", "HWP notification"},
    {0x6, 0, rEAX, 9, fsPowerManagement, faIntel, "HWPACT", "HWP activity window"},
    {0x6, 0, rEAX, 10, fsPowerManagement, faIntel, "HWPEGY", "HWP energy performance preference"},
    {0x6, 0, rEAX, 11, fsPowerManagement, faIntel, "HWPPKG", "HWP package level request"},
    {0x6, 0, rEAX, 13, fsPowerManagement, faIntel, "HDC", "Hardware duty cycling"},
    {0x6, 0, rEAX, 14, fsPowerManagement, faIntel, "TBMT3", "Turbo Boost Max technology 3.0"},
    {0x6, 0, rEAX, 15, fsPowerManagement, faIntel, "HWPPC", "HWP highest performance change"},
    {0x6, 0, rEAX, 16, fsPowerManagement, faIntel, "HWPPI", "HWP PECI override"},
    {0x6, 0, rEAX, 17, fsPowerManagement, faIntel, "FHWP", "Flexible HWP"},
    {0x6, 0, rEAX, 18, fsPowerManagement, faIntel, "FAHWP", "Fast access mode for HWP request MSR"},
    {0x6, 0, rEAX, 19, fsPowerManagement, faIntel, "HWFB", "Hardware feedback interface"},
    {0x6, 0, rEAX, 20, fsPowerManagement, faIntel, "IILHWP", "Ignoring idle logical processor HWP request"},
    {0x6, 0, rECX, 0, fsPowerManagement, faCommon, "PERF", "Hardware coordination feedback (APERF/MPERF)"},
    {0x6, 0, rECX, 1, fsPowerManagement, faIntel, "ACNT2", "ACNT2 capability"},
    {0x6, 0, rECX, 3, fsPowerManagement, faIntel, "EEPS", "Performance-energy bias preference"},
    {0x80000007, 0, rEDX, 0, fsPowerManagement, faAmd, "TS", "Temperature sensor"},
    {0x80000007, 0, rEDX, 1, fsPowerManagement, faAmd, "FID", "Frequency ID control"},
    {0x80000007, 0, rEDX, 2, fsPowerManagement, faAmd, "VID", "Voltage ID control"},
    {0x80000007, 0, rEDX, 3, fsPowerManagement, faAmd, "TTP", "Thermal trip"},
    {0x80000007, 0, rEDX, 4, fsPowerManagement, faAmd, "HTC", "Hardware thermal control"},
    {0x80000007, 0, rEDX, 6, fsPowerManagement, faAmd, "100MHZ", "100 MHz multiplier control"},
    {0x80000007, 0, rEDX, 7, fsPowerManagement, faAmd, "HWPSC", "Hardware P-state control"},
    {0x80000007, 0, rEDX, 8, fsPowerManagement, faCommon, "TSCIV", "Invariant TSC"},
    {0x80000007, 0, rEDX, 9, fsPowerManagement, faAmd, "CPB", "Core performance boost"},
    {0x80000007, 0, rEDX, 10, fsPowerManagement, faAmd, "ROEF", "Read-only effective frequency interface"},
    {0x80000007, 0, rEDX, 11, fsPowerManagement, faAmd, "PFI", "Processor feedback interface"},
    {0x80000007, 0, rEDX, 12, fsPowerManagement, faAmd, "PA", "Processor power accumulator"},
    {0x80000007, 0, rEDX, 13, fsPowerManagement, faAmd, "CSB", "Connected standby"},
    {0x80000007, 0, rEDX, 14, fsPowerManagement, faAmd, "RAPL", "Running average power limit"},
    {0x7, 0, rEBX, 0, fsExtended, faCommon, "FSGSBASE", "RDFSBASE/RDGSBASE/WRFSBASE/WRGSBASE instructions"},
    {0x7, 0, rEBX, 1, fsExtended, faCommon, "ITA", "IA32_TSC_ADJUST MSR"},
    {0x7, 0, rEBX, 2, fsExtended, faIntel, "SGX", "Software guard extensions"},
    {0x7, 0, rEBX, 3, fsExtended, faCommon, "BMI1", "Bit manipulation instruction set 1"},
    {0x7, 0, rEBX, 4, fsExtended, faIntel, "HLE", "Hardware lock elision"},
    {0x7, 0, rEBX, 5, fsExtended, faCommon, "AVX2", "Advanced vector extensions 2"},
    {0x7, 0, rEBX, 7, fsExtended, faCommon, "SMEP", "Supervisor mode execution prevention"},
    {0x7, 0, rEBX, 8, fsExtended, faCommon, "BMI2", "Bit manipulation instruction set 2"},
    {0x7, 0, rEBX, 9, fsExtended, faIntel, "ERMS", "Enhanced REP MOVSB/STOSB"},
    {0x7, 0, rEBX, 10, fsExtended, faCommon, "INVPCID", "INVPCID instruction"},
    {0x7, 0, rEBX, 11, fsExtended, faIntel, "RTM", "Restricted transactional memory"},
    {0x7, 0, rEBX, 12, fsExtended, faCommon, "PQM", "Platform quality of service monitoring"},
    {0x7, 0, rEBX, 13, fsExtended, faCommon, "FPUCSDS", "FPU CS and DS deprecated"},
    {0x7, 0, rEBX, 14, fsExtended, faCommon, "MPX", "Memory protection extensions"},
    {0x7, 0, rEBX, 15, fsExtended, faCommon, "PQE", "Platform quality of service enforcement"},
    {0x7, 0, rEBX, 16, fsExtended, faCommon, "AVX512F", "AVX-512 foundation"},
    {0x7, 0, rEBX, 17, fsExtended, faCommon, "AVX512DQ", "AVX-512 doubleword and quadword instructions"},
    {0x7, 0, rEBX, 18, fsExtended, faCommon, "RDSEED", "RDSEED instruction"},
    {0x7, 0, rEBX, 19, fsExtended, faCommon, "ADX", "Multi-precision add-carry instructions"},
    {0x7, 0, rEBX, 20, fsExtended, faCommon, "SMAP", "Supervisor mode access prevention"},
    {0x7, 0, rEBX, 21, fsExtended, faCommon, "AVX512IFMA", "AVX-512 integer fused multiply-add"},
    {0x7, 0, rEBX, 22, fsExtended, faIntel, "PCOMMIT", "PCOMMIT instruction"},
    {0x7, 0, rEBX, 23, fsExtended, faCommon, "CLFLUSHOPT", "CLFLUSHOPT instruction"},
    {0x7, 0, rEBX, 24, fsExtended, faCommon, "CLWB", "CLWB instruction"},
    {0x7, 0, rEBX, 25, fsExtended, faIntel, "IPT", "Processor trace"},
    {0x7, 0, rEBX, 26, fsExtended, faCommon, "AVX512PF", "AVX-512 prefetch instructions"},
    {0x7, 0, rEBX, 27, fsExtended, faCommon, "AVX512ER", "AVX-512 exponential and reciprocal instructions"},
    {0x7, 0, rEBX, 28, fsExtended, faCommon, "AVX512CD", "AVX-512 conflict detection"},
    {0x7, 0, rEBX, 29, fsExtended, faCommon, "SHA", "SHA extensions"},
    {0x7, 0, rEBX, 30, fsExtended, faCommon, "AVX512BW", "AVX-512 byte and word instructions"},
    {0x7, 0, rEBX, 31, fsExtended, faCommon, "AVX512VL", "AVX-512 vector length extensions"},
    {0x7, 0, rECX, 0, fsExtended, faCommon, "PREFETCHWT1", "PREFETCHWT1 instruction"},
    {0x7, 0, rECX, 1, fsExtended, faCommon, "AVX512VBMI", "AVX-512 vector bit manipulation"},
    {0x7, 0, rECX, 2, fsExtended, faCommon, "UMIP", "User mode instruction prevention"},
    {0x7, 0, rECX, 3, fsExtended, faCommon, "PKU", "Memory protection keys for user pages"},
    {0x7, 0, rECX, 4, fsExtended, faIntel, "OSPKE", "Protection keys enabled by the operating system"},
    {0x7, 0, rECX, 5, fsExtended, faCommon, "WAITPKG", "Timed pause and user-level monitor/wait"},
    {0x7, 0, rECX, 6, fsExtended, faCommon, "AVX512VBMI2", "AVX-512 vector bit manipulation 2"},
    {0x7, 0, rECX, 7, fsExtended, faCommon, "CET", "Control-flow enforcement shadow stack"},
    {0x7, 0, rECX, 8, fsExtended, faIntel, "GFNI", "Galois field instructions"},
    {0x7, 0, rECX, 9, fsExtended, faIntel, "VAES", "Vector AES instructions"},
    {0x7, 0, rECX, 10, fsExtended, faIntel, "VPCLMULQDQ", "Vector carry-less multiplication"},
    {0x7, 0, rECX, 11, fsExtended, faCommon, "AVX512VNNI", "AVX-512 vector neural network instructions"},
    {0x7, 0, rECX, 12, fsExtended, faCommon, "AVX512BITALG", "AVX-512 bit algorithms"},
    {0x7, 0, rECX, 13, fsExtended, faCommon, "TME", "Total memory encryption"},
    {0x7, 0, rECX, 14, fsExtended, faCommon, "AVX512VPOPCNTDQ", "AVX-512 vector population count"},
    {0x7, 0, rECX, 16, fsExtended, faCommon, "LA57", "5-level paging"},
    {0x7, 0, rECX, 22, fsExtended, faCommon, "RDPID", "RDPID instruction"},
    {0x7, 0, rECX, 23, fsExtended, faCommon, "KL", "Key locker"},
    {0x7, 0, rECX, 25, fsExtended, faCommon, "CLDEMOTE", "Cache line demote"},
    {0x7, 0, rECX, 27, fsExtended, faCommon, "MOVDIRI", "MOVDIRI instruction"},
    {0x7, 0, rECX, 28, fsExtended, faCommon, "MOVDIR64B", "MOVDIR64B instruction"},
    {0x7, 0, rECX, 29, fsExtended, faCommon, "ENQCMD", "Enqueue stores"},
    {0x7, 0, rECX, 30, fsExtended, faIntel, "SGXLC", "SGX launch configuration"},
    {0x7, 0, rECX, 31, fsExtended, faIntel, "PKS", "Protection keys for supervisor pages"},
    {0x7, 0, rEDX, 0, fsExtended, faCommon, "SGK-KEYS", "SGX attestation services"},
    {0x7, 0, rEDX, 2, fsExtended, faCommon, "AVX5124VNNIW", "AVX-512 4-register neural network instructions"},
    {0x7, 0, rEDX, 3, fsExtended, faCommon, "AVX5124FMAPS", "AVX-512 4-register multiply accumulate"},
    {0x7, 0, rEDX, 4, fsExtended, faIntel, "FSRM", "Fast short REP MOVSB"},
    {0x7, 0, rEDX, 5, fsExtended, faCommon, "UINTR", "User interrupts"},
    {0x7, 0, rEDX, 8, fsExtended, faCommon, "AVX512VP2INTERSECT", "AVX-512 vector pair intersection"},
    {0x7, 0, rEDX, 9, fsExtended, faCommon, "SRDBS-CTRL", "Special register buffer data sampling mitigation"},
    {0x7, 0, rEDX, 10, fsExtended, faIntel, "MDCLEAR", "VERW clears CPU buffers"},
    {0x7, 0, rEDX, 11, fsExtended, faIntel, "RTM-ALWAYS-ABORT", "RTM transactions always abort"},
    {0x7, 0, rEDX, 13, fsExtended, faIntel, "TSXFORCEABORT", "TSX force abort MSR"},
    {0x7, 0, rEDX, 14, fsExtended, faCommon, "SERIALIZE", "SERIALIZE instruction"},
    {0x7, 0, rEDX, 15, fsExtended, faCommon, "HYBRID", "Hybrid processor"},
    {0x7, 0, rEDX, 16, fsExtended, faIntel, "TSXLDTRK", "TSX suspend load address tracking"},
    {0x7, 0, rEDX, 18, fsExtended, faIntel, "PCONFIG", "Platform configuration"},
    {0x7, 0, rEDX, 19, fsExtended, faCommon, "LBR", "Architectural last branch records"},
    {0x7, 0, rEDX, 20, fsExtended, faCommon, "CET-IBT", "Control-flow enforcement indirect branch tracking"},
    {0x7, 0, rEDX, 22, fsExtended, faCommon, "AMXBF16", "AMX bfloat16 tile computations"},
    {0x7, 0, rEDX, 23, fsExtended, faCommon, "AVX512FP16", "AVX-512 half-precision instructions"},
    {0x7, 0, rEDX, 24, fsExtended, faCommon, "AMXTILE", "AMX tile architecture"},
    {0x7, 0, rEDX, 25, fsExtended, faCommon, "AMXINT8", "AMX 8-bit integer tile computations"},
    {0x7, 0, rEDX, 26, fsExtended, faCommon, "IBRSIBPB", "Indirect branch restricted speculation and predictor barrier"},
    {0x7, 0, rEDX, 27, fsExtended, faCommon, "STIBP", "Single thread indirect branch predictors"},
    {0x7, 0, rEDX, 28, fsExtended, faCommon, "L1D_FLUSH", "L1 data cache flush"},
    {0x7, 0, rEDX, 29, fsExtended, faCommon, "IA32ARCHCAPABILITIES", "IA32_ARCH_CAPABILITIES MSR"},
    {0x7, 0, rEDX, 30, fsExtended, faCommon, "IA32CORECAPABILITIES", "IA32_CORE_CAPABILITIES MSR"},
    {0x7, 0, rEDX, 31, fsExtended, faCommon, "SSBD", "Speculative store bypass disable"},
    {0x7, 1, rEAX, 3, fsExtended, faCommon, "RAOINT", "Remote atomic operations on integers"},
    {0x7, 1, rEAX, 4, fsExtended, faCommon, "AVXVNNI", "AVX vector neural network instructions"},
    {0x7, 1, rEAX, 5, fsExtended, faCommon, "AVX512BF16", "AVX-512 bfloat16 instructions"},
    {0x7, 1, rEAX, 6, fsExtended, faCommon, "LASS", "Linear address space separation"},
    {0x7, 1, rEAX, 7, fsExtended, faCommon, "CMPCCXADD", "CMPccXADD instructions"},
    {0x7, 1, rEAX, 8, fsExtended, faCommon, "ARCHPERFMONEXT", "Architectural performance monitoring extension"},
    {0x7, 1, rEAX, 10, fsExtended, faCommon, "FASTZEROREPMOVSB", "Fast zero-length REP MOVSB"},
    {0x7, 1, rEAX, 11, fsExtended, faCommon, "FASTSHORTREPSTOSB", "Fast short REP STOSB"},
    {0x7, 1, rEAX, 12, fsExtended, faCommon, "FASTSHORTREPCMPSBSCASB", "Fast short REP CMPSB and SCASB"},
    {0x7, 1, rEAX, 17, fsExtended, faCommon, "FRED", "Flexible return and event delivery"},
    {0x7, 1, rEAX, 18, fsExtended, faCommon, "LKGS", "LKGS instruction"},
    {0x7, 1, rEAX, 19, fsExtended, faCommon, "WRMSRNS", "Non-serializing WRMSR"},
    {0x7, 1, rEAX, 21, fsExtended, faCommon, "AMXFP16", "AMX half-precision tile computations"},
    {0x7, 1, rEAX, 22, fsExtended, faCommon, "HRESET", "History reset"},
    {0x7, 1, rEAX, 23, fsExtended, faCommon, "AVXIFMA", "AVX integer fused multiply-add"},
    {0x7, 1, rEAX, 26, fsExtended, faCommon, "LAM", "Linear address masking"},
    {0x7, 1, rEAX, 27, fsExtended, faCommon, "MSRLIST", "RDMSRLIST and WRMSRLIST instructions"},
    {0x7, 1, rECX, 2, fsExtended, faIntel, "LEGACYREDUCEDISA", "Legacy reduced instruction set"},
    {0x7, 1, rECX, 4, fsExtended, faIntel, "64SIPI", "64-bit startup inter-processor interrupt"},
    {0x7, 1, rEDX, 4, fsExtended, faCommon, "AVXVNNINT8", "AVX neural network instructions for 8-bit integers"},
    {0x7, 1, rEDX, 5, fsExtended, faCommon, "AVXNECONVERT", "AVX no-exception floating-point conversions"},
    {0x7, 1, rEDX, 8, fsExtended, faCommon, "AMXCOMPLEX", "AMX complex number tile computations"},
    {0x7, 1, rEDX, 14, fsExtended, faCommon, "PREFETCHITI", "Instruction prefetch"},
    {0x7, 1, rEDX, 18, fsExtended, faCommon, "CET-SSS", "Supervisor shadow stack"},
    {0x80000001, 0, rECX, 0, fsExtended, faCommon, "LSAHF", "LAHF/SAHF in 64-bit mode"},
    {0x80000001, 0, rECX, 1, fsExtended, faAmd, "CMPL", "Core multi-processing legacy mode"},
    {0x80000001, 0, rECX, 2, fsExtended, faAmd, "SVM", "Secure Virtual Machine (AMD-V)"},
    {0x80000001, 0, rECX, 3, fsExtended, faAmd, "EXTAPIC", "Extended APIC space"},
    {0x80000001, 0, rECX, 4, fsExtended, faAmd, "CR8L", "CR8 in 32-bit mode"},
    {0x80000001, 0, rECX, 5, fsExtended, faCommon, "ABM", "Advanced bit manipulation (LZCNT)"},
    {0x80000001, 0, rECX, 6, fsExtended, faAmd, "SSE4A", "Streaming SIMD extensions 4a"},
    {0x80000001, 0, rECX, 7, fsExtended, faAmd, "MSSEM", "Misaligned SSE mode"},
    {0x80000001, 0, rECX, 8, fsExtended, faCommon, "3DNOWPREFETCH", "PREFETCH and PREFETCHW instructions"},
    {0x80000001, 0, rECX, 9, fsExtended, faAmd, "OSVW", "Operating system visible workaround"},
    {0x80000001, 0, rECX, 10, fsExtended, faAmd, "IBS", "Instruction based sampling"},
    {0x80000001, 0, rECX, 11, fsExtended, faAmd, "XOP", "Extended operation instructions"},
    {0x80000001, 0, rECX, 12, fsExtended, faAmd, "SKINIT", "SKINIT and STGI instructions"},
    {0x80000001, 0, rECX, 13, fsExtended, faAmd, "WDT", "Watchdog timer"},
    {0x80000001, 0, rECX, 15, fsExtended, faAmd, "LWP", "Light-weight profiling"},
    {0x80000001, 0, rECX, 16, fsExtended, faAmd, "FMA4", "Fused multiply-add (4 operands)"},
    {0x80000001, 0, rECX, 17, fsExtended, faAmd, "TCE", "Translation cache extension"},
    {0x80000001, 0, rECX, 19, fsExtended, faAmd, "NODEIDMSR", "Node ID MSR"},
    {0x80000001, 0, rECX, 21, fsExtended, faAmd, "TBM", "Trailing bit manipulation"},
    {0x80000001, 0, rECX, 22, fsExtended, faAmd, "TOPOEXT", "Topology extensions"},
    {0x80000001, 0, rECX, 23, fsExtended, faAmd, "PERFCTRCORE", "Core performance counter extensions"},
    {0x80000001, 0, rECX, 24, fsExtended, faAmd, "PERFCTRNB", "Northbridge performance counter extensions"},
    {0x80000001, 0, rECX, 26, fsExtended, faAmd, "DBX", "Data breakpoint extensions"},
    {0x80000001, 0, rECX, 27, fsExtended, faAmd, "PERFTSC", "Performance time-stamp counter"},
    {0x80000001, 0, rECX, 28, fsExtended, faAmd, "PCXL2I", "L2 performance counter extensions"},
    {0x80000001, 0, rECX, 29, fsExtended, faAmd, "MWAITX", "MONITORX/MWAITX instructions"},
    {0x80000001, 0, rEDX, 0, fsExtended, faAmd, "FPU", "Floating point unit"},
    {0x80000001, 0, rEDX, 1, fsExtended, faAmd, "VME", "Virtual mode extension"},
    {0x80000001, 0, rEDX, 2, fsExtended, faAmd, "DE", "Debugging extension"},
    {0x80000001, 0, rEDX, 3, fsExtended, faAmd, "PSE", "Page size extension"},
    {0x80000001, 0, rEDX, 4, fsExtended, faAmd, "TSC", "Time stamp counter"},
    {0x80000001, 0, rEDX, 5, fsExtended, faAmd, "MSR", "Model specific registers"},
    {0x80000001, 0, rEDX, 6, fsExtended, faAmd, "PAE", "Physical address extension"},
    {0x80000001, 0, rEDX, 7, fsExtended, faAmd, "MCE", "Machine check exception"},
    {0x80000001, 0, rEDX, 8, fsExtended, faAmd, "CX8", "CMPXCHG8B instruction"},
    {0x80000001, 0, rEDX, 9, fsExtended, faAmd, "APIC", "On-chip APIC hardware"},
    {0x80000001, 0, rEDX, 11, fsExtended, faCommon, "SYSCALL", "SYSCALL/SYSRET instructions"},
    {0x80000001, 0, rEDX, 12, fsExtended, faAmd, "MTRR", "Memory type range registers"},
    {0x80000001, 0, rEDX, 13, fsExtended, faAmd, "PGE", "Page global enable"},
    {0x80000001, 0, rEDX, 14, fsExtended, faAmd, "MCA", "Machine check architecture"},
    {0x80000001, 0, rEDX, 15, fsExtended, faAmd, "CMOV", "Conditional move instructions"},
    {0x80000001, 0, rEDX, 16, fsExtended, faAmd, "PAT", "Page attribute table"},
    {0x80000001, 0, rEDX, 17, fsExtended, faAmd, "PSE36", "36-bit page size extension"},
    {0x80000001, 0, rEDX, 19, fsExtended, faAmd, "MP", "Multiprocessing capable"},
    {0x80000001, 0, rEDX, 20, fsExtended, faAmd, "XD", "No-execute page protection"},
    {0x80000001, 0, rEDX, 20, fsExtended, faIntel, "NX", "Execute disable bit"},
    {0x80000001, 0, rEDX, 22, fsExtended, faAmd, "MMX+", "AMD extensions to MMX"},
    {0x80000001, 0, rEDX, 23, fsExtended, faAmd, "MMX", "MMX technology"},
    {0x80000001, 0, rEDX, 24, fsExtended, faAmd, "FXSR", "FXSAVE/FXRSTOR instructions"},
    {0x80000001, 0, rEDX, 25, fsExtended, faAmd, "FXSROPT", "FXSAVE/FXRSTOR optimizations"},
    {0x80000001, 0, rEDX, 26, fsExtended, faCommon, "1GBLPS", "1 GB large pages"},
    {0x80000001, 0, rEDX, 27, fsExtended, faCommon, "RDTSCP", "RDTSCP instruction"},
    {0x80000001, 0, rEDX, 29, fsExtended, faCommon, "x64", "x86 with 64-Bit Support (AMD64/EM64T)"},
    {0x80000001, 0, rEDX, 30, fsExtended, faAmd, "3DNOW+", "AMD extensions to 3DNow!"},
    {0x80000001, 0, rEDX, 31, fsExtended, faAmd, "3DNOW", "3DNow! instructions"},
    {0x80000008, 0, rEBX, 0, fsExtended, faAmd, "CLZERO", "CLZERO instruction"},
    {0x80000008, 0, rEBX, 1, fsExtended, faAmd, "INSTRETCNTMSR", "Instructions retired count MSR"},
    {0x80000008, 0, rEBX, 2, fsExtended, faAmd, "RSTRFPERRPTRS", "Always save and restore FP error pointers"},
    {0x80000008, 0, rEBX, 4, fsExtended, faAmd, "RDPRU", "RDPRU instruction"},
    {0x80000008, 0, rEBX, 8, fsExtended, faAmd, "MCOMMIT", "MCOMMIT instruction"},
    {0x80000008, 0, rEBX, 9, fsExtended, faAmd, "WBNOINVD", "WBNOINVD instruction"},
    {0x8000000A, 0, rEDX, 0, fsSecureVirtualMachine, faAmd, "NP", "Nested paging"},
    {0x8000000A, 0, rEDX, 1, fsSecureVirtualMachine, faAmd, "LBRVS", "LBR virtualization"},
    {0x8000000A, 0, rEDX, 2, fsSecureVirtualMachine, faAmd, "SVML", "SVM lock"},
    {0x8000000A, 0, rEDX, 3, fsSecureVirtualMachine, faAmd, "NRIPS", "Next RIP save"},
    {0x8000000A, 0, rEDX, 4, fsSecureVirtualMachine, faAmd, "TRMSR", "MSR based TSC rate control"},
    {0x8000000A, 0, rEDX, 5, fsSecureVirtualMachine, faAmd, "VMCBCB", "VMCB clean bits"},
    {0x8000000A, 0, rEDX, 6, fsSecureVirtualMachine, faAmd, "FBASID", "Flush by ASID"},
    {0x8000000A, 0, rEDX, 7, fsSecureVirtualMachine, faAmd, "DAS", "Decode assists"},
    {0x8000000A, 0, rEDX, 10, fsSecureVirtualMachine, faAmd, "PIF", "Pause intercept filter"},
    {0x8000000A, 0, rEDX, 13, fsSecureVirtualMachine, faAmd, "AVIC", "Advanced virtual interrupt controller"},
    {0x8000000A, 0, rEDX, 15, fsSecureVirtualMachine, faAmd, "VLAS", "Virtualized VMLOAD and VMSAVE"},
    {0x8000000A, 0, rEDX, 16, fsSecureVirtualMachine, faAmd, "VGIF", "Virtualized global interrupt flag"},
    {0x8000000A, 0, rEDX, 17, fsSecureVirtualMachine, faAmd, "GMET", "Guest mode execution trap"},
    {0x8000000A, 0, rEDX, 20, fsSecureVirtualMachine, faAmd, "SPECCTRL", "Speculation control MSR virtualization"},
    {0x8000000A, 0, rEDX, 24, fsSecureVirtualMachine, faAmd, "TLBICTL", "INVLPGB and TLBSYNC instructions"},
};
// The array is sized by kFeatureCount, so this assertion pins that constant at 279. Adding a row
// means raising the constant and this number together, because surplus initialisers do not
// compile. When rows are removed, lower both, since array elements without an initialiser become
// empty rows that the scan in GetAvailableFeatures would still visit.
static_assert(sizeof kFeatureTable / sizeof kFeatureTable[0] == 279, "the feature table has 279 rows");

// Looks up an entry by position within this one set, not by row of kFeatureTable. Positions follow
// table order after the set and vendor filters, so the same index can mean a different feature on
// another vendor's processor. The result is returned by value, so changing it leaves the set
// untouched.
TCPUFeature TCPUFeatureSet::Features(int index) const
{
    // Reduces the index to 0..255 as an unsigned byte would. C++ gives a negative remainder for a
    // negative operand, hence the added 256 and second remainder: -1 becomes 255, 256 becomes 0
    // and 300 becomes 44. No feature set in the table has as many as 256 rows, so the wrap hides
    // no entry.
    const int i = ((index % 256) + 256) % 256;
    // After the wrap the index cannot be negative, so the upper bound is the one check needed. An
    // index past the end yields a value-initialised feature instead of an error, and an empty set
    // answers that way for every index.
    if (i >= Count())
        return {};
    // The cast is for the container's unsigned index type; it cannot turn a negative number into a
    // huge one because of the reduction above.
    return FFeatures[static_cast<std::size_t>(i)];
}

// Scans the set from the front and returns a copy of the first entry whose name matches. The
// answer depends on which set is asked: "MMX", for example, has a row in the standard set and
// another, limited to one vendor, in the extended set.
TCPUFeature TCPUFeatureSet::FeaturesByName(const std::string& name) const
{
    // Entries whose bit is clear are in the list too, so finding a name is not the same as the
    // processor having the feature; the caller has to look at Value for that.
    for (const auto& f : FFeatures)
        if (SameText(f.Definition.Name, name))
            return f;
    // An unknown name gives a value-initialised feature. The same happens for a feature that
    // exists in the table but was filtered out by vendor, such as "SVM" on an Intel processor.
    return {};
}

// Hands each of the four lists to its own set. All parameters have the same type, so exchanging
// two arguments at a call compiles without complaint and puts features in the wrong set, where the
// lookups in Instructions would miss them.
void TCPUFeatures::SetContent(const TAvailableFeatures& standard, const TAvailableFeatures& extended,
                              const TAvailableFeatures& powerManagement, const TAvailableFeatures& secureVirtualMachine)
{
    // Takes the fsStandard rows, which come from leaf 1. Instructions looks here for MMX, the SSE
    // family up to SSE4.2, AES, AVX, FMA3 and VMX.
    FStandard.SetContent(standard);
    // Takes the fsExtended rows, which mix leaf 7 with leaves 0x80000001 and 0x80000008. AVX2 and
    // SHA are therefore found here and not in the standard set, although they are not vendor
    // extensions.
    FExtended.SetContent(extended);
    // Takes the fsPowerManagement rows, gathered from leaf 6 and leaf 0x80000007.
    FPowerManagement.SetContent(powerManagement);
    // Takes the fsSecureVirtualMachine rows from leaf 0x8000000A. They all carry faAmd, so the
    // list handed over is empty for other vendors.
    FSecureVirtualMachine.SetContent(secureVirtualMachine);
}

// Builds one comma-separated line in the fixed order of the tests below, which is not table order.
// Each test appends its name followed by a comma and a space, so no test needs to know whether
// another came before it; the surplus separator is cut off once at the end. It reads the sets
// filled by SetContent and does not query the processor.
std::string TCPUFeatures::Instructions() const
{
    // Stays empty when none of the tests succeeds, a case the clean-up at the end has to allow
    // for.
    std::string s;
    // MMX+ stands in for plain MMX, so at most one of the two is printed. MMX+ comes from a vendor
    // row in the extended set, while plain MMX is read from the standard set, whose row applies to
    // all vendors.
    if (FExtended.Has("MMX+"))
        s += "MMX+, ";
    else if (FStandard.Has("MMX"))
        s += "MMX, ";
    // The strings serve both as lookup keys and as printed text, so they must stay equal to the
    // names in kFeatureTable. Unlike the MMX pair, a newer level does not replace an older one: a
    // processor with the first three adds "SSE, SSE2, SSE3, ". The list order is the print order.
    for (const char* name : {"SSE", "SSE2", "SSE3", "SSSE3", "SSE4.1", "SSE4.2"})
        if (FStandard.Has(name))
            s += std::string(name) + ", ";
    // Kept out of the loop because its row is in the extended set, where it is limited to faAmd;
    // the loop asks only the standard set.
    if (FExtended.Has("SSE4A"))
        s += "SSE4A, ";
    // The lookup key and the printed text differ here: the table calls the feature "x64", the
    // summary "x86-64". Renaming the table row would make this entry vanish without a compile
    // error.
    if (FExtended.Has("x64"))
        s += "x86-64, ";
    // Same rule as for MMX: the extended variant is printed in place of the basic one. Both rows
    // are faAmd, so neither appears for other vendors.
    if (FExtended.Has("3DNOW+"))
        s += "3DNOW+, ";
    else if (FExtended.Has("3DNOW"))
        s += "3DNOW, ";
    // The two virtualisation features sit in different sets, SVM in leaf 0x80000001 and VMX in
    // leaf 1, and are printed under their product names instead of their table names. SVM is
    // tested first, and at most one of them is listed.
    if (FExtended.Has("SVM"))
        s += "AMD-V, ";
    else if (FStandard.Has("VMX"))
        s += "VT-x, ";
    // Bit 25 of ECX in leaf 1, hence the standard set.
    if (FStandard.Has("AES"))
        s += "AES, ";
    // AVX is a leaf 1 feature, unlike its successors below, so the three AVX tests do not all ask
    // the same set. They are independent, and a processor with all three lists all three.
    if (FStandard.Has("AVX"))
        s += "AVX, ";
    // AVX2 is bit 5 of EBX in leaf 7 and is filed as fsExtended; asking the standard set for it
    // would find no row.
    if (FExtended.Has("AVX2"))
        s += "AVX2, ";
    // The foundation bit alone represents AVX-512 in the summary. The table's other AVX-512 rows,
    // such as AVX512DQ or AVX512BW, can be looked up in the set but add nothing to this line.
    if (FExtended.Has("AVX512F"))
        s += "AVX512F, ";
    // FMA3 and FMA4 are separate instruction forms, not levels of one feature, so this is not an
    // either-or choice and both can be printed. FMA3 has a common row in leaf 1.
    if (FStandard.Has("FMA3"))
        s += "FMA3, ";
    // The FMA4 row belongs to leaf 0x80000001 and to faAmd, hence the other set.
    if (FExtended.Has("FMA4"))
        s += "FMA4, ";
    // TSX has no row of its own; it is derived from its two parts. Both RTM and HLE must be
    // reported, so a processor with only one of them prints nothing here. Both rows are faIntel.
    if (FExtended.Has("RTM") && FExtended.Has("HLE"))
        s += "TSX, ";
    // The last entry of the line. A new test can be added before or after it, as long as it ends
    // its text with the same comma and space.
    if (FExtended.Has("SHA"))
        s += "SHA, ";
    // Removes the final space so that the comma becomes the last character. For example "MMX, SSE,
    // " becomes "MMX, SSE," here and "MMX, SSE" after the next step. The order matters: taking off
    // one character first would remove the space and leave the comma.
    s = Trim(s);
    // With no feature found there is no comma to remove, and pop_back on an empty string is
    // undefined behaviour.
    if (!s.empty())
        s.pop_back();
    return s;
}

// Picks the table rows of one feature set that apply to this vendor and attaches the state of each
// row's bit. It works on the register values stored by GatherFeatures and on FVendor, so both must
// be up to date before the call. Rows with a clear bit are listed with Value false; rows of other
// vendors are not listed at all.
void TTorvik_CPU::GetAvailableFeatures(TFeatureSet set, TAvailableFeatures& out) const
{
    // Entries left from an earlier use of the list would otherwise stay in front of the new ones.
    out.clear();
    // Only a starting value. The separate flag below tells whether a vendor was recognised, so the
    // filter does not have to read a meaning into faCommon.
    TFeatureAvailability vendor = faCommon;
    bool vendorKnown = true;
    // Translates the processor vendor into the table's own availability values. A vendor added to
    // the table needs a case here, or its rows are skipped on its own processors. No row carries
    // faCyrix at present, so a Cyrix processor gets the common rows alone.
    switch (FVendor) {
    case cvIntel: vendor = faIntel; break;
    case cvAmd: vendor = faAmd; break;
    case cvCyrix: vendor = faCyrix; break;
    // Other vendors still get the faCommon rows, just none of the vendor-specific ones.
    default: vendorKnown = false; break;
    }
    // Walks the whole table for each set and keeps its order, which becomes the index order used
    // by TCPUFeatureSet::Features. A row belongs to one set, so it ends up in at most one of the
    // four lists.
    for (const auto& def : kFeatureTable) {
        if (def.FeatSet != set)
            continue;
        // Common rows pass for everyone, the others only for a recognised vendor that matches.
        // This also settles bits described twice: bit 20 of EDX in leaf 0x80000001 has an faAmd
        // row and an faIntel row, so an Intel processor lists "NX", an AMD one "XD", and any other
        // neither.
        if (def.Availability != faCommon && !(vendorKnown && def.Availability == vendor))
            continue;
        // Points at a member of this object, so the 16 bytes of register data are not copied for
        // each row. It stays null if the row names a leaf the switch does not know.
        const TCPUIDResult* r = nullptr;
        // Maps the row's leaf number to the member holding that leaf. The cases cover the leaves
        // now used in the table. A row with a new leaf needs a case here and a matching read in
        // GatherFeatures.
        switch (def.Func) {
        case 0x1: r = &FfsStd; break;
        case 0x6: r = &FfsStdPM; break;
        // Leaf 7 is the one leaf stored in two parts. Level selects the sub-leaf: AVX2 has Level 0
        // and is read from FfsStdExt, AVXVNNI has Level 1 and is read from FfsExtL1. Any Level
        // other than 1 falls back to sub-leaf 0, so a further sub-leaf needs its own member and
        // test.
        case 0x7: r = def.Level == 1 ? &FfsExtL1 : &FfsStdExt; break;
        case 0x80000001: r = &FfsExt; break;
        case 0x80000007: r = &FfsExtPM; break;
        case 0x80000008: r = &FfsAMDExt; break;
        case 0x8000000A: r = &FfsAMDSVM; break;
        default: break;
        }
        TCPUFeature f;
        // The whole row is stored with the feature, so users of the list have its name,
        // description and bit position without going back to the table.
        f.Definition = def;
        // With no register data for the leaf, the feature is still listed but its Value keeps its
        // initial state.
        if (r) {
            // ExX is used directly as the index, so this order must agree with the numeric values
            // of rEAX, rEBX, rECX and rEDX. Changing one without the other would test the right
            // bit in the wrong register.
            const uint64_t regs[4] = {r->EAX, r->EBX, r->ECX, r->EDX};
            // Shifts the wanted bit down to position 0 and masks off the rest. For AVX2, bit 5 of
            // EBX, a register value of 0x20 gives 0x20 >> 5 = 1, so true; 0x40 gives 2, whose
            // lowest bit is 0, so false.
            f.Value = ((regs[def.ExX] >> def.Index) & 1) != 0;
        }
        out.push_back(f);
    }
}

// Refreshes all feature data in two stages: first the registers of every needed leaf are read into
// members, then the four lists are built from them and handed to FCPUFeatures. The stages cannot
// be swapped, because GetAvailableFeatures reads those members. FVendor must be known beforehand,
// since it decides which rows are kept.
void TTorvik_CPU::GatherFeatures()
{
    // Starts from zeroed registers, which read as "no feature present". The members named here are
    // the same eight that are filled below, so a new leaf member belongs in both places.
    FfsStd = FfsStdExt = FfsExt = FfsExtL1 = FfsStdPM = FfsExtPM = FfsAMDExt = FfsAMDSVM = {};
    // Executed without checking the maximum leaf: the vendor filter keeps
    // rows of other vendors away.
    FfsStd = ExecuteCPUID(FIndex, 1);
    // Leaf 7 takes a sub-leaf number, which CPUID expects in ECX, so it is passed explicitly here
    // and in the second read below. This is the part for rows with Level 0.
    FfsStdExt = ExecuteCPUID(FIndex, 7, 0);
    FfsStdPM = ExecuteCPUID(FIndex, 6);
    FfsExt = ExecuteCPUID(FIndex, 0x80000001);
    // Sub-leaf 1 of leaf 7, for rows with Level 1. It is kept apart from sub-leaf 0 because the
    // same register and bit mean different things in the two.
    FfsExtL1 = ExecuteCPUID(FIndex, 7, 1);
    FfsExtPM = ExecuteCPUID(FIndex, 0x80000007);
    FfsAMDExt = ExecuteCPUID(FIndex, 0x80000008);
    FfsAMDSVM = ExecuteCPUID(FIndex, 0x8000000A);
    // Separate lists, so that all four are complete before FCPUFeatures is changed.
    TAvailableFeatures standard, extended, power, svm;
    GetAvailableFeatures(fsStandard, standard);
    GetAvailableFeatures(fsExtended, extended);
    GetAvailableFeatures(fsPowerManagement, power);
    GetAvailableFeatures(fsSecureVirtualMachine, svm);
    // The argument order is standard, extended, power management, secure virtual machine, as in
    // the declaration. From here on Instructions and the lookups by index or name work with the
    // new data.
    FCPUFeatures.SetContent(standard, extended, power, svm);
}
