// The main window's shared routines and the chart load, against the simulator.
#include "app/application.h"
#include "app/frmmain.h"
#include "main_window_waits.h"
#include "support/heartbeat.h"
#include "support/sim_fixture.h"
#include "support/time_budget.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

using namespace testsupport;

namespace {

// A status line is read whole: the label is wide enough for its text (with
// the outline), lies inside the window, and its tooltip holds the whole text.
void expectShownWhole(const controls::SkinLabel *label)
{
    const QString text = label->caption();
    EXPECT_GE(label->width() * 15, label->TextWidth(text)) << text.toStdString();
    EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry())) << text.toStdString();
    EXPECT_TRUE(label->toolTip().startsWith(text)) << label->toolTip().toStdString();
}

class MainWindowTest : public SimFixture {
protected:
    void SetUp() override
    {
        app::initApplication();
        SimFixture::SetUp();
    }
};

TEST(VersionText, PlainNumbersWithLiteralZero)
{
    EXPECT_EQ(app::frmMain::VersionText(2, 1, 7), "v 2.1.0.7"); // version 2.01.0007
    EXPECT_EQ(app::frmMain::VersionText(10, 0, 123), "v 10.0.0.123");
}

// The slide runs on a timer: the calls return at once and the panel passes
// through its positions while the window goes on answering.
TEST(WorkPanel, SlidesThroughTheLeftPositionsWithoutWaiting)
{
    app::initApplication();
    app::frmMain w;
    QList<int> lefts;
    QObject::connect(&w, &app::frmMain::workPanelMoved, [&](int left) { lefts.append(left); });
    const QList<int> in{10000, 9500, 9000, 8500, 8000, 7500, 7000, 6500, 6000, 5500, 5000, 4500};
    const QList<int> out{4200, 4700, 5200, 5700, 6200, 6700, 7200, 7700, 8200, 8700, 9200, 9700};
    w.WorkShow();
    EXPECT_EQ(lefts, QList<int>{10000}); // returned before the next step
    EXPECT_TRUE(w.picWork->isVisibleTo(&w));
    ASSERT_TRUE(waitUntil([&] { return !w.workPanelMoving(); }));
    EXPECT_EQ(lefts, in);
    EXPECT_EQ(w.picWork->x() * 15, 4500);

    lefts.clear();
    bool hidden = false;
    w.WorkHide([&] { hidden = !w.picWork->isVisibleTo(&w); });
    EXPECT_TRUE(w.picWork->isVisibleTo(&w));
    ASSERT_TRUE(waitUntil([&] { return hidden; }));
    EXPECT_EQ(lefts, out);

    // A load that ends during the slide in (a quick page): the slide out
    // waits for it, so that the panel passes through every position.
    lefts.clear();
    hidden = false;
    w.WorkShow();
    w.WorkHide([&] { hidden = !w.picWork->isVisibleTo(&w); });
    ASSERT_TRUE(waitUntil([&] { return hidden; }));
    EXPECT_EQ(lefts, in + out);

    // A second show replays the slide from 10000, also half way in; a show
    // during the slide out first ends it and runs what was to follow.
    lefts.clear();
    w.WorkShow();
    ASSERT_TRUE(waitUntil([&] { return lefts.size() >= 4; }));
    w.WorkShow();
    ASSERT_TRUE(waitUntil([&] { return !w.workPanelMoving(); }));
    EXPECT_EQ(lefts.mid(lefts.lastIndexOf(10000)), in);
    int followUps = 0;
    w.WorkHide([&] { ++followUps; });
    w.WorkShow();
    EXPECT_EQ(followUps, 1);
    ASSERT_TRUE(waitUntil([&] { return !w.workPanelMoving(); }));
    EXPECT_TRUE(w.picWork->isVisibleTo(&w));
    EXPECT_EQ(followUps, 1);
}

TEST(ErrorPanel, StaysUntilItsCloseButton)
{
    app::initApplication();
    app::frmMain w;
    EXPECT_FALSE(w.picError->isVisibleTo(&w));
    w.ShowError();
    w.WorkShow();
    bool hidden = false;
    w.WorkHide([&] { hidden = true; });
    ASSERT_TRUE(waitUntil([&] { return hidden; }));
    EXPECT_TRUE(w.picError->isVisibleTo(&w));
    emit w.CandyButton1->Click();
    EXPECT_FALSE(w.picError->isVisibleTo(&w));
}

