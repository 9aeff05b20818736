/*
 * Drives the page host through repeated loads of one chart address. start() saves the host's own
 * timeout and build limit, connects its documentComplete to pageLoaded() and requests the first
 * page. Each page read is emitted through listed(); a short page is requested again while attempts
 * and budget remain. end() and stop() both go through releaseHost(), which disconnects and puts
 * the saved bounds back, but only end() emits finished().
 */
#include "app/chartload.h"

namespace app {

ChartLoad::ChartLoad(platform::PageHost *host, QObject *parent) : QObject(parent), m_host(host) {}

ChartLoad::~ChartLoad()
{
    stop();
}

void ChartLoad::start(const QString &url, int attempts, int budgetMs)
{
    // A running job is stopped first, so the bounds saved below are the host's own and not the
    // previous job's.
    stop();
    m_running = true;
    m_url = url;
    m_currentTitle.clear();
    m_attemptsLeft = attempts;
    m_budget.setRemainingTime(budgetMs);
    m_hostTimeoutMs = m_host->timeoutMs();
    m_hostBuildLimitMs = m_host->buildLimitMs();
    m_complete = connect(m_host, &platform::PageHost::documentComplete, this, &ChartLoad::pageLoaded);
    requestPage();
}

void ChartLoad::stop()
{
    if (!m_running)
        return;
    if (m_host)
        m_host->Stop();
    releaseHost();
}

void ChartLoad::releaseHost()
{
    m_running = false;
    disconnect(m_complete);
    if (!m_host)
        return;
    m_host->setTimeoutMs(m_hostTimeoutMs);
    m_host->setBuildLimitMs(m_hostBuildLimitMs);
}

void ChartLoad::requestPage()
{
    // Counted at request time: with attempts 3, at most three pages are requested.
    --m_attemptsLeft;
    // An expired budget gives 0, raised to 1 so the host still gets a positive timeout; the build
    // limit never exceeds what is left (limit 5000, 1200 left: 1200).
    const int leftMs = int(qMax<qint64>(1, m_budget.remainingTime()));
    m_host->setTimeoutMs(leftMs);
    m_host->setBuildLimitMs(qMin(m_hostBuildLimitMs, leftMs));
    m_host->Navigate(m_url);
}

void ChartLoad::pageLoaded()
{
    ChartLoadResult result;
    if (m_host->failed()) {
        result.error = m_host->error();
        end(result);
        return;
    }
    const platform::HtmlDocument doc = m_host->Document();
    const QList<sources::ChartRow> rows = sources::readChartRows(doc, m_currentTitle);
    if (doc.textReadingCut()) {
        result.error = platform::textReadingCutError();
        end(result);
        return;
    }
    if (rows.size() > sources::kMaxChartRows) {
        result.error = platform::Error(platform::ErrorCode::TooLarge,
                                       QStringLiteral("차트에 곡이 %1개보다 많음").arg(sources::kMaxChartRows));
        end(result);
        return;
    }
    emit listed(rows);
    // A listener that called stop() has already released the host; going on would request a page
    // or emit finished() after stop().
    if (!m_running)
        return; // stopped by a listener
    if (rows.size() < sources::kChartCompleteRows && m_attemptsLeft > 0 && !m_budget.hasExpired()) {
        requestPage();
        return;
    }
    result.rows = int(rows.size());
    // A page that lists no song at all is no chart (a notice page, a changed
    // page): an empty list would look as if it were still loading.
    if (rows.isEmpty())
        result.error = platform::Error(platform::ErrorCode::NotFound, QStringLiteral("차트에 곡이 없음"));
    else
        result.date = sources::readChartDate(doc);
    end(result);
}

void ChartLoad::end(const ChartLoadResult &result)
{
    releaseHost();
    emit finished(result);
}

} // namespace app
