// What the desktop sees of the program: the installed entry and metadata
// match the running program, the manual matches --help, and the settings
// land in the XDG configuration folder.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QRegularExpression>
#include <QSettings>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "AppTestSupport.h"
#include "TestSupport.h"
#include "app/CommandLine.h"
#include "app/Config.h"
#include "app/uLanguageSetup.h"

namespace {

// The path is glued together from string literals at compile time, so VINTREL_SOURCE_DIR has to
// expand to a literal. The tests therefore read the data files of the source tree.
QString DataFile(const QString& name) { return QStringLiteral(VINTREL_SOURCE_DIR "/data/") + name; }

// A file that can't be opened is reported with its path, but the function still returns, with
// empty text, so the caller's own checks run and fail as well.
QString ReadText(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(f.readAll());
}

// "--option VALUE" (or "--option") per option, as each text documents them.
std::set<std::string> HelpOptions(const QString& usage)
{
    std::set<std::string> out;
    // An option row starts with exactly two blanks; "-h, " is matched but not captured. "
    // --export-xml FILE  Write" gives "--export-xml" and "FILE". Two blanks must separate the
    // option from its description: in "  --help  Show" the second blank stops the value group,
    // while a single one would let the "S" pass as a value.
    static const QRegularExpression row(QStringLiteral(R"(^  (?:-h, )?(--[a-z-]+)(?: ([A-Z]+(?: [A-Z]+)*))?)"),
                                        QRegularExpression::MultilineOption);
    for (auto it = row.globalMatch(usage); it.hasNext();) {
        const auto m = it.next();
        out.insert((m.captured(1) + (m.captured(2).isEmpty() ? "" : " " + m.captured(2))).toStdString());
    }
    return out;
}

// Takes the line after each .TP as a tag and reduces it to the "--option VALUE" form that
// HelpOptions yields, so that the two sets can be compared directly. Tags that don't begin with a
// dash are not options and are skipped.
std::set<std::string> ManPageOptions(const QString& roff)
{
    std::set<std::string> out;
    const QStringList lines = roff.split('\n');
    // Stopping one line early keeps the look at lines[i + 1] inside the list.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] != ".TP")
            continue;
        // The tag line of an entry: a font macro's arguments (quotes group
        // them; the alternating macros .BI, .BR, ... join them without blanks),
        // font escapes off, "\-" is "-".
        QString line = lines[i + 1];
        QString joiner = QStringLiteral(" ");
        // For .BI "\-\-export\-xml " FILE the macro has two letters, so the joiner becomes empty
        // and the blank between option and value comes from inside the quotes. A one-letter macro
        // such as .B keeps the blank as joiner.
        if (const auto macro = QRegularExpression(QStringLiteral(R"(^\.([BIR]{1,2}) )")).match(line); macro.hasMatch()) {
            if (macro.captured(1).size() == 2)
                joiner.clear();
            line = line.mid(macro.capturedLength());
        }
        QStringList words;
        static const QRegularExpression word(QStringLiteral(R"re("([^"]*)"|(\S+))re"));
        for (auto it = word.globalMatch(line); it.hasNext();) {
            const auto m = it.next();
            // capturedStart(1) is -1 when the quoted alternative took no part in the match; the
            // word is then in group 2.
            words << (m.capturedStart(1) >= 0 ? m.captured(1) : m.captured(2));
        }
        QString tag = words.join(joiner);
        // This has to come before the test for a leading dash: "\fB\-\-help\fR" turns into
        // "\-\-help" and then "--help", whereas a font escape left in front would get the entry
        // skipped.
        tag.remove(QRegularExpression(QStringLiteral(R"(\\f[BIRP])")));
        tag.replace(QStringLiteral("\\-"), QStringLiteral("-"));
        tag = tag.simplified();
        if (!tag.startsWith('-'))
            continue;
        tag.remove(QStringLiteral("-h, "));
        out.insert(tag.toStdString());
    }
    return out;
}

}  // namespace

TEST(DesktopIntegration, ManPageDocumentsExactlyTheOptionsOfHelp)
{
    const std::set<std::string> help = HelpOptions(QString::fromStdString(UsageText()));
    // If the usage text changed its layout, both sets could come out empty and compare equal. One
    // option with a value and one without show that the rows were really read.
    ASSERT_TRUE(help.count("--export-xml FILE") && help.count("--help")) << "usage text not understood";
    // Comparing whole sets catches an option missing on either side, and a value name spelled
    // differently.
    EXPECT_EQ(ManPageOptions(ReadText(DataFile("vintrel.1"))), help);
}

TEST(DesktopIntegration, DesktopEntryAndMetadataBelongToTheRunningProgram)
{
    // The compositor looks the window's id up as <id>.desktop.
    const QString id = QGuiApplication::desktopFileName();
    ASSERT_FALSE(id.isEmpty());
    const QString entry = ReadText(DataFile(id + ".desktop"));
    // With the multiline option both anchors bind to a single line, so "Exec=vintrel" followed by
    // arguments doesn't pass.
    EXPECT_TRUE(entry.contains(QRegularExpression(QStringLiteral("^Exec=vintrel$"), QRegularExpression::MultilineOption)));
    EXPECT_TRUE(entry.contains(QRegularExpression(QStringLiteral("^Icon=vintrel$"), QRegularExpression::MultilineOption)));

    const QString metainfo = ReadText(DataFile(id + ".metainfo.xml"));
    EXPECT_TRUE(metainfo.contains("<id>" + id + "</id>"));
    EXPECT_TRUE(metainfo.contains("<launchable type=\"desktop-id\">" + id + ".desktop</launchable>"));

    EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
    // An icon can be non-null and still have no picture to draw, so one is rendered too.
    EXPECT_FALSE(QGuiApplication::windowIcon().pixmap(48, 48).isNull());
}

// A new version needs its entry in each of them; nothing else would notice.
TEST(DesktopIntegration, ReleaseNotesAndManualNameThisVersion)
{
    const QString version = QStringLiteral(VINTREL_PROGRAM_VERSION);
    const QString metainfo = ReadText(DataFile(QGuiApplication::desktopFileName() + ".metainfo.xml"));
    // match() stops at the first release element, so the newest release has to stand at the top of
    // the list. Without any match captured(1) is empty and the comparison fails.
    const auto firstRelease = QRegularExpression(QStringLiteral(R"re(<release version="([^"]+)")re")).match(metainfo);
    EXPECT_EQ(firstRelease.captured(1), version) << "the metainfo's newest release";
    const QString changelog = ReadText(QStringLiteral(VINTREL_SOURCE_DIR "/packaging/changelog"));
    EXPECT_TRUE(changelog.startsWith("vintrel (" + version + ") ")) << "the package changelog's newest entry";
    const QString man = ReadText(DataFile(QStringLiteral("vintrel.1")));
    EXPECT_TRUE(man.startsWith(".TH VINTREL 1 ") && man.section('\n', 0, 0).contains("\"Vintrel " + version + "\""))
        << "the man page's header";
}

TEST(DesktopIntegration, StoredLanguageLandsInTheXdgConfigFolder)
{
    // The XDG base directory rule: $XDG_CONFIG_HOME, else ~/.config.
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        configHome = QDir::homePath() + "/.config";
    const QString file = configHome + "/Vintrel/Vintrel.conf";
    // A file left by an earlier run could already hold the expected line.
    QFile::remove(file);
    ASSERT_TRUE(AppTranslationSetup({}).saveStoredCode("fr"));
    // Read from the disk and not through QSettings, so that the folder, the file name and the
    // stored key are checked together.
    EXPECT_TRUE(ReadText(file).contains(QStringLiteral("CurrentLanguage=fr")));
    // Takes the French setting away again, so that later tests don't pick it up.
    QSettings("Vintrel", "Vintrel").remove("CurrentLanguage");
}
