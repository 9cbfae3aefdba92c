// The version document and change list the update server sends, and the
// message built from them; a signature of any shape against the key.
// seeds: tests/fixtures/update
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/uUpdateSignature.h"
#include "update/uVersionDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto changes = ParseChangeList(text);
    for (const auto& line : changes)
        if (line.empty() || line.find_first_of("\r\n") != std::string::npos)
            __builtin_trap();
    if (const auto published = ParseVersionDocument(text)) {
        if (published->Latest < 0 || published->Minimum < 0)
            __builtin_trap();
        const TUpdateOffer offer = DecideUpdate(*published, 23);
        if ((offer == uoNone) != BuildUpdateMessage(offer, *published, changes).empty())
            __builtin_trap();
    }
    // The first bytes as a signature of the rest.
    const std::size_t cut = size < 64 ? size : 64;
    if (VerifyDetachedSignature({data + cut, size - cut}, {data, cut},
                                "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a") == scValid)
        __builtin_trap();
    return 0;
}
