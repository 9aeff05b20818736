// The real-time chart: load the chart page until it lists a whole chart (with
// a bound on attempts and on time), fill lstTop as each page is read, and show
// the chart's date line, or why the chart could not be loaded.
#include "app/frmmain.h"
#include "sources/chart.h"
#include "sources/endpoints.h"

namespace app {

void frmMain::refreshTop()
{
    if (refuseWhileLoading())
        return;
    WorkShow();
    // Only a page that arrived with too few rows is asked for again; a
    // failed request ends the load at once, and all attempts share one budget.
    m_chartLoad->start(sources::ChartURL(), kChartAttempts, m_chartBudgetMs);
}

// Each page read replaces the list; a failed request leaves the chart shown.
void frmMain::showChartRows(const QList<sources::ChartRow> &rows)
{
    lstTop->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const sources::ChartRow &row : rows)
        items.append(new QTreeWidgetItem(QStringList{row.title, row.artist}));
    lstTop->addTopLevelItems(items);
}

void frmMain::chartLoadFinished(const ChartLoadResult &result)
{
    if (result.failed()) {
        controls::showStatusText(capTime, sources::chartFailureLine(result.error.reason()),
                                 QStringLiteral("F5 키를 누르거나 이 줄을 두 번 누르면 다시 불러옵니다."));
        m_chartFailureShown = true;
    } else if (result.date) {
        controls::showStatusText(capTime, sources::chartDateLine(*result.date));
        m_chartFailureShown = false;
    } else if (m_chartFailureShown) {
        // Without a date span the date line stays as it was, unless it told
        // of a failure that this load has mended.
        controls::showStatusText(capTime, QString());
        m_chartFailureShown = false;
    }
    const bool listed = !result.failed();
    WorkHide([this, listed] { emit chartFinished(listed); });
}

} // namespace app
