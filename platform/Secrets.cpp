#include "platform/Secrets.h"

#include <algorithm>
#include <cctype>

namespace platform {

bool looksSecret(const std::string& name)
{
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (const char* word : {"TOKEN", "SECRET", "PASSWORD", "PASSWD", "KEY", "CREDENTIAL", "AUTH"})
        if (upper.find(word) != std::string::npos)
            return true;
    return false;
}

std::string maskedValue(const std::string& name, const std::string& value)
{
    // An empty value tells nothing; anything else loses even its length.
    return looksSecret(name) && !value.empty() ? kMaskedValue : value;
}

std::string maskEnvironmentText(const std::string& text)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        const bool last = end == std::string::npos;
        if (last)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        const auto eq = line.find('=');
        if (eq != std::string::npos) {
            std::string name = line.substr(0, eq);
            const auto start = name.find_first_not_of(" \t");
            if (start != std::string::npos && name[start] != '#' && looksSecret(name)) {
                std::string value = line.substr(eq + 1);
                const bool cr = !value.empty() && value.back() == '\r';
                line = line.substr(0, eq + 1) + (value.empty() || value == "\r" ? value : std::string(kMaskedValue) + (cr ? "\r" : ""));
            }
        }
        out += line;
        if (!last)
            out += '\n';
        pos = end + 1;
    }
    return out;
}

std::string maskUrlPassword(const std::string& url)
{
    const auto scheme = url.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const auto hostEnd = url.find_first_of("/?#", start);
    const auto at = url.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd);
    if (at == std::string::npos || at < start)
        return url;
    const auto colon = url.find(':', start);
    if (colon == std::string::npos || colon > at || colon + 1 == at)
        return url;
    return url.substr(0, colon + 1) + kMaskedValue + url.substr(at);
}

}  // namespace platform