TEST(MainWindow, ClosingItClosesEveryOtherWindow)
{
    app::initApplication();
    app::frmMain w;
    QWidget other;
    w.show();
    other.show();
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(other.isVisible());
}

TEST_F(MainWindowTest, LoadFillsTheChartAndDateLine)
{
    app::frmMain w;
    ASSERT_EQ(loadMain(w), true);
    EXPECT_EQ(w.capVersion->caption(), "v 2.1.0.7");
    EXPECT_EQ(w.lstTop->topLevelItemCount(), 100);
    EXPECT_EQ(w.lstTop->topLevelItem(99)->text(0), portalsim::catalogue()[99].title);
    EXPECT_EQ(w.lstTop->topLevelItem(99)->text(1), portalsim::catalogue()[99].artist);
    EXPECT_EQ(w.capTime->caption(), portal.options().chartDate + QStringLiteral("기준의 자료입니다.[실시간]"));
    expectShownWhole(w.capTime);
    EXPECT_FALSE(w.picWork->isVisibleTo(&w));
    EXPECT_EQ(w.picError->pos(), QPoint(168, 88));
    EXPECT_EQ(portal.server().requests().size(), 1);
}

// The chart is read with the head of the page that answered, not of the
// redirect before it: its charset decodes the Korean titles.
TEST_F(MainWindowTest, AChartBehindARedirectIsShownAsItIs)
{
    pointHostsAt(portal.baseUrl(), "redirect");
    app::frmMain w;
    ASSERT_EQ(loadMain(w), true);
    EXPECT_EQ(portal.server().requests().size(), 2);
    EXPECT_EQ(w.lstTop->topLevelItemCount(), 100);
    EXPECT_EQ(w.lstTop->topLevelItem(0)->text(0), portalsim::catalogue()[0].title);
    EXPECT_EQ(w.capTime->caption(), portal.options().chartDate + QStringLiteral("기준의 자료입니다.[실시간]"));
}

TEST_F(MainWindowTest, ShortChartReloadsUpToTheBoundThenKeepsTheLastListing)
{
    pointHostsAt(portal.baseUrl(), "rows98");
    app::frmMain w;
    ASSERT_EQ(loadMain(w), true);
    EXPECT_EQ(portal.server().requests().size(), app::frmMain::kChartAttempts);
    EXPECT_EQ(w.lstTop->topLevelItemCount(), 98);
    EXPECT_FALSE(w.picWork->isVisibleTo(&w));
}

TEST_F(MainWindowTest, ChartWithoutDateHidesTheBusyPanelAndKeepsTheDesignText)
{
    pointHostsAt(portal.baseUrl(), "nodate");
    app::frmMain w;
    ASSERT_EQ(loadMain(w), true);
    EXPECT_EQ(w.lstTop->topLevelItemCount(), 100);
    EXPECT_EQ(w.capTime->caption(), QStringLiteral("로딩중..."));
    EXPECT_FALSE(w.picWork->isVisibleTo(&w));
}

// A failed chart load is not tried again: it ends at once (or when its
// budget runs out) with the cause in the date line and the busy panel gone.
TEST_F(MainWindowTest, FailedChartLoadsAreToldInTheDateLine)
{
    struct Case {
        const char *variants; // empty: nothing listens (refused)
        QString cause;
        qint64 maxMs;
    } cases[] = {
        {"", QStringLiteral("연결 거부"), 1500},
        {"fail", QStringLiteral("서버 오류 HTTP 500"), 1500},
        {"hang", QStringLiteral("2초 안에 다 받지 못함"), 3000},
        {"drip", QStringLiteral("2초 안에 다 받지 못함"), 3000},
        {"deepnest", QStringLiteral("페이지를 처리하는 데 2초를 넘김"), 3500},
        {"manyrows", QStringLiteral("차트에 곡이 1000개보다 많음"), 3000}, // no chart, and no list that holds the window
        {"nestedrows", QStringLiteral("페이지가 너무 복잡함"), 3000}, // rows inside rows, 30,000 deep
        {"status300", QStringLiteral("이동할 주소가 없는 응답 HTTP 300"), 1500},
        {"status302", QStringLiteral("잘못된 이동 응답"), 1500}, // no address to move to
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variants);
        pointHostsAtVariantsOrNowhere(c.variants);
        portal.server().clearRequests();
        app::frmMain w;
        w.setChartBudgetMs(2000);
        testsupport::Heartbeat heartbeat; // the window keeps answering while it waits
        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(loadMain(w), false);
        const qint64 elapsed = clock.elapsed();
        EXPECT_EQ(w.capTime->caption(), QStringLiteral("차트를 불러오지 못했습니다 (%1)").arg(c.cause));
        expectShownWhole(w.capTime);
        EXPECT_LT(elapsed, testsupport::timeBudgetMs(c.maxMs));
        EXPECT_LT(heartbeat.longestGapMs(), testsupport::timeBudgetMs(1000));
        EXPECT_FALSE(w.picWork->isVisibleTo(&w));
        EXPECT_EQ(w.lstTop->topLevelItemCount(), 0);
        EXPECT_LE(portal.server().requests().size(), 1); // no reload after a failure
    }
}

