// The JSON report: its shape on a hand-built page, the schema on every
// recorded machine, and keys that read the same in every language.

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "AppTestSupport.h"
#include "TestSupport.h"
#include "app/uReportJson.h"
#include "app/uTranslate.h"

namespace {

// The empty path comes first, then one path per directory of recordings. Sorting by name keeps the
// order of runs the same on each file system, and a newly added recording joins the test by
// itself.
std::vector<std::string> Machines()
{
    std::vector<std::string> machines {""};  // a machine that yields nothing
    const QDir dir(QString::fromStdString(TestFixtures() + "/machines"));
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        machines.push_back(RecordedMachine(name.toStdString()));
    return machines;
}

// Section > group > row keys, and grid column keys, in page order.
void CollectKeys(const QJsonArray& groups, const QString& path, QStringList& out)
{
    // A group adds its own path, then its rows, its grid columns and last its nested groups, so
    // two reports can be compared position by position. With path "disk", a group "a" holding a
    // row "b" gives "disk > a" and "disk > a > b". A missing key reads as an empty string.
    for (const QJsonValue& gv : groups) {
        const QJsonObject g = gv.toObject();
        const QString at = path + " > " + g["key"].toString();
        out << at;
        for (const QJsonValue& r : g["rows"].toArray())
            out << at + " > " + r.toObject()["key"].toString();
        for (const QJsonValue& grid : g["grids"].toArray())
            for (const QJsonValue& c : grid.toObject()["columns"].toArray())
                out << at + " | " + c.toObject()["key"].toString();
        CollectKeys(g["groups"].toArray(), at, out);
    }
}

QStringList Keys(const QByteArray& json)
{
    QStringList out;
    // Text that does not parse gives an empty object and so an empty list, not an error.
    for (const QJsonValue& s : QJsonDocument::fromJson(json).object()["sections"].toArray())
        CollectKeys(s.toObject()["groups"].toArray(), s.toObject()["key"].toString(), out);
    return out;
}

// The validator's complaints about `files` against docs/report.schema.json;
// nullopt when python3-jsonschema is missing.
std::optional<std::string> SchemaErrors(const QStringList& files)
{
    // Exit code 3 stands for the missing module, 1 for complaints and 0 for none. An uncaught
    // Python exception, such as for a file that is no JSON, also ends with 1. With -c, sys.argv[1]
    // is the first argument after the script: the schema, with the reports behind it.
    const char* script = R"(
import json, sys
try:
    import jsonschema
except ImportError:
    sys.exit(3)
schema = json.load(open(sys.argv[1]))
v = jsonschema.Draft202012Validator(schema)
bad = 0
for f in sys.argv[2:]:
    for e in v.iter_errors(json.load(open(f, encoding="utf-8"))):
        bad += 1
        print(f, "/".join(map(str, e.absolute_path)), e.message[:200])
sys.exit(1 if bad else 0)
)";
    QProcess p;
    p.start("python3", QStringList {"-c", script, QString(VINTREL_SOURCE_DIR) + "/docs/report.schema.json"} + files);
    if (!p.waitForFinished(60000))
        return "the validator did not finish";
    // The exit code means something only after a normal exit, so that is asked first.
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 3)
        return std::nullopt;
    return p.exitCode() == 0 ? std::string() : (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
}

}  // namespace

