#pragma once
// Recordings are attached to bug reports: environment values whose names
// look like they hold a secret are stored masked.

#include <string>

namespace platform {

inline constexpr const char* kMaskedValue = "********";

// True for names containing TOKEN, SECRET, PASSWORD, PASSWD, KEY, CREDENTIAL
// or AUTH, in any case.
bool looksSecret(const std::string& name);
// An environment value as a recording keeps it.
std::string maskedValue(const std::string& name, const std::string& value);
// An environment file ("NAME=value" lines) with the secret-looking values
// masked; every other line stays as it was.
std::string maskEnvironmentText(const std::string& text);
// A URL ("http://user:pw@proxy:3128") with the password of its user part
// masked; anything without one stays as it is.
std::string maskUrlPassword(const std::string& url);

}  // namespace platform