// Run by hand: the time from start to the chart's failure line with the
// program's own budget, for a refused and a hanging chart host.
TEST_F(MainWindowTest, DISABLED_ChartFailureTimesWithTheFullBudget)
{
    for (const char *variants : {"", "hang"}) {
        pointHostsAtVariantsOrNowhere(variants);
        QElapsedTimer clock;
        clock.start();
        app::frmMain w;
        loadMain(w);
        std::printf("%s: %lld ms to \"%s\"\n", *variants ? variants : "refused", clock.elapsed(),
                    qPrintable(w.capTime->caption()));
        EXPECT_LT(clock.elapsed(), 35000);
    }
}

TEST_F(MainWindowTest, TheChartIsLoadedAgainWithF5OrADoubleClickOnTheDateLine)
{
    pointHostsAt(portal.baseUrl(), "fail");
    app::frmMain w;
    ASSERT_EQ(loadMain(w), false);
    ASSERT_EQ(w.capTime->caption(), QStringLiteral("차트를 불러오지 못했습니다 (서버 오류 HTTP 500)"));

    pointHostsAt(portal.baseUrl());
    w.lstTop->setFocus();
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier); // not taken by the list: reaches the window
    EXPECT_EQ(untilFinished(w, &app::frmMain::chartFinished, [&] { QApplication::sendEvent(w.lstTop, &f5); }), true);
    EXPECT_EQ(w.lstTop->topLevelItemCount(), 100);
    EXPECT_EQ(w.capTime->caption(), portal.options().chartDate + QStringLiteral("기준의 자료입니다.[실시간]"));

    pointHostsAt("http://127.0.0.1:1");
    const QPoint middle = w.capTime->rect().center();
    QMouseEvent press(QEvent::MouseButtonDblClick, middle, w.capTime->mapToGlobal(middle), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(untilFinished(w, &app::frmMain::chartFinished, [&] { QApplication::sendEvent(w.capTime, &press); }),
              false);
    EXPECT_EQ(w.capTime->caption(), QStringLiteral("차트를 불러오지 못했습니다 (연결 거부)"));
    EXPECT_EQ(w.lstTop->topLevelItemCount(), 100); // the chart shown stays
}

// Closing the window during the chart load (asking for its first page, or
// sliding its busy panel out) lets the load go: nothing more is asked or shown.
TEST_F(MainWindowTest, ClosingTheWindowDuringTheChartLoadEndsIt)
{
    // Each window asks with a variant of its own ("first", "second"; the
    // server ignores them): a request of the first that reaches the server
    // late is not counted as the second's.
    const auto requestsOf = [&](const char *window) {
        qsizetype n = 0;
        for (const auto &r : portal.server().requests())
            n += r.hasVariant(window) ? 1 : 0;
        return n;
    };
    pointHostsAt(portal.baseUrl(), "slow,rows98,first"); // would be loaded again and again
    {
        app::frmMain w; // made and destroyed during its load: the load goes with it
        w.refreshTop();
    }
    pointHostsAt(portal.baseUrl(), "slow,rows98,second");
    {
        app::frmMain w;
        w.show();
        int finished = 0;
        QObject::connect(&w, &app::frmMain::chartFinished, [&] { ++finished; });
        w.refreshTop();
        ASSERT_TRUE(waitUntil([&] { return requestsOf("second") == 1; }));
        w.close();
        EXPECT_FALSE(w.loadRunning());
        EXPECT_FALSE(w.picWork->isVisibleTo(&w));
        EXPECT_FALSE(w.W->Busy());
        QCoreApplication::processEvents();
        EXPECT_EQ(finished, 0);
        EXPECT_EQ(requestsOf("second"), 1);
    }
    pointHostsAt(portal.baseUrl());
    app::frmMain w;
    w.show();
    int finished = 0;
    QObject::connect(&w, &app::frmMain::chartFinished, [&] { ++finished; });
    w.refreshTop();
    ASSERT_TRUE(waitUntil([&] { return w.lstTop->topLevelItemCount() == 100; }));
    ASSERT_TRUE(w.loadRunning()); // the panel is still sliding out
    w.close();
    EXPECT_FALSE(w.picWork->isVisibleTo(&w));
    EXPECT_FALSE(w.loadRunning());
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 0);
}

