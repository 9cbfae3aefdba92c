#pragma once
// The program's command line (no options: the GUI).

#include <string>
#include <vector>

struct TCommandLine {
    bool help = false;
    bool version = false;
    bool noUpdateCheck = false;
    std::string exportXml;
    std::string exportTxt;
    std::string exportJson;
    bool redact = false;         // --redact: personal data hidden
    std::string reportLanguage;  // --report-language CODE
    std::vector<std::string> diff;  // --diff A B: two recordings or reports
    std::string logCsv;          // --log-csv FILE
    double intervalSeconds = 1;  // --interval, for --log-csv
    double durationSeconds = 0;  // --duration, for --log-csv; 0: until interrupted
    std::string snapshot;
    std::string record;
    std::string language;
    std::string updateUrl;  // --update-url: the site the version check asks
    std::string error;  // set when the arguments are not understood

    bool Exports() const { return !exportXml.empty() || !exportTxt.empty() || !exportJson.empty(); }
    bool Headless() const { return Exports() || !record.empty(); }
};

// Parses argv (argv[0] excluded). Qt's own options (-platform NAME, -style
// NAME, ...) are left for Qt.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);
std::string UsageText();
