#include "app/searchload.h"

#include "sources/endpoints.h"
#include "sources/modurl.h"

namespace app {

SearchLoad::SearchLoad(platform::PageHost *host, QObject *parent) : QObject(parent), m_host(host) {}

SearchLoad::~SearchLoad()
{
    stop();
}

void SearchLoad::start(std::function<QString()> keyword, qint16 page, int attempts)
{
    stop();
    m_running = true;
    m_keyword = std::move(keyword);
    m_page = page;
    m_attemptsLeft = attempts;
    m_shown = false;
    m_blogHost = sources::BlogHostPrefix();
    m_complete = connect(m_host, &platform::PageHost::documentComplete, this, &SearchLoad::pageLoaded);
    requestPage();
}

void SearchLoad::stop()
{
    ++m_generation;
    if (!m_running)
        return;
    m_running = false;
    disconnect(m_complete);
    if (m_host)
        m_host->Stop();
}

void SearchLoad::requestPage()
{
    --m_attemptsLeft;
    QString request;
    try {
        request = sources::searchRequestURL(m_keyword(), m_page);
    } catch (const modURL::UrlToolsError &error) {
        // The error's own description is the event log's (English); the user
        // is told the cause in Korean. Reported from the event loop, as every
        // other end of the job is.
        const QString failure = QStringLiteral("검색어를 보낼 수 없습니다: ")
                                + (error.number() == modURL::kErrOverflow ? QStringLiteral("검색어가 너무 깁니다")
                                                                          : error.description());
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(
            this,
            [this, failure, generation] {
                if (generation == m_generation)
                    end(failure);
            },
            Qt::QueuedConnection);
        return;
    }
    m_host->Navigate(request);
}

void SearchLoad::pageLoaded()
{
    if (m_host->failed()) {
        end(QStringLiteral("검색하지 못했습니다 (%1)").arg(m_host->error().reason()));
        return;
    }
    const platform::HtmlDocument doc = m_host->Document();
    const QList<sources::SearchRow> rows = sources::readSearchRows(doc, m_blogHost);
    m_shown = true;
    emit listed(rows);
    if (!m_running)
        return; // stopped by a listener
    bool rangeAgrees = true;
    for (int announced : sources::readAnnouncedCounts(doc))
        rangeAgrees = rangeAgrees && rows.size() == announced;
    if (!rangeAgrees && m_attemptsLeft > 0) {
        requestPage();
        return;
    }
    end(QString());
}

void SearchLoad::end(const QString &failure)
{
    m_running = false;
    disconnect(m_complete);
    SearchLoadResult result;
    result.shown = m_shown;
    if (!m_shown)
        result.failure = failure;
    emit finished(result);
}

} // namespace app
