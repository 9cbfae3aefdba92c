// Hide personal data: every recorded machine's report, with personal data
// hidden, holds none of the machine's identity as its recording gives it, and
// no text that looks like a hardware or network address. The identity is
// read from the recording's files, not from the pages, so that a row added
// without its kind is found.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <filesystem>
#include <regex>

#include "AppTestSupport.h"
#include "TestSupport.h"
#include "app/pages/uPageMotherboard.h"
#include "app/uTranslate.h"
#include "platform/RedactedRecording.h"

namespace {

struct TIdentity {
    QString value;
    QString source;  // the file it came from
};

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(1 << 20) : QByteArray();
}

bool Telling(const QString& v)
{
    static const QRegularExpression zeros("^[0\\s:.-]*$");
    static const QRegularExpression loopback("^(127\\.|::1$|0\\.0\\.0\\.0$)");
    // Names of one or two letters are too short to tell a machine by.
    return v.size() >= 3 && !IsPlaceholderText(v) && !zeros.match(v).hasMatch() && !loopback.match(v).hasMatch();
}

// Keys of the recorders' key=value files that hold identity, whichever
// recorder writes them.
bool IdentityKey(const QString& key)
{
    static const QRegularExpression re(
        "serial|uuid|guid|ssid|(^|_)mac($|_)|hw_?addr|hostname|host_name|host_addresses|ip_?(v4|v6)?_?address|"
        "device_uri|printer_uri|domain",
        QRegularExpression::CaseInsensitiveOption);
    return re.match(key).hasMatch();
}

