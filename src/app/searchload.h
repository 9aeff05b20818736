#pragma once
// Loading one blog search result page, as one job: start(), then a listed()
// for every page read and exactly one finished() (unless stop() comes first).
//
//   app::SearchLoad load(&host);
//   connect(&load, &SearchLoad::listed, [](const QList<sources::SearchRow> &rows) { ... });
//   connect(&load, &SearchLoad::finished, [](const SearchLoadResult &r) { ... });
//   load.start([&] { return box.text(); }, page, attempts);
//
// The keyword is asked for on every request, as the box may change between
// them. A page whose announced range disagrees with the rows it lists is
// asked for again, up to `attempts` pages; a failed request ends the job with
// its error, and a later failure keeps what an earlier page listed. A page with
// more rows than limits::kMaxResultRows is a failure (TooLarge), never listed.
#include "platform/pagehost/pagehost.h"
#include "sources/search.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace app {

struct SearchLoadResult {
    bool shown = false;          // a page was listed
    platform::Error error;       // why none was, when none was
    bool keywordRefused = false; // the keyword could not be put into an address
};

class SearchLoad : public QObject {
    Q_OBJECT
public:
    explicit SearchLoad(platform::PageHost *host, QObject *parent = nullptr);
    ~SearchLoad() override;

    void start(std::function<QString()> keyword, qint16 page, int attempts);
    // Lets the running load go; no signal follows.
    void stop();
    bool running() const { return m_running; }
    qint16 page() const { return m_page; }

signals:
    void listed(const QList<sources::SearchRow> &rows);
    void finished(const app::SearchLoadResult &result);

private:
    void requestPage();
    void pageLoaded();
    void end(const platform::Error &error, bool keywordRefused = false);

    QPointer<platform::PageHost> m_host; // may go first when both are children of one window
    QMetaObject::Connection m_complete;
    std::function<QString()> m_keyword;
    QString m_blogHost;
    qint16 m_page = 0;
    int m_attemptsLeft = 0;
    bool m_shown = false;
    bool m_running = false;
    quint64 m_generation = 0; // tells a queued report that its load was stopped
};

} // namespace app
