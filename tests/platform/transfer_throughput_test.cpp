// Throughput of the download loop's pattern: 200 MB from the in-process
// simulator, read in 2 KB pieces whenever bytes came and written to a file,
// against `curl -o` on the same address. Disabled by default (run with
// --gtest_also_run_disabled_tests --gtest_filter='*Throughput*').
#include "platform/transfer/transfercontrol.h"
#include "portal-sim/portal.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <vector>

namespace {

// Adds user and system time from getrusage for the given scope into seconds; for example 1 s and
// 500000 µs of user time plus 250000 µs of system time gives 1.75.
double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Takes the vector by value so the sort leaves the caller's list alone; empty gives 0, an odd
// count gives the middle value, and an even count averages the two middle ones, so {3,1,4,2} gives
// (2+3)/2 = 2.5.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

TEST(TransferThroughput, DISABLED_Download200MBAgainstCurl)
{
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    // Without curl there is nothing to compare against, so the test is skipped rather than failed.
    if (curl.isEmpty())
        GTEST_SKIP() << "curl not found";
    portalsim::Portal portal;
    ASSERT_TRUE(portal.start());
    const QString url = portal.baseUrl() + QStringLiteral("/files/big200m.mp3");
    QTemporaryDir dir;
    // 200 MiB, 209715200 bytes: the size both the file written here and curl's file must reach.
    const qint64 expected = 200LL * 1024 * 1024;

    // Three rounds each, best rate kept, alternating so that neither side
    // gets a warm-up advantage.
    double bestOurs = 0, bestCurl = 0, oursCpu = 0, curlCpu = 0;
    std::vector<double> oursRates, curlRates;
    // The environment variable, when set, replaces the default of three rounds.
    const int rounds = qEnvironmentVariableIsSet("SORIMBA_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("SORIMBA_BENCH_ROUNDS") : 3;
    for (int round = 0; round < rounds; ++round) {
        {
            platform::TransferControl ine;
            QFile out(dir.filePath(QStringLiteral("ours.bin")));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QElapsedTimer clock;
            clock.start();
            // Thread CPU time counts only the UI thread doing the reads and writes; the
            // whole-process delta minus it is the Qt network and in-process server threads, as the
            // report line below splits them.
            const double cpu0 = cpuSeconds(RUSAGE_THREAD);
            const double all0 = cpuSeconds(RUSAGE_SELF);
            // Read as the download window does: what came, 2 KB at a time,
            // back in the event loop in between.
            const auto drain = [&] {
                while (ine.bytesAvailable() > 0)
                    out.write(ine.read(2048));
            };
            // Draining on state changes too writes the bytes still waiting when the transfer moves
            // to its end state.
            QObject::connect(&ine, &platform::TransferControl::bodyReadable, drain);
            QObject::connect(&ine, &platform::TransferControl::stateChanged, drain);
            QSignalSpy changes(&ine, &platform::TransferControl::stateChanged);
            ine.Execute(url);
            QDeadlineTimer deadline(120000);
            // Waits only while the transfer is still connecting or receiving, for at most 120 s,
            // waking on each state change.
            while ((ine.state() == platform::TransferControl::State::Connecting ||
                    ine.state() == platform::TransferControl::State::Receiving) &&
                   !deadline.hasExpired())
                changes.wait(int(std::max<qint64>(1, deadline.remainingTime())));
            EXPECT_EQ(ine.state(), platform::TransferControl::State::Finished);
            out.close();
            const double seconds = clock.nsecsElapsed() / 1e9;
            const double cpu = cpuSeconds(RUSAGE_THREAD) - cpu0;
            const double all = cpuSeconds(RUSAGE_SELF) - all0;
            EXPECT_EQ(out.size(), expected);
            // Rate in decimal MB/s: 209715200 bytes in 2.0 s gives about 104.9.
            const double rate = expected / seconds / 1e6;
            oursRates.push_back(rate);
            // The best round's CPU time is kept with its rate, so the summary pairs them.
            if (rate > bestOurs) {
                bestOurs = rate;
                oursCpu = cpu;
            }
            std::printf("transfer control: %.1f MB/s (%.2f s, CPU: UI thread %.2f s, Qt network and server threads %.2f s)\n",
                        rate, seconds, cpu, all - cpu);
        }
        {
            QElapsedTimer clock;
            clock.start();
            // Children's usage only grows once curl has exited and been waited for, which
            // QProcess::execute does before returning; the process's own delta is the simulator
            // serving curl.
            const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
            const double server0 = cpuSeconds(RUSAGE_SELF);
            const int rc = QProcess::execute(curl, {QStringLiteral("-s"), QStringLiteral("-o"),
                                                    dir.filePath(QStringLiteral("curl.bin")), url});
            const double seconds = clock.nsecsElapsed() / 1e9;
            const double cpu = cpuSeconds(RUSAGE_CHILDREN) - cpu0;
            const double server = cpuSeconds(RUSAGE_SELF) - server0;
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(QFile(dir.filePath(QStringLiteral("curl.bin"))).size(), expected);
            const double rate = expected / seconds / 1e6;
            curlRates.push_back(rate);
            if (rate > bestCurl) {
                bestCurl = rate;
                curlCpu = cpu;
            }
            std::printf("curl -o:          %.1f MB/s (%.2f s, CPU: curl %.2f s, server thread %.2f s)\n", rate, seconds, cpu, server);
        }
    }
    std::printf("best: ours %.1f MB/s (CPU %.2f s), curl %.1f MB/s (CPU %.2f s), ratio %.2f\n",
                bestOurs, oursCpu, bestCurl, curlCpu, bestOurs / bestCurl);
    // On a shared machine single runs swing widely; the medians decide.
    const double oursMedian = median(oursRates);
    const double curlMedian = median(curlRates);
    std::printf("median: ours %.1f MB/s, curl %.1f MB/s, ratio %.2f\n", oursMedian, curlMedian,
                oursMedian / curlMedian);
    // The medians, not the best rounds, decide: ours must reach at least 80% of curl's rate.
    EXPECT_GE(oursMedian / curlMedian, 0.8);
}

} // namespace