std::vector<TIdentity> MachineIdentity(const QString& root)
{
    std::vector<TIdentity> out;
    auto add = [&](const QString& value, const QString& source) {
        for (const QString& part : value.split(QRegularExpression("[,\\n]")))
            if (const QString v = part.trimmed(); Telling(v))
                out.push_back({v, source});
    };
    auto file = [&](const QString& rel) { add(QString::fromUtf8(ReadAll(root + "/" + rel)), rel); };
    for (const char* rel : {"proc/sys/kernel/hostname", "etc/hostname", "etc/machine-id", "sys/class/dmi/id/product_serial",
                            "sys/class/dmi/id/product_uuid", "sys/class/dmi/id/board_serial",
                            "sys/class/dmi/id/chassis_serial", "sys/class/dmi/id/board_asset_tag",
                            "sys/class/dmi/id/chassis_asset_tag"})
        file(rel);
    for (const QString& nic : QDir(root + "/sys/class/net").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        file("sys/class/net/" + nic + "/address");
    // The device database: serials and file-system, partition and table UUIDs.
    static const QRegularExpression udev("^E:(ID_SERIAL_SHORT|ID_FS_UUID|ID_PART_ENTRY_UUID|ID_PART_TABLE_UUID|ID_WWN)=(.*)$",
                                         QRegularExpression::MultilineOption);
    for (const QString& f : QDir(root + "/run/udev/data").entryList(QDir::Files)) {
        const QString text = QString::fromUtf8(ReadAll(root + "/run/udev/data/" + f));
        for (auto it = udev.globalMatch(text); it.hasNext();)
            add(it.next().captured(2), "run/udev/data/" + f);
    }
    // Monitor serials: the text descriptor 0xFF of each EDID block.
    for (QDirIterator it(root + "/sys", {"edid"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QByteArray e = ReadAll(it.next());
        for (int d = 54; d + 18 <= 126 && d + 18 <= e.size(); d += 18)
            if (e[d] == 0 && e[d + 1] == 0 && static_cast<uint8_t>(e[d + 3]) == 0xFF)
                add(QString::fromLatin1(e.mid(d + 5, 13)).section('\n', 0, 0), it.filePath());
    }
    // The recorders' own files.
    for (QDirIterator it(root + "/raw", {"*.txt"}, QDir::Files); it.hasNext();) {
        const QString path = it.next();
        const QString name = QFileInfo(path).fileName();
        for (const QString& line : QString::fromUtf8(ReadAll(path)).split('\n')) {
            const int eq = line.indexOf('=');
            if (eq <= 0 || line.startsWith('#'))
                continue;
            const QString key = line.left(eq);
            if (IdentityKey(key) || (name == "session.txt" && key == "process_user"))
                add(line.mid(eq + 1), "raw/" + name + " " + key);
        }
    }
    return out;
}

struct TText {
    QString text, where;
    bool value = false;  // a row's value (not a title, caption or cell)
};

void Texts(const QJsonArray& groups, const QString& at, std::vector<TText>& out)
{
    for (const QJsonValue& gv : groups) {
        const QJsonObject g = gv.toObject();
        const QString here = at + " > " + g["key"].toString();
        out.push_back({g["title"].toString(), here});
        for (const QJsonValue& rv : g["rows"].toArray()) {
            const QJsonObject r = rv.toObject();
            out.push_back({r["caption"].toString(), here + " > " + r["key"].toString()});
            out.push_back({r["value"].toString(), here + " > " + r["key"].toString(), true});
        }
        for (const QJsonValue& grid : g["grids"].toArray())
            for (const QJsonValue& row : grid.toObject()["rows"].toArray())
                for (const QJsonValue& cell : row.toArray())
                    out.push_back({cell.toString(), here + " (grid)"});
        Texts(g["groups"].toArray(), here, out);
    }
}

std::vector<TText> ReportTexts(const QByteArray& json)
{
    std::vector<TText> out;
    for (const QJsonValue& s : QJsonDocument::fromJson(json).object()["sections"].toArray())
        Texts(s.toObject()["groups"].toArray(), s.toObject()["key"].toString(), out);
    return out;
}

bool Contains(const QString& text, const QString& word)
{
    const QRegularExpression re("(?<![\\p{L}\\p{N}])" + QRegularExpression::escape(word) + "(?![\\p{L}\\p{N}])");
    return re.match(text).hasMatch();
}

// Addresses by their look, for rows whose machine the identity files above
// do not cover.
QString LooksLikeAddress(const QString& text)
{
    static const QRegularExpression mac("(?<![0-9A-Fa-f:])([0-9A-Fa-f]{2}[:-]){5}[0-9A-Fa-f]{2}(?![0-9A-Fa-f:])");
    static const QRegularExpression ipv4("^(\\d{1,3})\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}(/\\d+)?$");
    static const QRegularExpression ipv6("^[0-9A-Fa-f]{0,4}(:[0-9A-Fa-f]{0,4}){2,7}(%\\S+)?(/\\d+)?$");
    for (auto it = mac.globalMatch(text); it.hasNext();)
        if (const QString m = it.next().captured(0); Telling(m) && m.compare("ff:ff:ff:ff:ff:ff", Qt::CaseInsensitive))
            return m;
    for (const QString& part : text.split(QRegularExpression("[,;\\s]+"), Qt::SkipEmptyParts)) {
        if (const auto m = ipv4.match(part); m.hasMatch() && Telling(part) && m.captured(1) != "255")
            return part;
        if (ipv6.match(part).hasMatch() && (part.contains("::") || part.count(':') >= 7) && Telling(part) && part != "::")
            return part;
    }
    return {};
}

// The recording with identity of its own where it has none: a host name, a
// user and a home folder that show up in paths, and firmware identity (the
// machine's, board's and chassis' serials, the machine's UUID) where the
// recording has no firmware table, so that the walk has values to look for on
// every machine.
std::string PlantIdentity(const std::string& machine)
{
    namespace fs = std::filesystem;
    const std::string dir = MakeTempDir("planted");
    if (!machine.empty())
        fs::copy(machine, dir, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::create_directories(dir + "/proc/sys/kernel");
    fs::create_directories(dir + "/raw");
    WriteFileBytes(dir + "/proc/sys/kernel/hostname", "ws-7731-plant\n");
    std::string session = ReadFileBytes(dir + "/raw/session.txt");
    session = std::regex_replace(session, std::regex("process_user=[^\n]*\n?"), "");
    WriteFileBytes(dir + "/raw/session.txt", session + "process_user=qplantuser\n");
    std::string env = ReadFileBytes(dir + "/raw/environment.txt");
    env = std::regex_replace(env, std::regex("(^|\n)(HOME|PWD|USER|LOGNAME)=[^\n]*"), "");
    WriteFileBytes(dir + "/raw/environment.txt",
                   env + "\nHOME=/home/qplantuser\nUSER=qplantuser\nHOSTNAME=ws-7731-plant\n");
    if (!fs::exists(dir + "/sys/firmware/dmi/tables") && !fs::exists(dir + "/sys/class/dmi/id")) {
        fs::create_directories(dir + "/sys/class/dmi/id");
        for (const auto& [name, value] : std::initializer_list<std::pair<const char*, const char*>> {
                 {"sys_vendor", "Plant Systems"}, {"product_name", "PL-1"}, {"product_serial", "PLS8812Q7"},
                 {"product_uuid", "4c4c4544-0051-3510-8052-b4c04f4d3732"}, {"board_vendor", "Plant Systems"},
                 {"board_name", "PLB-2"}, {"board_serial", "BRD4471Z9"}, {"board_asset_tag", "ASSET-55821"},
                 {"chassis_serial", "CHS9034K2"}})
            WriteFileBytes(dir + "/sys/class/dmi/id/" + name, std::string(value) + "\n");
    }
    return dir;
}

}  // namespace

TEST(Redaction, NoIdentityOfAnyRecordedMachineLeftInItsReport)
{
    std::vector<std::pair<std::string, bool>> machines;  // path, planted
    const QDir dir(QString::fromStdString(TestFixtures() + "/machines"));
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        machines.push_back({RecordedMachine(name.toStdString()), false});
        machines.push_back({PlantIdentity(RecordedMachine(name.toStdString())), true});
    }
    machines.push_back({PlantIdentity(""), true});
    for (const auto& [machine, planted] : machines) {
        const std::vector<TIdentity> identity = MachineIdentity(QString::fromStdString(machine));
        if (planted) {
            ASSERT_GE(identity.size(), 2u) << machine;
        }
        TTestWindow f(machine, 96, false, [](TMainOptions& o) { o.hidePersonal = true; });
        const std::vector<TText> hidden = ReportTexts(f->BuildReport(rfJson));
        f->SetHidePersonalData(false);
        const std::vector<TText> shown = ReportTexts(f->BuildReport(rfJson));
        for (const TIdentity& id : identity) {
            // The walk can only find what the pages show at all.
            const bool onPage = std::any_of(shown.begin(), shown.end(), [&](const TText& t) { return Contains(t.text, id.value); });
            if (planted && (id.source.contains("hostname") || id.source.contains("board_serial"))) {
                EXPECT_TRUE(onPage) << machine << ": the planted " << id.source.toStdString() << " is on no page";
            }
            for (const TText& t : hidden)
                EXPECT_FALSE(Contains(t.text, id.value))
                    << machine << ": " << id.value.toStdString() << " (from " << id.source.toStdString() << ") at "
                    << t.where.toStdString() << ": " << t.text.toStdString();
        }
        for (const TText& t : hidden) {
            const QString address = LooksLikeAddress(t.text);
            EXPECT_TRUE(address.isEmpty()) << machine << ": an address " << address.toStdString() << " at "
                                           << t.where.toStdString();
            // Every environment value is hidden, not only those that name
            // the user.
            if (t.value && t.where.contains("Environment Variables - User > ") && !t.where.endsWith("> Status")) {
                EXPECT_TRUE(t.text.isEmpty() || t.text.startsWith("env-")) << t.where.toStdString() << ": "
                                                                           << t.text.toStdString();
            }
        }
        if (planted)
            std::filesystem::remove_all(machine);
    }
}

// Equal values stay equal within a report; a new report has a new key.
TEST(Redaction, EqualWithinAReportUnrelatedAcrossReports)
{
    const std::string machine = PlantIdentity(RecordedMachine());
    TTestWindow f(machine, 96, false, [](TMainOptions& o) { o.hidePersonal = true; });
    auto tokens = [&] {
        QStringList found;
        static const QRegularExpression re("user-[0-9a-f]{8}");
        for (auto it = re.globalMatch(QString::fromUtf8(f->BuildReport(rfTxt))); it.hasNext();)
            found << it.next().captured(0);
        return found;
    };
    const QStringList first = tokens(), second = tokens();
    ASSERT_GE(first.size(), 3);  // the User row, HOME, USER and the folders
    EXPECT_EQ(QSet<QString>(first.begin(), first.end()).size(), 1) << first.join(' ').toStdString();
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first.first(), second.first());
    std::filesystem::remove_all(machine);
}

// A redacted recording: the recording of a machine with the values the pages
// hid replaced in its files by their tokens. It replays, its report (hidden
// again with the same key) is the machine's redacted report, and no identity
// value of the machine is left in any of its files.
TEST(Redaction, RedactedRecordingReplaysWithTheSameTokens)
{
    namespace fs = std::filesystem;
    const std::array<uint64_t, 2> key {0x1234, 0x5678};
    const QDir dir(QString::fromStdString(TestFixtures() + "/machines"));
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        SCOPED_TRACE(name.toStdString());
        const std::string source = PlantIdentity(RecordedMachine(name.toStdString()));
        const std::vector<TIdentity> identity = MachineIdentity(QString::fromStdString(source));
        ASSERT_GE(identity.size(), 2u);
        // A link named after the machine, as by-label and by-id links are.
        fs::create_directories(source + "/dev/disk/by-label");
        fs::create_symlink("../../vda", source + "/dev/disk/by-label/ws-7731-plant");
        QByteArray live;
        std::vector<platform::THiddenValue> hidden;
        {
            TTestWindow f(source, 96, false, [&](TMainOptions& o) {
                o.hidePersonal = true;
                o.redactKey = key;
                o.collectRedactions = true;
            });
            live = f->BuildReport(rfJson);
            hidden = f->HiddenValues();
        }
        ASSERT_FALSE(hidden.empty());
        const std::string redacted = MakeTempDir("redacted");
        fs::copy(source, redacted, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        const auto result = platform::RedactRecording(redacted, platform::TRedactor(key), hidden);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_GT(result.filesChanged, 0u);

        for (const TIdentity& id : identity)
            for (QDirIterator it(QString::fromStdString(redacted),
                                 QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                                 QDirIterator::Subdirectories);
                 it.hasNext();) {
                const QString path = it.next();
                EXPECT_FALSE(Contains(it.fileName(), id.value))
                    << id.value.toStdString() << " names " << path.toStdString();
                if (!it.fileInfo().isSymLink() && it.fileInfo().isFile()) {
                    EXPECT_FALSE(Contains(QString::fromLatin1(ReadAll(path)), id.value))
                        << id.value.toStdString() << " (from " << id.source.toStdString() << ") left in "
                        << path.toStdString();
                }
            }
        {
            TTestWindow f(redacted, 96, false, [&](TMainOptions& o) {
                o.hidePersonal = true;
                o.redactKey = key;
            });
            const QByteArray again = f->BuildReport(rfJson);
            const std::vector<TText> want = ReportTexts(live), got = ReportTexts(again);
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t i = 0; i < want.size(); ++i)
                EXPECT_EQ(got[i].text, want[i].text) << want[i].where.toStdString();
        }
        {
            // Shown without hiding, the replay has the tokens where the values were.
            TTestWindow f(redacted, 96, false);
            const QString text = QString::fromUtf8(f->BuildReport(rfTxt));
            EXPECT_TRUE(text.contains(QRegularExpression("host-[0-9a-f]{8}")));
            for (const TIdentity& id : identity)
                EXPECT_FALSE(Contains(text, id.value)) << id.value.toStdString();
        }
        fs::remove_all(source);
        fs::remove_all(redacted);
    }
}
