// The Operating System page: the system, power, time zone and locale,
// security, update settings, runtimes, the environment, the system folders,
// the update history and the scheduled tasks.

#include <QCollator>
#include <algorithm>

#include "app/uDateTime.h"
#include "app/uMain.h"
#include "app/uTranslate.h"
#include "engine/core/TextUtils.h"
#include "engine/core/Zel_SystemInfo.h"
#include "engine/os/Zel_OSFacts.h"
#include "platform/Secrets.h"

namespace {

// Fills the Operating System page from the host's OS source, its service manager and update
// source, and several engine components. Any of the three host sources may be null, and their uses
// are preceded by a test that leads to an empty or placeholder text. The time zone is refreshed
// before the first group because both the installation date and the task list are converted with
// it. The package manager's settings are likewise read once and serve both the security row and
// the update mode.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Health text, with the products behind it: "Enabled (ufw)".
QString SecurityText(const TSecurityState& st)
{
    QString text = TranslateQ(ProviderHealthText(st.Health));
    if (!st.Products.empty())
        text += " (" + Q(st.Products) + ")";
    return text;
}

// Confines a failed reading to its own row: whatever f throws, the row says "Unknown" and the page
// goes on. The callable has to return a QString, and readings must be made inside it, not before
// the call, to be covered.
template <typename F>
QString GuardedText(F&& f)
{
    try {
        return f();
    } catch (...) {
        return TranslateQ("Unknown");
    }
}

// Name/value rows sorted without regard to case, in the locale's order.
// Values whose names look secret are masked, on the page and so in reports.
void AddSortedListing(TfrmMain& f, std::vector<TNameValue> vars)
{
    // The list is taken by value, so masking leaves the caller's copy alone. It is finished before
    // the first row is added, so no row is made from an unmasked value.
    for (auto& v : vars)
        v.Value = platform::maskedValue(v.Name, v.Value);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that differ only in case, such as "Path" and "PATH", compare as equal. The stable sort
    // keeps them in the order in which they came.
    std::stable_sort(vars.begin(), vars.end(), [&](const TNameValue& a, const TNameValue& b) {
        return collator.compare(Q(a.Name), Q(b.Name)) < 0;
    });
    for (const auto& v : vars)
        f.AddRow(Q(v.Name), Q(v.Value), platform::pkEnvironment);
}

}  // namespace

