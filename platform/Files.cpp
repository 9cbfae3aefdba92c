/*
 * Text helpers that cut a string at its first line break or strip its tail.
 */
#include "platform/Files.h"

namespace platform {

std::string firstLine(const std::string& text)
{
    const auto end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

std::string trimRight(std::string text)
{
    while (!text.empty()) {
        const char c = text.back();
        // NUL counts as blank too, so "abc\n\0" becomes "abc".
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\0')
            break;
        text.pop_back();
    }
    return text;
}

}  // namespace platform
