#pragma once
// A recorded machine with its personal data replaced, for attaching to bug
// reports (built in linux/, which knows the machine's layout): every value
// of the redacted kinds, in every file of the folder, becomes the token a
// redacted report of the machine shows for it (the same key), so that the
// recording still replays and its report shows the same tokens as the live
// machine's redacted report.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Secrets.h"

namespace platform {

// Written into a redacted recording: marks it ("redacted=1") and maps what
// the files hold instead of a value to the token a report shows for it,
// "map.<kind tag>.<recorded>=<token>" ("*" for any kind). The files hold
// the token itself where a reader takes any text; a stand-in of the same
// form where a reader parses the value (a locally administered MAC
// address, an address of 10.0.0.0/8 or fd00::/8); a stand-in of the same
// length in binary files (offsets stay); and for environment values the
// value with its names replaced, since other rows show its paths.
inline constexpr const char* kRedactionFile = "redaction.txt";

// One value a report hid: its kind, the value and the token shown.
struct THiddenValue {
    TPersonalKind kind;
    std::string value, token;
};

struct TRecordedStandIn {
    int kind;  // a TPersonalKind, or -1 for any
    std::string recorded, token;
};

struct TRedactionResult {
    bool ok = false;
    std::string error;
    std::size_t filesChanged = 0;
    std::size_t values = 0;  // distinct values replaced
};

// The identity values a recording's own files hold (host and user names,
// machine id, firmware serials and UUIDs, hardware addresses, device
// serials and UUIDs, monitor serials, the recorders' identity keys), each
// with its kind.
std::vector<std::pair<TPersonalKind, std::string>> RecordingIdentity(const std::string& root);

// Rewrites the recording at `root` in place. `shown` are the pieces the
// pages replaced while the recording was made (TRedactor::pieces); the
// recording's own identity values join them.
TRedactionResult RedactRecording(const std::string& root, const TRedactor& redactor,
                                 const std::vector<THiddenValue>& shown);

// The stand-ins of a redacted recording's raw/redaction.txt.
std::vector<TRecordedStandIn> RecordedStandIns(const std::string& redactionText);

}  // namespace platform
