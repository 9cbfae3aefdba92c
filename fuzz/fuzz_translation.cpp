// The transl.dt loader and the lookup over whatever it built.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "i18n/Translation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TTranslationTable table;
    try {
        table.Load(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
        // Any other exception escapes and ends the run as a crash.
        return 0;
    }
    // Load gives each column the same number of rows, and Translate relies on that when it uses a
    // row found in column 0.
    for (int c = 0; c < table.ColumnCount(); ++c)
        if (table.columns[static_cast<std::size_t>(c)].size() != static_cast<std::size_t>(table.RowCount()))
            __builtin_trap();
    return 0;
}
