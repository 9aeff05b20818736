// Download throughput of the window's 2 KB chunk loop against curl on the same
// 200 MB file. Disabled by default (it moves 400 MB); run it with
//   test_download --gtest_also_run_disabled_tests --gtest_filter='*Throughput*'
#include "download/frmdownload.h"
#include "platform/dialogs.h"
#include "support/sim_fixture.h"
#include "window_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>
#include <sys/resource.h>

using namespace testsupport;

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class WindowThroughput : public SimFixture {};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

TEST_F(WindowThroughput, DISABLED_Download200MBAgainstCurl)
{
    QTemporaryDir folder;
    const QString url = portal.baseUrl() + "/files/big200m.mp3";
    const qint64 size = 200LL * 1024 * 1024;
    const double megabytes = size / 1048576.0;

    platform::ScopedDialogAnswers answers;
    download::frmDownload w;
    w.txtPath->setText(folder.path());
    QString address = url;
    readyDown(w, address);
    // The generated file is no real MP3: the player would scan all of it for
    // frames in parallel. Measure the download loop alone.
    w.W->controls().stop();

    // Alternating rounds, so that neither side always runs on a machine the
    // other has just loaded with dirty pages.
    std::vector<double> ours, curls;
    const int rounds = qEnvironmentVariableIsSet("SORIMBA_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("SORIMBA_BENCH_ROUNDS") : 3;
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(folder.filePath("big200m.mp3"));
        QElapsedTimer clock;
        clock.start();
        const double cpu0 = cpuSeconds();
        downloadAndWait(w, 120000);
        const double seconds = clock.elapsed() / 1000.0;
        const double cpu = cpuSeconds() - cpu0; // includes the simulator's thread
        ASSERT_EQ(answers.messages().last().title, QStringLiteral("성공"));
        ASSERT_EQ(QFileInfo(folder.filePath("big200m.mp3")).size(), size);
        ours.push_back(megabytes / seconds);
        std::printf("window: %.1f MB/s (%.2f s, %.2f s CPU with the simulator)\n", ours.back(), seconds, cpu);

        QFile::remove(folder.filePath("curl.bin"));
        QProcess curl;
        clock.restart();
        curl.start("curl", {"-s", "-o", folder.filePath("curl.bin"), url});
        ASSERT_TRUE(curl.waitForFinished(120000));
        const double curlSeconds = clock.elapsed() / 1000.0;
        ASSERT_EQ(QFileInfo(folder.filePath("curl.bin")).size(), size);
        curls.push_back(megabytes / curlSeconds);
        std::printf("curl:   %.1f MB/s (%.2f s)\n", curls.back(), curlSeconds);
    }
    const double bestOurs = *std::max_element(ours.begin(), ours.end());
    const double bestCurl = *std::max_element(curls.begin(), curls.end());
    std::printf("best:   window %.1f MB/s, curl %.1f MB/s, ratio %.2f\nmedian: window %.1f MB/s, curl %.1f MB/s, ratio %.2f\n",
                bestOurs, bestCurl, bestOurs / bestCurl, median(ours), median(curls), median(ours) / median(curls));
}

} // namespace
