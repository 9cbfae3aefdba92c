/*
 * Reads the arguments in one left-to-right pass into a TCommandLine, then checks the combinations
 * that can be judged only once the whole line is known. A problem does not stop the pass: the
 * first message stays in cl.error and later ones are dropped, so a caller must look at error
 * before it uses any other field. Qt's own options are recognised here only to be stepped over.
 * The usage text is written by hand, so a new option needs both a branch in the parser and a line
 * there.
 */
#include "app/CommandLine.h"

#include <cmath>
#include <set>

namespace {

// The argument after one of these is skipped with it. Without the entry for -style, "-style
// fusion" would end as an unknown option.
const std::set<std::string> kQtOptionsWithValue = {"-platform", "-platformpluginpath", "-platformtheme",
                                                   "-style", "-stylesheet", "-display", "-geometry",
                                                   "-qwindowgeometry", "-qwindowtitle", "-qwindowicon",
                                                   "-plugin", "-session", "-name", "-title"};
const std::set<std::string> kQtFlags = {"-reverse", "-nograb", "-dograb", "-sync", "-widgetcount"};

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    TCommandLine cl;
    // Keeps the first message only, so that a follow-on complaint cannot hide the cause.
    auto fail = [&cl](const std::string& message) {
        if (cl.error.empty())
            cl.error = message;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool hasInlineValue = false;
        // Only two-dash options are split, and at the first '=': "--log-csv=a=b" gives the option
        // "--log-csv" and the value "a=b".
        if (arg.rfind("--", 0) == 0) {
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasInlineValue = true;
            }
        }
        // Takes the inline value or else the next argument, whatever that looks like. i is
        // captured by reference, so the loop continues behind the consumed value. On failure the
        // target is left as it was.
        auto takeValue = [&](std::string& into) {
            if (!hasInlineValue) {
                if (i + 1 >= args.size()) {
                    fail(arg + " needs a value");
                    return;
                }
                value = args[++i];
            }
            // Reached by "--record=" and by an empty next argument. An empty string means "not
            // given" in TCommandLine, so it cannot be stored as a value.
            if (value.empty()) {
                fail(arg + " needs a value");
                return;
            }
            // A filled target proves an earlier use, because empty values were refused just above.
            if (!into.empty()) {
                fail(arg + " is given twice");
                return;
            }
            into = value;
        };
        // Repeating a flag is no error; giving it an inline value is.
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
        else if (arg == "--export-json")
            takeValue(cl.exportJson);
        else if (arg == "--redact")
            noValue(cl.redact);
        else if (arg == "--report-language")
            takeValue(cl.reportLanguage);
        else if (arg == "--diff") {
            // Both operands must follow as separate arguments: with three arguments and i = 0, 0 +
            // 2 < 3 holds and the pair is taken. On failure i stays put, so the operands are
            // parsed as arguments of their own, but their complaints are dropped by fail.
            if (hasInlineValue || i + 2 >= args.size())
                fail("--diff needs two recordings or reports");
            else if (!cl.diff.empty())
                fail("--diff is given twice");
            else {
                cl.diff = {args[i + 1], args[i + 2]};
                i += 2;
            }
        } else if (arg == "--log-csv")
            takeValue(cl.logCsv);
        else if (arg == "--interval" || arg == "--duration") {
            std::string text;
            takeValue(text);
            // takeValue has already recorded why there is no text; parsing it would add nothing.
            if (text.empty())
                continue;
            std::size_t used = 0;
            double v = 0;
            try {
                v = std::stod(text, &used);
            } catch (...) {
                // text is not empty here, so 0 can never equal its size and the check below
                // refuses it.
                used = 0;
            }
            // At most a day: longer is a typing error, not a log.
            const bool interval = arg == "--interval";
            // Comparing used with the size refuses trailing characters: "5s" parses as 5 with used
            // = 1 against a size of 2. isfinite is needed because stod accepts "nan" and "inf". A
            // value of 0.05 is refused as an interval but accepted as a duration.
            if (used != text.size() || !std::isfinite(v) || v > 86400 || (interval ? v < 0.1 : v <= 0))
                fail(arg + ": " + text + (interval ? " is no number of seconds from 0.1 to 86400"
                                                    : " is no number of seconds above 0 up to 86400"));
            else
                (interval ? cl.intervalSeconds : cl.durationSeconds) = v;
        } else if (arg == "--snapshot")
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
    // These checks follow the loop because options may come in any order.
    if (!cl.record.empty() && !cl.snapshot.empty())
        fail("--record and --snapshot cannot be combined");
    // Compares the pairs 0-1, 0-2 and 1-2. Testing files[a] for emptiness is enough, since an
    // equal partner is then filled too. "-" may be named by several reports.
    const std::string* files[] = {&cl.exportXml, &cl.exportTxt, &cl.exportJson};
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
            if (!files[a]->empty() && *files[a] == *files[b] && *files[a] != "-")
                fail("two reports name the same file " + *files[a]);
    if (!cl.diff.empty() && (cl.Headless() || !cl.logCsv.empty() || !cl.snapshot.empty() || cl.redact))
        fail("--diff cannot be combined with reports, --record, --snapshot, --redact or --log-csv");
    if (!cl.logCsv.empty() && (cl.Headless()))
        fail("--log-csv cannot be combined with reports or --record");
    // Whether the options were given is not stored; it is inferred from values other than the
    // defaults. The 1 and 0 here must therefore match the initialisers in TCommandLine.
    if (cl.logCsv.empty() && (cl.intervalSeconds != 1 || cl.durationSeconds != 0))
        fail("--interval and --duration belong to --log-csv");
    if (!cl.reportLanguage.empty() && !cl.Exports())
        fail("--report-language belongs to a report (--export-xml, --export-txt, --export-json)");
    return cl;
}

// Serves both --help, on standard output, and a usage error, on standard error after the message.
std::string UsageText()
{
    return "Usage: vintrel [OPTION]...\n"
           "Shows the hardware and system information of this computer.\n"
           "\n"
           "  --export-xml FILE     build all pages without a window and write the XML report\n"
           "  --export-txt FILE     the same as text\n"
           "  --export-json FILE    the same as JSON (docs/report.schema.json)\n"
           "  --redact              hide personal data (serials, addresses, names) in the pages, reports\n"
           "                        and recordings\n"
           "  --report-language CODE  write the reports in this language (en: English)\n"
           "  --diff A B            compare two recorded machines or reports (TXT, XML or JSON);\n"
           "                        exit 0 when equal, 1 when different, 2 on error\n"
           "  --log-csv FILE        append live readings to FILE once per pass, until Ctrl+C\n"
           "  --interval SECONDS    the pass interval of --log-csv (default 1)\n"
           "  --duration SECONDS    end --log-csv after this time\n"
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