// A chart host that answers with a page listing no songs (a notice page).
class ChartPageWithoutSongsTest : public MainWindowTest {
protected:
    void addRoutes(portalsim::HttpServer &server) override
    {
        server.route("/nosongs/chart/", [](const portalsim::Request &) {
            portalsim::Response r;
            r.body = "<html><body><p>notice</p></body></html>";
            return r;
        });
    }
};

// A chart page without songs is told, not shown as a list still loading; a
// later load that lists the chart takes the failure line away even when its
// page has no date.
TEST_F(ChartPageWithoutSongsTest, IsToldAndALaterChartClearsTheLine)
{
    pointHostsAt(portal.baseUrl() + "/nosongs");
    app::frmMain w;
    ASSERT_EQ(loadMain(w), false);
    EXPECT_EQ(w.lstTop->topLevelItemCount(), 0);
    EXPECT_EQ(w.capTime->caption(), QStringLiteral("차트를 불러오지 못했습니다 (차트에 곡이 없음)"));
    EXPECT_FALSE(w.capTime->toolTip().isEmpty()); // how to load it again

    pointHostsAt(portal.baseUrl(), "nodate");
    EXPECT_EQ(untilFinished(w, &app::frmMain::chartFinished, [&] { w.refreshTop(); }), true);
    EXPECT_EQ(w.lstTop->topLevelItemCount(), 100);
    EXPECT_EQ(w.capTime->caption(), QString());
    EXPECT_TRUE(w.capTime->toolTip().isEmpty());
}

TEST_F(MainWindowTest, SecondLoadIsRefusedWhileOneRuns)
{
    pointHostsAt(portal.baseUrl(), "slow");
    app::frmMain w;
    int finished = 0;
    QObject::connect(&w, &app::frmMain::chartFinished, [&] { ++finished; });
    EXPECT_EQ(untilFinished(w, &app::frmMain::chartFinished, [&] {
                  w.refreshTop();
                  ASSERT_TRUE(w.loadRunning());
                  w.refreshTop();
              }),
              true);
    EXPECT_EQ(portal.server().requests().size(), 1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(w.lstTop->topLevelItemCount(), 100);
}

} // namespace

// Hand-run: the time from creating the main window to its 100 chart rows
// (the start-up path, with every icon decoded), median of seven runs, and the
// part of it the window takes to be made and shown.
TEST_F(MainWindowTest, DISABLED_StartUpTimeToTheFullChart)
{
    std::vector<qint64> times;
    std::vector<qint64> shown;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer clock;
        clock.start();
        app::frmMain w;
        w.show();
        shown.push_back(clock.nsecsElapsed() / 1000);
        w.Load();
        ASSERT_TRUE(waitUntil([&] { return w.lstTop->topLevelItemCount() == 100; }, 20000));
        times.push_back(clock.nsecsElapsed() / 1000);
        ASSERT_TRUE(waitUntil([&] { return !w.loadRunning(); }));
    }
    std::sort(times.begin(), times.end());
    std::sort(shown.begin(), shown.end());
    std::printf("start-up to 100 chart rows: median %.1f ms (min %.1f, max %.1f); window made and shown: median %.1f ms\n",
                times[3] / 1000.0, times.front() / 1000.0, times.back() / 1000.0, shown[3] / 1000.0);

    // The part the icons take: the main window's three icon controls made
    // from its definition (icon decode and layout) and painted once.
    const controls::WindowDefinition definition = controls::loadWindowDefinition(QStringLiteral(":/forms/frmMain.def"));
    std::vector<qint64> icons;
    for (int run = 0; run < 7; ++run) {
        QWidget host;
        host.resize(200, 100);
        host.show();
        QElapsedTimer clock;
        clock.start();
        for (const char *name : {"aicAlphaImage1", "aicAlphaImage2", "aicAlphaImage3"})
            controls::makeImage(&host, definition, QString::fromLatin1(name), QRect(0, 0, 48, 48))->show();
        icons.push_back(clock.nsecsElapsed() / 1000);
    }
    std::sort(icons.begin(), icons.end());
    std::printf("three icon controls made and painted: median %.2f ms\n", icons[3] / 1000.0);
}
