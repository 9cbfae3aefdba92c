/*
 * Runs ParseCommandLine over a table of argument lists and checks whether each is accepted and, if
 * so, whether it counts as headless. A last call checks that option values land in their fields,
 * which the table does not look at. Nothing is opened or written, so the file names and folders
 * are just text.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.h"

TEST(CommandLine, OptionsAndErrors)
{
    // `headless` is compared only when `ok` is true; in refused rows its value has no effect.
    struct Row {
        std::vector<std::string> args;
        bool ok;
        bool headless;
    };
    // Many refused rows differ in one point from an accepted one: an interval of 0.5 passes while
    // 0 and 1x do not, and --diff needs two values. Exports and --record are headless, but --diff
    // and --log-csv are not, though they are accepted.
    const Row rows[] = {
        {{}, true, false},
        {{"--export-xml", "a.xml"}, true, true},
        {{"--export-txt=a.txt", "--snapshot", "dir"}, true, true},
        {{"--record", "out"}, true, true},
        {{"--language", "de", "--no-update-check"}, true, false},
        {{"-platform", "offscreen"}, true, false},
        {{"--update-url", "http://127.0.0.1:8080/mirror"}, true, false},
        {{"--update-url"}, false, false},
        {{"--export-xml"}, false, false},
        {{"--export-xml", ""}, false, false},
        {{"--record", "a", "--snapshot", "b"}, false, false},
        {{"--frobnicate"}, false, false},
        {{"stray"}, false, false},
        {{"--version=1"}, false, false},
        {{"--language", "de", "--language", "fr"}, false, false},
        {{"--export-xml", "same", "--export-txt", "same"}, false, false},
        {{"--export-json", "r.json", "--redact", "--report-language", "en"}, true, true},
        {{"--export-txt", "same", "--export-json", "same"}, false, false},
        {{"--report-language", "en"}, false, false},  // no report to write
        {{"--redact", "--record", "out"}, true, true},
        {{"--diff", "a", "b"}, true, false},
        {{"--diff", "a"}, false, false},
        {{"--diff", "a", "b", "--export-xml", "r.xml"}, false, false},
        {{"--diff", "a", "b", "--redact"}, false, false},  // hidden values never compare equal
        {{"--log-csv", "l.csv", "--interval", "0.5", "--duration", "3"}, true, false},
        {{"--log-csv", "l.csv", "--interval", "0"}, false, false},
        {{"--log-csv", "l.csv", "--interval", "1x"}, false, false},
        {{"--log-csv", "l.csv", "--duration", "-1"}, false, false},
        {{"--interval", "2"}, false, false},  // belongs to --log-csv
    };
    for (const Row& row : rows) {
        const TCommandLine cl = ParseCommandLine(row.args);
        // Names the failing row in the messages, as the loop runs all rows within one test.
        std::string joined;
        for (const auto& a : row.args)
            joined += a + " ";
        EXPECT_EQ(cl.error.empty(), row.ok) << joined << cl.error;
        if (row.ok) {
            EXPECT_EQ(cl.Headless(), row.headless) << joined;
        }
    }
    // Mixes both spellings, "--name=value" and "--name value", to show that each fills its field
    // without the name or the equals sign.
    const TCommandLine cl = ParseCommandLine({"--export-txt=r.txt", "--snapshot", "m", "--language", "fr"});
    EXPECT_EQ(cl.exportTxt, "r.txt");
    EXPECT_EQ(cl.snapshot, "m");
    EXPECT_EQ(cl.language, "fr");
}
