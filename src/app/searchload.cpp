/*
 * Runs one search through the page host. start resets the state and connects documentComplete to
 * pageLoaded. Each requestPage spends one attempt. pageLoaded reads the rows, emits listed, and
 * then either asks again or calls end, which emits finished. m_generation lets stop or a new start
 * drop a failure report that is still queued.
 */
#include "app/searchload.h"

#include "platform/limits.h"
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
    // Stopping first ensures that the previous job's connection and any queued failure cannot
    // reach this one.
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
    // This is bumped even when nothing is running, so a queued keyword failure from an earlier job
    // is discarded.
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
    // The attempt is counted before the request. With attempts 3 the page is asked for three
    // times; after the third, m_attemptsLeft is 0 and pageLoaded ends the job.
    --m_attemptsLeft;
    QString request;
    try {
        // The keyword is read afresh on every attempt.
        request = sources::searchRequestURL(m_keyword(), m_page);
    } catch (const modURL::UrlToolsError &error) {
        // Reported from the event loop, as every other end of the job is.
        const platform::Error failure = error.error();
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(
            this,
            [this, failure, generation] {
                // A stop or a new start made in the meantime changes m_generation, so this failure
                // is dropped.
                if (generation == m_generation)
                    end(failure, true);
            },
            Qt::QueuedConnection);
        return;
    }
    m_host->Navigate(request);
}

void SearchLoad::pageLoaded()
{
    if (m_host->failed()) {
        end(m_host->error());
        return;
    }
    const platform::HtmlDocument doc = m_host->Document();
    const QList<sources::SearchRow> rows = sources::readSearchRows(doc, m_blogHost);
    const QList<int> announcedCounts = sources::readAnnouncedCounts(doc);
    if (doc.textReadingCut()) {
        end(platform::textReadingCutError());
        return;
    }
    // The job ends before listed is emitted, so the list is left untouched.
    if (rows.size() > limits::kMaxResultRows) {
        end(platform::Error(platform::ErrorCode::TooLarge, QStringLiteral("결과가 너무 많음: %1개").arg(rows.size())));
        return;
    }
    m_shown = true;
    emit listed(rows);
    if (!m_running)
        return; // stopped by a listener
    bool rangeAgrees = true;
    // Every announced count must equal the row count, and with no counts the range agrees. For
    // example, an announced count of 10 with 9 rows asks again while attempts remain.
    for (int announced : announcedCounts)
        rangeAgrees = rangeAgrees && rows.size() == announced;
    if (!rangeAgrees && m_attemptsLeft > 0) {
        requestPage();
        return;
    }
    end(platform::Error());
}

void SearchLoad::end(const platform::Error &error, bool keywordRefused)
{
    m_running = false;
    disconnect(m_complete);
    SearchLoadResult result;
    result.shown = m_shown;
    // Once any attempt has listed rows, the result carries no error, and a later failed attempt
    // still reports shown.
    if (!m_shown) {
        result.error = error;
        result.keywordRefused = keywordRefused;
    }
    emit finished(result);
}

} // namespace app
