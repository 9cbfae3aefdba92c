/*
 * Turns the package manager's pending upgrades and its history logs into update records.
 * RefreshData drives it: it sorts the logs by HistoryLogRotation, has ParseAptHistory turn each
 * one into records, then maps the pending packages through PendingPackageRecord. Within a log, the
 * text becomes TAptTransaction blocks first and AppendRecords then makes one record per package,
 * because a transaction's result is known only once its whole block has been read.
 * SplitPackageItems serves twice there, for the package list and for the versions inside the
 * parentheses.
 */
#include "engine/os/Zel_MUS.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "engine/core/TextUtils.h"
#include "platform/RawText.h"

namespace {

constexpr const char* kResultCodeNames[] = {
    "orcNotStarted", "orcInProgress", "orcSucceeded", "orcSucceededWithErrors", "orcFailed", "orcAborted",
};
// OperationResultCodeName indexes the table by code, so the names must stay in the order of the
// enumeration; this catches a missing or extra name, not a swapped one.
static_assert(std::size(kResultCodeNames) == orcAborted + 1, "one name per result code");

struct TAptOperation {
    const char* Field;  // as the log writes it, followed by ": "
    uint8_t Operation;
    bool TwoVersions;   // "(old, new)"
};

// Four of the fields share the installation code, so the difference between an upgrade and a
// downgrade survives only in the record's Title. Transactions keep pointers into this table, which
// therefore has to outlive them.
constexpr TAptOperation kAptOperations[] = {
    {"Install", kOperationInstallation, false},   {"Reinstall", kOperationInstallation, false},
    {"Upgrade", kOperationInstallation, true},    {"Downgrade", kOperationInstallation, true},
    {"Remove", kOperationUninstallation, false},  {"Purge", kOperationUninstallation, false},
};

// "2025-06-24  14:36:25", with any run of blanks between date and time.
TDateTime ParseLogDate(const std::string& text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    const std::string t = Trim(text);
    // The trailing %c makes sscanf return 7 when anything follows the seconds, so only an exact
    // date and time passes. A rejected date gives 0, which the newest-first order puts at the end.
    if (std::sscanf(t.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
        return 0;
    return EncodeDateTime(y, mo, d, h, mi, s);
}

// One block of the log as collected line by line. Ended and Error are kept apart because the
// result also depends on the block's position, which is known only after the last line.
struct TAptTransaction {
    TDateTime Start = 0;
    std::string Commandline;
    bool Ended = false;
    bool Error = false;
    std::vector<std::pair<const TAptOperation*, std::string>> Lists;
};

// Every package of a transaction gets its own record, all sharing the start time, command line and
// result. An Upgrade item "foo:amd64 (1.0, 1.1)" is titled "Upgrade foo:amd64 1.1", and an Install
// item "foo:amd64 (1.0, automatic)" becomes "Install foo:amd64 1.0".
void AppendRecords(const TAptTransaction& t, TOperationResultCode result, std::vector<TUpdateHistoryRecord>& out)
{
    for (const auto& [op, list] : t.Lists) {
        for (const std::string& item : SplitPackageItems(list)) {
            // "name:arch (version[, automatic])" or "name:arch (old, new)".
            std::string name = item, version;
            const auto open = item.find('(');
            if (open != std::string::npos) {
                name = Trim(item.substr(0, open));
                const auto close = item.rfind(')');
                // Without a closing parenthesis after the opening one, as in a line cut short, the
                // rest of the item counts as the inner text.
                const std::string inner =
                    item.substr(open + 1, (close == std::string::npos || close < open ? item.size() : close) - open - 1);
                const std::vector<std::string> parts = SplitPackageItems(inner);
                // The new version is the second entry. With only one entry present, the branch
                // below takes that one, so the version is not lost.
                if (op->TwoVersions && parts.size() >= 2)
                    version = Trim(parts[1]);
                else if (!parts.empty())
                    version = Trim(parts[0]);
            }
            if (name.empty())
                continue;
            TUpdateHistoryRecord r;
            // Trim removes the blank left at the end when the item carried no version.
            r.Title = Trim(std::string(op->Field) + " " + name + " " + version);
            r.Description = t.Commandline;
            r.InstallDate = t.Start;
            r.Operation = op->Operation;
            r.ResultCode = result;
            out.push_back(std::move(r));
        }
    }
}

}  // namespace

std::string OperationResultCodeName(int code)
{
    // Checked before indexing, since the parameter is a plain int and may hold values outside the
    // enumeration.
    if (code < 0 || code > orcAborted)
        return {};
    return kResultCodeNames[code];
}

bool IsSecurityOrigin(const platform::PackageOrigin& o)
{
    // The suite name alone is no test: Debian's stable-security becomes
    // oldstable-security when the next release comes out.
    return o.label == "Debian-Security" || EndsWith(o.codename, "-security") || EndsWith(o.archive, "-security");
}

// Severity is either "Security" or empty, and Mandatory keeps its default of false, so for these
// records RefreshData's critical flag rests on the origins alone. A held package is reported as
// Hidden.
TUpdateEntryRecord PendingPackageRecord(const platform::PendingPackage& p)
{
    TUpdateEntryRecord r;
    r.Title = Trim(p.name + " " + p.candidateVersion);
    r.Description = p.summary;
    r.Typ = utSoftware;
    r.Size = p.downloadSize;
    r.Hidden = p.held;
    r.Downloaded = p.downloaded;
    r.Installed = false;
    // Removing an upgrade means going back to an older version, which the
    // package manager does not do on its own.
    r.UnInstallable = false;
    r.DeploymentAction = daInstallation;
    // One security origin is enough, even if the same version is also offered by ordinary
    // archives.
    for (const auto& o : p.origins)
        if (IsSecurityOrigin(o)) {
            r.Severity = "Security";
            break;
        }
    return r;
}

// Tracks the parenthesis depth and cuts only at depth 0, so "a (1, 2), b (3)" gives "a (1, 2)" and
// "b (3)". Blank items are dropped. After an unclosed "(" the depth stays above 0 and the
// remainder forms a single item.
std::vector<std::string> SplitPackageItems(const std::string& list)
{
    std::vector<std::string> items;
    std::string cur;
    int depth = 0;
    for (char c : list) {
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        if (c == ',' && depth == 0) {
            if (!Trim(cur).empty())
                items.push_back(Trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last item has no comma after it to push it out.
    if (!Trim(cur).empty())
        items.push_back(Trim(cur));
    return items;
}

// "history.log.3.gz" loses ".gz", and the text after the last dot, "3", gives 3. For "history.log"
// that text is "log", which is not a number, so the result is 0, the same as for the current log.
int HistoryLogRotation(const std::string& fileName)
{
    std::string rest = fileName;
    if (EndsWith(rest, ".gz"))
        rest.resize(rest.size() - 3);
    const auto dot = rest.rfind('.');
    if (dot == std::string::npos)
        return 0;
    const std::string number = rest.substr(dot + 1);
    // At most six digits are accepted, which keeps std::stoi below from throwing on overflow.
    if (number.empty() || number.size() > 6 ||
        !std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); }))
        return 0;
    return std::stoi(number);
}

// Reads the log in two passes: the first gathers transactions, the second rates them and emits
// records. Start-Date opens a transaction and an empty line closes it; unknown fields are ignored.
std::vector<TUpdateHistoryRecord> ParseAptHistory(const std::string& text, bool newestLog)
{
    std::vector<TAptTransaction> transactions;
    bool open = false;
    for (const std::string& raw : platform::splitLines(text)) {
        const std::string line = TrimRight(raw);
        if (line.empty()) {
            open = false;
            continue;
        }
        const auto colon = line.find(": ");
        // A line without ": " becomes a field with an empty value.
        const std::string field = colon == std::string::npos ? line : line.substr(0, colon);
        const std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 2);
        if (field == "Start-Date") {
            transactions.emplace_back();
            transactions.back().Start = ParseLogDate(value);
            open = true;
            continue;
        }
        // Lines outside a transaction (a log cut in the middle) are skipped.
        if (!open || transactions.empty())
            continue;
        TAptTransaction& t = transactions.back();
        if (field == "Commandline")
            t.Commandline = value;
        else if (field == "End-Date")
            t.Ended = true;
        else if (field == "Error")
            t.Error = true;
        else
            for (const auto& op : kAptOperations)
                if (field == op.Field)
                    t.Lists.emplace_back(&op, value);
    }
    std::vector<TUpdateHistoryRecord> records;
    for (std::size_t i = 0; i < transactions.size(); ++i) {
        const TAptTransaction& t = transactions[i];
        TOperationResultCode result = orcSucceeded;
        // A reported error outweighs the end date, so a transaction that has both counts as
        // failed.
        if (t.Error)
            result = orcFailed;
        else if (!t.Ended)
            // Only the last transaction of the current log can still be running;
            // any other one without an end was cut short.
            result = newestLog && i + 1 == transactions.size() ? orcInProgress : orcAborted;
        AppendRecords(t, result, records);
    }
    return records;
}

void TTorvik_MUS::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    // Clear empties only the two lists, so the flags and the error of the previous run are reset
    // here.
    FUpdatesAvailable = false;
    FCriticalUpdatesAvailable = false;
    FLastError.clear();
    Clear();
    // Each failure below is thrown and ends up as text in FLastError. FDA is set only on the last
    // line of the block, so a failed run does not set it.
    try {
        platform::UpdatesSource* updates = Host().updates.get();
        if (!updates)
            throw std::runtime_error("The package manager is not available");
        std::string error;
        // Only the history: the package manager itself need not be asked.
        const bool ready =
            FScanOnlyHistory ? updates->historyAvailable(error) : updates->packageManagerAvailable(error);
        if (!ready)
            throw std::runtime_error(error.empty() ? "The package manager is not available" : error);

        // The current log first, then its rotations from the newest to the
        // oldest; every log runs from old to new.
        std::vector<platform::PackageText> logs = updates->historyLogs();
        // Logs are ordered by number, not by name, so rotation 2 comes before rotation 10.
        std::stable_sort(logs.begin(), logs.end(), [](const platform::PackageText& a, const platform::PackageText& b) {
            return HistoryLogRotation(a.name) < HistoryLogRotation(b.name);
        });
        for (const auto& log : logs) {
            // Only rotation 0 is the current log; an unfinished transaction in a rotated one is
            // aborted, not in progress.
            auto records = ParseAptHistory(log.text, HistoryLogRotation(log.name) == 0);
            FHistory.insert(FHistory.end(), std::make_move_iterator(records.begin()),
                            std::make_move_iterator(records.end()));
        }
        // Newest first; one transaction's packages keep their log order. Sorted
        // before the pending list is asked, so that a failure there still leaves
        // the history in its order.
        std::stable_sort(FHistory.begin(), FHistory.end(),
                         [](const TUpdateHistoryRecord& a, const TUpdateHistoryRecord& b) {
                             return a.InstallDate > b.InstallDate;
                         });

        // In history-only mode the pending list stays empty, so both availability flags end up
        // false.
        if (!FScanOnlyHistory) {
            const platform::PendingPackages pending = updates->pendingPackages();
            if (!pending.ok)
                throw std::runtime_error(pending.error.empty() ? "The package cache could not be read" : pending.error);
            for (const auto& p : pending.packages) {
                TUpdateEntryRecord r = PendingPackageRecord(p);
                // Skipped before the critical flag is looked at, so a held security update raises
                // it only when hidden entries are included.
                if (r.Hidden && !FIncludeHidden)
                    continue;
                if (!r.Severity.empty() || r.Mandatory)
                    FCriticalUpdatesAvailable = true;
                FAvailable.push_back(std::move(r));
            }
        }
        FUpdatesAvailable = !FAvailable.empty();
        FDA = true;
    } catch (const std::exception& e) {
        FLastError = e.what();
    }
}

void TTorvik_MUS::Clear()
{
    FAvailable.clear();
    FHistory.clear();
}

TUpdateEntryRecord TTorvik_MUS::GetAURecord(int index) const
{
    // The sign is tested before the cast below, which would turn -1 into a huge index.
    if (index < 0 || index >= static_cast<int>(FAvailable.size()))
        throw std::out_of_range("pending update index out of range");
    return FAvailable[static_cast<std::size_t>(index)];
}

TUpdateHistoryRecord TTorvik_MUS::GetUHRecord(int index) const
{
    if (index < 0 || index >= static_cast<int>(FHistory.size()))
        throw std::out_of_range("update history index out of range");
    return FHistory[static_cast<std::size_t>(index)];
}