TEST(JsonReport, GroupsNestUnderTheirBannerWithRowsFlagsAndGrids)
{
    TTestWindow f;
    f->ClearPage();
    f->AddGroup(" Lead", false);  // before any banner: a group of its own
    f->AddGroup("Disk", true);
    f->AddRow("Model ", "A <&> \"b\"");
    f->AddLiveRow("Usage", "5 %");
    f->AddWrappedRow("Note", "wrapped");
    // The 3 counts the header row: captions sit in row 0, data in rows 1 and 2. SetCell takes the
    // column, then the row. Cell (1, 2) stays unset, which the report must give as an empty
    // string.
    TGridCells* grid = f->AddGrid(3, {"Name", "Size"}, {50, 50});
    grid->SetCell(0, 1, "p1");
    grid->SetCell(1, 1, "1 GB");
    grid->SetCell(0, 2, "p2");
    f->AddGroup("Partitions", false);
    f->AddRow("Count", "2");
    f->AddGroup("Next", true);
    const QJsonArray groups = ReadJsonPage(f->PageContent());

    // Lead, Disk and Next. Partitions is not counted, since a group added with false goes under
    // the banner before it. ASSERT ends the test here when the count is off, before elements are
    // read by index.
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0]["title"], "Lead");
    EXPECT_EQ(groups[0]["banner"], false);
    const QJsonObject disk = groups[1].toObject();
    EXPECT_EQ(disk["title"], "Disk");  // the banner's spaces are layout, not title
    const QJsonArray rows = disk["rows"].toArray();
    ASSERT_EQ(rows.size(), 3);
    // Compares the whole object, so one member too many or too few fails as well. The caption's
    // trailing space is gone; markup characters and quotes come back as they went in.
    EXPECT_EQ(rows[0].toObject(), (QJsonObject {{"key", "Model"}, {"caption", "Model"}, {"value", "A <&> \"b\""},
                                                {"live", false}, {"wrapped", false}}));
    EXPECT_EQ(rows[1]["live"], true);
    EXPECT_EQ(rows[2]["wrapped"], true);
    EXPECT_EQ(rows[2]["value"], "wrapped");
    const QJsonObject g = disk["grids"][0].toObject();
    EXPECT_EQ(g["columns"][1]["caption"], "Size");
    EXPECT_EQ(g["rows"].toArray(), (QJsonArray {QJsonArray {"p1", "1 GB"}, QJsonArray {"p2", ""}}));
    ASSERT_EQ(disk["groups"].toArray().size(), 1);
    EXPECT_EQ(disk["groups"][0]["title"], "Partitions");
    EXPECT_EQ(disk["groups"][0]["rows"][0]["value"], "2");
    EXPECT_EQ(groups[2]["title"], "Next");
}

// Every recorded machine in every shipped language, plain and with personal
// data hidden: the schema holds, and the keys are the same in each.
TEST(JsonReport, EveryRecordedMachineInEveryLanguageMatchesTheSchemaWithTheSameKeys)
{
    const QString dir = QString::fromStdString(MakeTempDir("json"));
    QStringList files;
    LoadShippedTranslations("en");
    const int languages = TranslationTable().ColumnCount();
    ASSERT_GE(languages, 2);
    for (const std::string& machine : Machines()) {
        TTestWindow f(machine, 96, false, [](TMainOptions& o) { o.hidePersonal = true; });
        // Filled by the first report, column 0 with nothing hidden; the machine's later reports
        // are held against it.
        QStringList english;
        for (int column = 0; column < languages; ++column) {
            const QString code = QString::fromStdString(TranslationTable().codes[static_cast<std::size_t>(column)]);
            ASSERT_TRUE(f->SetReportLanguage(code));
            for (const bool hide : {false, true}) {
                f->SetHidePersonalData(hide);
                const QByteArray json = f->BuildReport(rfJson);
                const QJsonObject root = QJsonDocument::fromJson(json).object();
                EXPECT_EQ(root["language"].toString(), code);
                EXPECT_EQ(root["personalDataHidden"].toBool(), hide);
                // The running number keeps names apart when machines share language and flag. The
                // flag prints as 0 or 1, as in 0-en-0.json and 1-en-1.json.
                const QString file = QString("%1/%2-%3-%4.json").arg(dir).arg(files.size()).arg(code).arg(hide);
                WriteFileBytes(file.toStdString(), json.toStdString());
                files << file;
                const QStringList keys = Keys(json);
                if (english.isEmpty())
                    english = keys;
                // Only the first difference, with where it is.
                for (int i = 0; i < std::min(keys.size(), english.size()); ++i)
                    if (keys[i] != english[i]) {
                        ADD_FAILURE() << machine << " in " << code.toStdString() << ": " << keys[i].toStdString()
                                      << " where English has " << english[i].toStdString();
                        break;
                    }
                // The loop stops at the end of the shorter list, so a report that merely lacks the
                // last keys, or has more, shows up here.
                EXPECT_EQ(keys.size(), english.size()) << machine << " " << code.toStdString();
            }
        }
        // The window's language is untouched by reports in others.
        EXPECT_EQ(CurrentLanguageCode(), "en");
        EXPECT_EQ(f->PageTitle(), "Summary");
    }
    const auto errors = SchemaErrors(files);
    // Must come after the validator has read the files and before the skip, which returns from the
    // test at once.
    QDir(dir).removeRecursively();
    if (!errors)
        GTEST_SKIP() << "python3-jsonschema is not installed (scripts/install-deps installs it)";
    EXPECT_EQ(*errors, "");
}
