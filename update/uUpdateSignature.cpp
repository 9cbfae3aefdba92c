/*
 * Checks a detached Ed25519 signature with OpenSSL against a public key given as hex text.
 * VerifyDetachedSignature gets the key bytes from ParsePublicKeyHex, then tests the signature's
 * length, and only then creates OpenSSL objects, which their unique_ptrs free on every return
 * path. An unusable key text is therefore reported before the signature is looked at.
 */
#include "update/uUpdateSignature.h"

#include <memory>
#include <openssl/evp.h>

// Header only: the version check links no platform code.
#include "platform/TextNumbers.h"

std::optional<std::vector<uint8_t>> ParsePublicKeyHex(std::string_view hex)
{
    while (!hex.empty() && (hex.front() == ' ' || hex.front() == '\t' || hex.front() == '\n'))
        hex.remove_prefix(1);
    while (!hex.empty() && (hex.back() == ' ' || hex.back() == '\t' || hex.back() == '\n'))
        hex.remove_suffix(1);
    // The exact length keeps hex[2 * i + 1] in range below; an empty key also ends here.
    if (hex.size() != 2 * kEd25519KeyBytes)
        return std::nullopt;
    std::vector<uint8_t> key(kEd25519KeyBytes);
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int hi = platform::hexDigit(hex[2 * i]);
        const int lo = platform::hexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // The first digit is the high half: "27" gives 2 << 4 | 7 = 39.
        key[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return key;
}

TSignatureCheck VerifyDetachedSignature(std::span<const uint8_t> message, std::span<const uint8_t> signature,
                                        std::string_view publicKeyHex)
{
    const auto key = ParsePublicKeyHex(publicKeyHex);
    if (!key)
        return scNoKey;
    if (signature.size() != kEd25519SignatureBytes)
        return scMalformedSignature;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size()), &EVP_PKEY_free);
    if (!pkey)
        return scNoKey;  // not a point on the curve
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 signs the message itself (no separate digest), in one pass.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return scBadSignature;
    const int ok = EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size());
    // OpenSSL can return a negative value on errors, which would count as true, so only 1 is
    // accepted.
    return ok == 1 ? scValid : scBadSignature;
}
