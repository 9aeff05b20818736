// Opening a result: read the first part of the post's page, find the music
// address in it and hand that to the download window, or show the error panel.
#include "app/frmmain.h"
#include "download/frmdownload.h"
#include "platform/dialogs.h"
#include "sources/endpoints.h"
#include "sources/postreader.h"
#include "sources/search.h"

#include <QStringDecoder>

namespace app {

void frmMain::lstResult_DblClick()
{
    QTreeWidgetItem *row = lstResult->currentItem();
    if (row && m_resultRowsAreSongs) {
        openSongRow(lstResult->indexOfTopLevelItem(row));
        return;
    }
    if (!row || row->text(0) == sources::kExternalRowText)
        return;
    const QString address = ResultURLs.value(lstResult->indexOfTopLevelItem(row) + 1);
    if (address.isEmpty() || refuseWhileLoading())
        return;
    Ine->start(QUrl(address));
}

void frmMain::postFetched(const platform::PageFetch::Result &answer)
{
    if (answer.failed()) {
        platform::Dialogs::messageBox(QStringLiteral("블로그"),
                                      QStringLiteral("블로그 글을 읽지 못했습니다.\r\n") + answer.error.reason(),
                                      platform::MessageIcon::Warning, platform::MessageButtons::Ok,
                                      platform::MessageResult::Ok, this);
        emit postFinished(false);
        return;
    }
    // The first part of the page as text in the Korean code page; a syllable
    // cut in two at its end is left out, not spoilt.
    QStringDecoder decoder("windows-949");
    const QString page = decoder.decode(answer.body.left(sources::kPostReadBytes));
    const auto music = sources::findMusicAddress(page, sources::AttachHostPrefix());
    if (!music) {
        ShowError();
        emit postFinished(false);
        return;
    }
    openDownloadWindow(*music);
    emit postFinished(true);
}

void frmMain::openDownloadWindow(const QString &address)
{
    auto *window = static_cast<download::frmDownload *>(m_download);
    if (!window) {
        window = new download::frmDownload(this);
        m_download = window;
        // It first opens centred over the main window; later the user's place is kept.
        window->move(frameGeometry().center() - window->rect().center());
    }
    window->show();
    window->raise();
    QString music = address;
    window->ReadyDown(music);
}

} // namespace app
