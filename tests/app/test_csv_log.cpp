// --log-csv on a replay: the header, complete lines, and a file that holds
// another column set refused.

#include <gtest/gtest.h>

#include <QFile>
#include <atomic>
#include <thread>

#include "TestSupport.h"
#include "AppTestSupport.h"
#include "app/uCsvLog.h"
#include "platform/Host.h"

TEST(CsvLog, HeaderAndOneCompleteLinePerPassOnAReplay)
{
    const auto host = platform::makeSnapshotHost(RecordedMachine());
    const std::string file = MakeTempDir("csv") + "/log.csv";
    std::atomic<bool> stop {false};
    std::string error;
    ASSERT_EQ(RunCsvLog(*host, {file, 0.1, 1.5}, stop, error), 0) << error;
    // A second run appends below the same header.
    ASSERT_EQ(RunCsvLog(*host, {file, 0.1, 0.5}, stop, error), 0) << error;

    const QStringList lines = QString::fromStdString(ReadFileBytes(file)).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    const QStringList header = lines[0].split(',');
    const int cpus = 15;  // the recorded guest's processors
    ASSERT_GE(header.size(), 1 + 2 * cpus + 1);
    EXPECT_EQ(header[1], "cpu0_usage_pct");
    EXPECT_EQ(header[cpus + 1], "cpu0_clock_mhz");
    EXPECT_EQ(header[2 * cpus + 1], "cpu_temp_c");
    for (int i = 2 * cpus + 2; i < header.size(); ++i)  // one per display adapter
        EXPECT_EQ(header[i], QString("gpu%1_util_pct").arg(i - 2 * cpus - 2));
    // 1.5 s and 0.5 s at 0.1 s: at most 20 passes, the first of each run
    // without usage.
    EXPECT_LE(lines.size() - 1, 20);
    EXPECT_EQ(lines.count(lines[0]), 1);
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cols = lines[i].split(',');
        ASSERT_EQ(cols.size(), header.size()) << lines[i].toStdString();
        EXPECT_TRUE(QDateTime::fromString(cols[0], Qt::ISODateWithMs).isValid()) << cols[0].toStdString();
        bool ok = false;
        const double usage = cols[1].toDouble(&ok);
        EXPECT_TRUE(ok && usage >= 0 && usage <= 100) << lines[i].toStdString();
        for (int c = 2 * cpus + 1; c < cols.size(); ++c) {
            cols[c].toDouble(&ok);
            EXPECT_TRUE(cols[c].isEmpty() || ok) << lines[i].toStdString();
        }
    }

    // A stop request ends a run without a duration.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    EXPECT_EQ(RunCsvLog(*host, {file, 0.1, 0}, stop, error), 0) << error;
    stopper.join();

    // Another column set under this header would not line up.
    WriteFileBytes(file, "time,other\n1,2\n");
    stop = false;
    EXPECT_EQ(RunCsvLog(*host, {file, 0.1, 0.2}, stop, error), 1);
    EXPECT_NE(error.find("other columns"), std::string::npos) << error;
    EXPECT_EQ(ReadFileBytes(file), "time,other\n1,2\n");
}
