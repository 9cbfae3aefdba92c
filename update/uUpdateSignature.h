#pragma once
// Detached Ed25519 signatures of release files. The public key is built into
// the program; nothing the server sends can replace it.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

enum TSignatureCheck {
    scValid,
    scBadSignature,       // well formed, but not made by the key over these bytes
    scMalformedSignature, // not 64 bytes
    scNoKey,              // the build carries no (usable) public key
};

constexpr std::size_t kEd25519KeyBytes = 32;
constexpr std::size_t kEd25519SignatureBytes = 64;

// The 32-byte public key from its 64 hex digits (blanks around them allowed);
// nullopt for anything else.
std::optional<std::vector<uint8_t>> ParsePublicKeyHex(std::string_view hex);

TSignatureCheck VerifyDetachedSignature(std::span<const uint8_t> message, std::span<const uint8_t> signature,
                                        std::string_view publicKeyHex);
