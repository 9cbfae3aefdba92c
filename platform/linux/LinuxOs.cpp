#include "platform/linux/LinuxOs.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/RawText.h"

namespace platform::linuxhost {

namespace {
constexpr std::size_t kMaxHostAddresses = 256;

std::string joinComma(const std::vector<std::string>& items)
{
    std::string out;
    for (const auto& s : items)
        out += (out.empty() ? "" : ",") + s;
    return out;
}

std::vector<std::string> splitComma(const std::string& text)
{
    std::vector<std::string> items;
    std::string cur;
    for (char c : text) {
        if (c == ',') {
            if (!cur.empty())
                items.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        items.push_back(cur);
    return items;
}
}  // namespace

std::optional<std::string> LinuxOs::osReleaseText()
{
    if (auto text = ctx_.files.read("/etc/os-release", 65536))
        return text;
    return ctx_.files.read("/usr/lib/os-release", 65536);
}

std::string LinuxOs::kernelRelease()
{
    const auto text = ctx_.files.read("/proc/sys/kernel/osrelease", 4096);
    return text ? trimRight(firstLine(*text)) : std::string();
}

std::string LinuxOs::machineArchitecture()
{
    if (ctx_.replay)
        return session_.get("architecture").value_or("");
    struct utsname u {};
    if (::uname(&u) != 0)
        return {};
    session_.put("architecture", u.machine);
    return u.machine;
}

std::string LinuxOs::hostName()
{
    const auto text = ctx_.files.read("/proc/sys/kernel/hostname", 4096);
    return text ? trimRight(firstLine(*text)) : std::string();
}

std::vector<std::string> LinuxOs::hostAddressesV4()
{
    if (ctx_.replay)
        return splitComma(session_.get("host_addresses").value_or(""));
    std::vector<std::string> result;
    const std::string name = hostName();
    if (name.empty())
        return result;
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) == 0) {
        for (addrinfo* a = list; a && result.size() < kMaxHostAddresses; a = a->ai_next) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
                result.push_back(text);
        }
        ::freeaddrinfo(list);
    }
    session_.put("host_addresses", joinComma(result));
    return result;
}

SessionFacts LinuxOs::sessionFacts()
{
    SessionFacts facts;
    if (ctx_.replay) {
        facts.processUser = session_.get("process_user").value_or("");
        facts.userId = session_.get("uid").value_or("");
        facts.remote = session_.get("remote_shell").value_or("0") == "1";
        facts.administrator = session_.get("administrator").value_or("0") == "1";
    } else {
        const uid_t uid = ::geteuid();
        facts.userId = std::to_string(uid);
        facts.administrator = uid == 0;
        std::vector<char> buf(16384);
        passwd pw {};
        passwd* found = nullptr;
        if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found)
            facts.processUser = found->pw_name;
        facts.remote = std::getenv("SSH_CONNECTION") || std::getenv("SSH_CLIENT");
        session_.put("process_user", facts.processUser);
        session_.put("uid", facts.userId);
        session_.put("remote_shell", facts.remote ? "1" : "0");
        session_.put("administrator", facts.administrator ? "1" : "0");
    }
    // The login session systemd-logind keeps for this process, when there is one.
    if (const auto id = ctx_.files.read("/proc/self/sessionid", 64)) {
        const std::string sid = trimRight(firstLine(*id));
        // 4294967295 is the kernel's "no audit session".
        if (!sid.empty() && sid != "4294967295" && sid.find('/') == std::string::npos) {
            if (const auto rec = ctx_.files.read("/run/systemd/sessions/" + sid, 65536)) {
                const auto kv = parseKeyValues(*rec);
                if (const auto it = kv.find("NAME"); it != kv.end())
                    facts.sessionUser = it->second;
                if (const auto it = kv.find("REMOTE"); it != kv.end() && it->second == "1")
                    facts.remote = true;
            }
        }
    }
    return facts;
}

}  // namespace platform::linuxhost
