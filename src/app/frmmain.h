#pragma once
// The main window: keyword box and search button, the blog result list with its
// page buttons and page digits, the real-time chart, the hidden page host and
// the post fetch, and the panels every load uses (busy panel, error panel).
// Closing it ends the program.
//
// Each load (the chart, a result page, a post, a web page) is a job: a
// command starts it and returns, and the window shows the outcome when the
// job's one signal comes. While a load runs (its busy panel still sliding out
// included) another command beeps and is refused; closing the window lets the
// running load go, so that nothing more is shown.
#include "app/chartload.h"
#include "app/panelslide.h"
#include "app/searchload.h"
#include "controls/skin.h"
#include "platform/limits.h"
#include "platform/pagehost/pagehost.h"
#include "platform/transfer/pagefetch.h"
#include "sources/pagesongsload.h"
#include "sources/search.h"

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <optional>

namespace app {

class frmMain : public QWidget {
    Q_OBJECT
public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // The load sequence: version label, show, chart, result column, error
    // panel. The chart's load is started; chartFinished() tells its end.
    void Load();

    static QString VersionText(int major, int minor, int revision);
    QString VersionText() const;

    // The busy panel slides in and out on a timer (see PanelSlide); neither
    // call waits. WorkHide runs whenHidden once the panel is gone.
    void WorkShow();
    void WorkHide(std::function<void()> whenHidden = {});
    bool workPanelMoving() const { return m_slide->moving(); }
    void ShowError();
    int workLeftTwips() const { return m_slide->leftTwips(); }

    // Whether a load runs: a command now would be refused.
    bool loadRunning() const;

    // Starts loading the chart; ends with chartFinished().
    void refreshTop();
    // Starts loading result page `page`; ends with searchFinished(). False
    // when refused because a load runs.
    bool printSPage(qint16 page);
    // The grey row a result page without results shows.
    static const QString kNoResultsText;

    // Command handlers, also called by tests.
    void cmdSearch_Click();
    void cmdPrev_Click();
    void cmdNext_Click();
    void lstTop_DblClick();
    void lstResult_DblClick();

    // Opens a web page typed, dropped or given at start: its one song plays
    // in the download window, several fill the result list (under the page's
    // title), none show the error panel. Ends with pageFinished().
    void openPage(const QString &address);
    // Whether the result list shows the songs of a page rather than a search.
    bool resultRowsAreSongs() const { return m_resultRowsAreSongs; }
    // The result list's heading while it shows search results.
    static const QString kResultHeading;

    // Controls, named as the window's definition names them.
    controls::SkinImage *aicAlphaImage1 = nullptr; // the logo
    controls::SkinLabel *capVersion = nullptr;
    controls::SkinLabel *capTime = nullptr;
    QLineEdit *txtKeyword = nullptr;
    controls::SkinButton *cmdSearch = nullptr;
    controls::SkinButton *cmdPrev = nullptr;
    controls::SkinButton *cmdNext = nullptr;
    QTreeWidget *lstResult = nullptr;
    QTreeWidget *lstTop = nullptr;
    QLabel *imgA = nullptr;
    QLabel *imgB = nullptr;
    QList<QPixmap> imglst1; // the digits 0 to 9
    QLabel *picError = nullptr;
    controls::SkinButton *CandyButton1 = nullptr; // the error panel's close button
    QLabel *picWork = nullptr;
    platform::PageHost *W = nullptr;
    platform::PageFetch *Ine = nullptr; // reads the first part of a post

    // The one download window, made when a post first yields an address.
    QWidget *downloadWindow() const { return m_download; }

    // Search state shared with the post reader.
    qint16 SearchPage = 0;
    qint16 ResultCount = 0;
    QStringList ResultURLs;

    // Bounds on repeated loads of a page that never looks complete, and on
    // the whole chart load, every attempt included.
    static constexpr int kChartAttempts = limits::kChartAttempts;
    static constexpr int kSearchAttempts = limits::kSearchAttempts;
    static constexpr int kChartBudgetMs = limits::kChartBudgetMs;
    void setChartBudgetMs(int ms) { m_chartBudgetMs = ms; }

signals:
    void workPanelMoved(int leftTwips);
    // The ends of the loads, once the window shows their outcome (and the busy
    // panel is gone). None comes after the window was closed.
    void chartFinished(bool listed);
    void searchFinished(bool shown);
    void postFinished(bool found);
    void pageFinished(bool found);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildControls();
    void buildErrorPanel();
    void buildWorkPanel();
    void connectCommands();
    void showPageDigits(qint16 page);
    void showResultRows(const QList<sources::SearchRow> &rows);
    controls::SkinLabel *addLabel(QWidget *parent, const QString &name, const QRect &geometry);
    controls::SkinButton *addButton(QWidget *parent, const QString &name, const QRect &geometry);
    controls::WindowDefinition m_definition;
    void connectLoads();
    bool refuseWhileLoading(); // beeps and answers true while a load runs
    void stopLoads();

    void showChartRows(const QList<sources::ChartRow> &rows);
    void chartLoadFinished(const ChartLoadResult &result);
    void searchLoadFinished(const SearchLoadResult &result);
    // Moves SearchPage to page and lists it; SearchPage goes back when the
    // command is refused or the page cannot be listed.
    void turnToPage(qint16 page);
    void postFetched(const platform::PageFetch::Result &answer);
    void openDownloadWindow(const QString &address);
    void pageLoadFinished(const sources::PageSongsResult &result);
    void showPageLoadOutcome(const sources::PageSongsResult &result);
    void showPageSongs(const sources::PageSongsResult &result);
    void openSongRow(int row);
    PanelSlide *m_slide = nullptr;
    ChartLoad *m_chartLoad = nullptr;
    SearchLoad *m_searchLoad = nullptr;
    sources::PageSongsLoad *m_pageLoad = nullptr;
    bool m_resultRowsAreSongs = false;
    QWidget *m_download = nullptr;
    int m_chartBudgetMs = kChartBudgetMs;
    // The page SearchPage showed before a page command moved it.
    std::optional<qint16> m_pageBeforeCommand;
    bool m_quitAfterDownload = false; // asked once; the download is ending
    bool m_chartFailureShown = false; // the date line tells why the chart failed
};

} // namespace app
