#include "app/CommandLine.h"

#include <set>

namespace {

const std::set<std::string> kQtOptionsWithValue = {"-platform", "-platformpluginpath", "-platformtheme",
                                                   "-style", "-stylesheet", "-display", "-geometry",
                                                   "-qwindowgeometry", "-qwindowtitle", "-qwindowicon",
                                                   "-plugin", "-session", "-name", "-title"};
const std::set<std::string> kQtFlags = {"-reverse", "-nograb", "-dograb", "-sync", "-widgetcount"};

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    TCommandLine cl;
    auto fail = [&cl](const std::string& message) {
        if (cl.error.empty())
            cl.error = message;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool hasInlineValue = false;
        if (arg.rfind("--", 0) == 0) {
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasInlineValue = true;
            }
        }
        auto takeValue = [&](std::string& into) {
            if (!hasInlineValue) {
                if (i + 1 >= args.size()) {
                    fail(arg + " needs a value");
                    return;
                }
                value = args[++i];
            }
            if (value.empty()) {
                fail(arg + " needs a value");
                return;
            }
            if (!into.empty()) {
                fail(arg + " is given twice");
                return;
            }
            into = value;
        };
        auto noValue = [&](bool& flag) {
            if (hasInlineValue)
                fail(arg + " takes no value");
            flag = true;
        };
        if (arg == "--help" || arg == "-h")
            noValue(cl.help);
        else if (arg == "--version")
            noValue(cl.version);
        else if (arg == "--no-update-check")
            noValue(cl.noUpdateCheck);
        else if (arg == "--export-xml")
            takeValue(cl.exportXml);
        else if (arg == "--export-txt")
            takeValue(cl.exportTxt);
        else if (arg == "--snapshot")
            takeValue(cl.snapshot);
        else if (arg == "--record")
            takeValue(cl.record);
        else if (arg == "--language")
            takeValue(cl.language);
        else if (arg == "--update-url")
            takeValue(cl.updateUrl);
        else if (kQtOptionsWithValue.count(arg)) {
            if (i + 1 >= args.size())
                fail(arg + " needs a value");
            ++i;
        } else if (kQtFlags.count(arg))
            continue;
        else if (!arg.empty() && arg[0] == '-')
            fail("unknown option " + arg);
        else
            fail("unexpected argument " + arg);
    }
    if (!cl.record.empty() && !cl.snapshot.empty())
        fail("--record and --snapshot cannot be combined");
    if (!cl.exportXml.empty() && cl.exportXml == cl.exportTxt)
        fail("--export-xml and --export-txt name the same file");
    return cl;
}

std::string UsageText()
{
    return "Usage: vintrel [OPTION]...\n"
           "Shows the hardware and system information of this computer.\n"
           "\n"
           "  --export-xml FILE     build all pages without a window and write the XML report\n"
           "  --export-txt FILE     the same as text\n"
           "  --snapshot DIR        show a recorded machine instead of this one\n"
           "  --record DIR          record this machine's raw inputs into DIR\n"
           "  --language CODE       use this language for this run (not stored)\n"
           "  --no-update-check     skip the start-up version check\n"
           "  --update-url BASE     ask the site BASE (a mirror) for a newer version, this run only\n"
           "  --version             print the version and exit\n"
           "  -h, --help            print this help and exit\n"
           "\n"
           "Standard Qt options such as -platform NAME are passed on to Qt.\n"
           "See vintrel(1) for recorded machines, files and exit status.\n";
}
