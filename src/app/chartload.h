#pragma once
// Loading the real-time chart, as one job: start(), then a listed() for every
// page read and exactly one finished() (unless stop() comes first).
//
//   app::ChartLoad load(&host);
//   connect(&load, &ChartLoad::listed, [](const QList<sources::ChartRow> &rows) { ... fill the list ... });
//   connect(&load, &ChartLoad::finished, [](const ChartLoadResult &r) { ... date line or failure ... });
//   load.start(sources::ChartURL(), attempts, budgetMs);
//
// A page listing fewer than a whole chart's rows is loaded again, up to
// `attempts` pages; a failed request, or a page listing more than
// sources::kMaxChartRows rows (TooLarge, nothing listed), ends the job at
// once. Every attempt shares one time budget: each page gets what is left of
// it. The page host's own bounds are put back when the job ends or is stopped.
#include "platform/pagehost/pagehost.h"
#include "sources/chart.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <optional>

namespace app {

struct ChartLoadResult {
    platform::Error error;       // why no chart could be shown (the reason in Korean); none when one was
    std::optional<QString> date; // the last page's date span text, when it has one
    int rows = 0;                // rows of the last page read

    bool failed() const { return bool(error); }
};

class ChartLoad : public QObject {
    Q_OBJECT
public:
    explicit ChartLoad(platform::PageHost *host, QObject *parent = nullptr);
    ~ChartLoad() override;

    void start(const QString &url, int attempts, int budgetMs);
    // Lets the running load go; no signal follows.
    void stop();
    bool running() const { return m_running; }

signals:
    void listed(const QList<sources::ChartRow> &rows);
    void finished(const app::ChartLoadResult &result);

private:
    void requestPage();
    void pageLoaded();
    void end(const ChartLoadResult &result);
    void releaseHost();

    QPointer<platform::PageHost> m_host; // may go first when both are children of one window
    QMetaObject::Connection m_complete;
    QString m_url;
    QString m_currentTitle; // kept across the pages of one load
    QDeadlineTimer m_budget;
    int m_attemptsLeft = 0;
    int m_hostTimeoutMs = 0;
    int m_hostBuildLimitMs = 0;
    bool m_running = false;
};

} // namespace app