void TfrmMain::BuildOperatingSystemPage()
{
    platform::Host& host = SI->Host();
    platform::OsSource* os = host.os.get();
    TTorvik_TimeZone zone(SI.get(), &host);
    zone.RefreshData(kAllScanObjects);

    // 1. The system.
    AddGroup(TranslateQ("Operating System"), true);
    AddRow(TranslateQ("Name"), Q(Trim(SI->OS().TrueWindowsName())));
    // The two fallbacks differ: a missing source gives an empty text, a reading that throws gives
    // "Unknown".
    AddRow(TranslateQ("Kernel"), GuardedText([&] { return os ? Q(os->kernelRelease()) : QString(); }));
    {
        QString computer = Q(SI->Machine().Computer());
        // The separator is added only after a computer name, so a virtual machine without one
        // reads "virtual machine (kvm)" with no leading comma.
        if (const std::string& hv = SI->Machine().Hypervisor(); !hv.empty())
            computer += (computer.isEmpty() ? "" : ", ") + TranslateQ("virtual machine") + " (" + Q(hv) + ")";
        AddRow(TranslateQ("Computer"), computer);
    }
    AddRow(TranslateQ("Host name"), GuardedText([&] { return os ? Q(os->hostName()) : QString(); }),
           platform::pkHostName);
    AddRow(TranslateQ("User"), Q(SI->Machine().User()), platform::pkUserName);
    {
        QString installed = TranslateQ("Unknown");
        if (os)
            if (const auto date = os->installDate(); date.unixSeconds)
                installed = FormatShortDateLongTime(MachineLocalTime(*date.unixSeconds, host.recorded, zone));
        AddRow(TranslateQ("Installation date"), installed);
    }
    {
        const auto ms = os ? os->millisecondsSinceBoot() : std::nullopt;
        AddRow(TranslateQ("Uptime"), ms ? Q(UptimeText(*ms)) : QString());
    }

    // 2. Power.
    AddGroup(TranslateQ("Battery / Power"), true);
    if (const auto power = os ? DecodePowerStatus(os->powerSupplies()) : std::nullopt) {
        AddRow(TranslateQ("AC Line"), TranslateQ(ACLineText(power->ACLineStatus)));
        // 255 lies outside the percent range and selects a text that has to be translated. Other
        // values are shown as BatteryChargeText returns them.
        AddRow(TranslateQ("Battery charge"), power->BatteryLifePercent == 255
                                                 ? TranslateQ(BatteryChargeText(power->BatteryLifePercent))
                                                 : Q(BatteryChargeText(power->BatteryLifePercent)));
        const auto minutes = RemainingMinutes(power->BatteryLifeTime);
        AddRow(TranslateQ("Remaining time"),
               minutes ? QString::number(*minutes) + TranslateQ(" min") : TranslateQ("Unknown"));
    } else {
        AddRow(TranslateQ("Status"), TranslateQ("Unavailable"));
    }

    // 3. Time zone and locale.
    AddGroup(TranslateQ("TimeZone"), true);
    AddRow(TranslateQ("TimeZone"), zone.DataAvailable() ? Q(zone.DisplayName()) : QString());
    AddRow(TranslateQ("GMT"), zone.DataAvailable() ? Q(GmtText(zone.Bias())) : QString());
    TTorvik_LocaleInfo locale(SI.get(), &host);
    locale.RefreshData(kAllScanObjects);
    AddRow(TranslateQ("Language"), Q(locale.Language()));
    // The C and POSIX locales name no territory.
    AddRow(TranslateQ("Location"), locale.Location().empty() ? TranslateQ("Unknown") : Q(locale.Location()));
    AddRow(TranslateQ("Format"), Q(locale.Format()));
    AddRow(TranslateQ("Currency"), Q(locale.Currency()));
    AddRow(TranslateQ("Date format"), Q(locale.DateFormat()));
    AddRow(TranslateQ("Time format"), Q(locale.TimeFormat()));

    // 4. Security.
    AddGroup(TranslateQ("Security"), true);
    AddRow(TranslateQ("Administrator rights"), GuardedText([&] {
               std::string group;
               // AdministratorRights also fills in group, which is used only in the arOnRequest
               // case. The user's groups are read inside the guard, so a failure shows "Unknown"
               // and not a misleading "No".
               switch (AdministratorRights(SI->Machine().AdminRights(),
                                           os ? os->userGroups() : std::vector<std::string>(), &group)) {
               case arAdministrator: return TranslateQ("Running as administrator");
               case arOnRequest: return TranslateQ("On request") + " (" + Q(group) + ")";
               default: return TranslateQ("No");
               }
           }));
    AddRow(TranslateQ("Firewall"), GuardedText([&] {
               if (!os)
                   return TranslateQ("Unknown");
               // Without a service manager units stays empty, and FirewallState has just the
               // firewall files to go by.
               const auto units = host.services ? host.services->unitStates(FirewallUnits()) : std::nullopt;
               return SecurityText(FirewallState(os->firewallFiles(), units));
           }));
    AddRow(TranslateQ("Mandatory access control"), GuardedText([&] {
               return os ? SecurityText(AccessControlState(os->accessControl())) : TranslateQ("Unknown");
           }));
    // The package manager's update settings serve this row and the next group.
    std::map<std::string, std::string> aptConfig;
    bool aptKnown = false, unattended = false;
    try {
        if (host.updates) {
            const auto files = host.updates->packageManagerConfig();
            // No configuration files means that the settings are unknown, not that updates are
            // off. The package query is then skipped too, since && stops at the first false.
            aptKnown = !files.empty();
            aptConfig = ParseAptConfig(files);
            unattended = aptKnown && host.updates->packageInstalled("unattended-upgrades");
        }
    } catch (...) {
        // The exception may come after aptKnown was set to true, from the parser or the package
        // query. Resetting it keeps half-read settings out of the row below and the update mode.
        aptKnown = false;
    }
    AddRow(TranslateQ("Automatic Updates"),
           GuardedText([&] { return SecurityText(AutomaticUpdatesState(aptKnown, aptConfig, unattended)); }));

    // 5. Update settings.
    AddGroup(TranslateQ("System Update"), true);
    // An empty optional stands for unknown settings, so AUOptionsText is not handed an option
    // number worked out from an empty configuration.
    const std::string mode = AUOptionsText(aptKnown ? std::optional<int>(AptUpdateOption(aptConfig, unattended))
                                                    : std::nullopt);
    AddRow(TranslateQ("Mode"), TranslateQ(mode));

    // 6. .NET runtimes: one row per shared framework with its versions.
    AddGroup(TranslateQ(".NET Frameworks installed"), true);
    if (os)
        for (const auto& fw : os->dotnetRuntimes()) {
            QStringList versions;
            for (const auto& v : fw.versions)
                versions << Q(v);
            // A framework without versions gets no row. If none is left, or there is no OS source,
            // the status row after the loop fills the group.
            if (!versions.isEmpty())
                AddRow(Q(fw.name), versions.join(", "));
        }
    AddStatusIfEmpty(TranslateQ("None found"));

    // 7. The default web browser.
    AddGroup(TranslateQ("Web Browser"), true);
    const std::string browser = os ? os->defaultWebBrowser().name : std::string();
    AddRow(TranslateQ("Default"), browser.empty() ? TranslateQ("None found") : Q(browser));

    // 8. PowerShell.
    AddGroup(TranslateQ("PowerShell"), true);
    // No answer and an empty version are treated alike; both mean "Not installed".
    const std::string pwsh = os ? os->powerShellVersion().value_or("") : std::string();
    AddRow(TranslateQ("Version"), pwsh.empty() ? TranslateQ("Not installed") : Q(pwsh));

    // 9. The environment: this program's variables, then the machine's file.
    AddGroup(TranslateQ("Environment Variables - User"), true);
    if (const auto vars = os ? os->processEnvironment() : std::nullopt) {
        std::vector<TNameValue> list;
        for (const auto& [k, v] : *vars)
            list.push_back({k, v});
        AddSortedListing(*this, std::move(list));
    } else {
        AddRow(TranslateQ("Status"), TranslateQ("Unavailable"));
    }
    AddGroup(TranslateQ("Environment Variables - Machine"), true);
    // A file that could not be read says "Unavailable", while one that was read but holds no
    // variables says "None found".
    if (const auto text = os ? os->machineEnvironmentText() : std::nullopt) {
        AddSortedListing(*this, ParseEnvironmentFile(*text));
        AddStatusIfEmpty(TranslateQ("None found"));
    } else {
        AddRow(TranslateQ("Status"), TranslateQ("Unavailable"));
    }

    // 10. System folders.
    AddGroup(TranslateQ("System Folders"), true);
    {
        const platform::SystemFolders folders = os ? os->systemFolders() : platform::SystemFolders();
        std::map<std::string, std::string> env;
        if (const auto vars = os ? os->processEnvironment() : std::nullopt)
            env.insert(vars->begin(), vars->end());
        // An unset variable and an empty one both come back as an empty text, and the loop below
        // then adds no row. The lookup is case-sensitive.
        auto envValue = [&](const char* name) {
            const auto it = env.find(name);
            return it == env.end() ? QString() : Q(it->second);
        };
        AddRow(TranslateQ("Root folder"), Q(folders.root));
        AddRow(TranslateQ("System"), Q(folders.system));
        AddRow(TranslateQ("Temp"), Q(folders.temp));
        // These are Windows variable names, which a Linux system does not normally set, so the
        // rows appear only where something has defined them.
        for (const auto& [caption, variable] : {std::pair<const char*, const char*> {"Program Files", "ProgramFiles"},
                                                {"Program Files (x86)", "ProgramFiles(x86)"},
                                                {"Common Program Files", "CommonProgramFiles"}})
            if (const QString v = envValue(variable); !v.isEmpty())
                AddRow(TranslateQ(caption), v);
        if (!folders.home.empty())
            AddRow(TranslateQ("User Profile"), Q(folders.home));
        AddRow(TranslateQ("Desktop"), Q(folders.desktop));
        AddRow(TranslateQ("Documents"), Q(folders.documents));
        AddRow("XDG_CONFIG_HOME", Q(folders.config));
        AddRow("XDG_DATA_HOME", Q(folders.data));
    }

    // 11. What is built so far shows before the update view starts.
    FContent->repaint();

    // 12. The update history.
    AddUpdateGroups();

    // 13. Scheduled tasks: the service manager's timers.
    AddGroup(TranslateQ("Scheduled Tasks"), true);
    // A missing service manager and a failed listing are thrown as exceptions so that they share
    // the handler below with errors from the calls themselves. The row then reads, for example,
    // "Unavailable (no service manager)".
    try {
        if (!host.services)
            throw std::runtime_error("no service manager");
        const platform::TimerList timers = host.services->timers();
        if (!timers.ok)
            throw std::runtime_error(timers.error);
        const std::vector<TScheduledTask> tasks = TimersAsTasks(timers);
        if (tasks.empty()) {
            AddRow(TranslateQ("Status"), TranslateQ("No tasks found"));
        } else {
            // The grid is created for the largest case, a header row plus one row for each task,
            // and is cut down after the loop.
            TGridCells* grid =
                AddGrid(static_cast<int>(tasks.size()) + 1, {TranslateQ("Task"), TranslateQ("Start")}, {520, 180});
            int row = 0;
            for (const auto& t : tasks) {
                // Tasks that are disabled or have no next run are passed over. row advances only
                // for the kept ones, so the grid has no gaps.
                if (!t.Enabled || t.NextRunUnixSeconds == 0)
                    continue;
                ++row;
                grid->SetCell(0, row, Q(t.Name));
                grid->SetCell(1, row,
                              FormatShortDateLongTime(MachineLocalTime(t.NextRunUnixSeconds, host.recorded, zone)));
            }
            // The 1 is for the header: of five tasks with two skipped, row ends at 3 and four rows
            // remain. If all are skipped, the header stands alone.
            grid->SetRowCount(row + 1);
            // At most 12 rows, header included, count towards the height, plus one row's height to
            // spare: 4 rows take 5 row heights, 30 rows take 13.
            const int visible = std::min(grid->RowCount(), 12);
            const int height = (visible + 1) * grid->DefaultRowHeight();
            // Moves the position for what follows past the grid and a gap of 6, and does so even
            // when ShownGrid returns null and nothing is resized.
            FCurRowsTop += height + 6;
            if (TStringGrid* shown = ShownGrid(grid)) {
                shown->resize(shown->width(), height);
                // The group is only ever enlarged here, so content that already makes it taller is
                // not cut off.
                if (FCurGroup->height() < shown->y() + height + 6)
                    FCurGroup->resize(FCurGroup->width(), shown->y() + height + 6);
            }
        }
    } catch (const std::exception& e) {
        AddRow(TranslateQ("Status"), TranslateQ("Unavailable") + " (" + QString::fromUtf8(e.what()) + ")");
    }
}
