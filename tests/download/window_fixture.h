#pragma once
// A shown download window against the simulator, saving into a temporary
// folder, with every message box answered and recorded.
#include "download/frmdownload.h"
#include "platform/dialogs.h"
#include "support/sim_fixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace testsupport {

// Gives the window an address and waits until its size shows and the player
// has it (or the address was refused).
inline void readyDown(download::frmDownload &w, const QString &address, int budgetMs = 20000)
{
    QSignalSpy ready(&w, &download::frmDownload::addressReady);
    w.ReadyDown(address);
    if (ready.isEmpty()) {
        EXPECT_TRUE(ready.wait(budgetMs)) << "the size of " << address.toStdString() << " never came";
    }
}

// Clicks "다운로드" and waits until the download has ended for good (after
// any "다시 시도"); returns at once when the click started none.
inline void downloadAndWait(download::frmDownload &w, int budgetMs = 30000)
{
    QSignalSpy ended(&w, &download::frmDownload::downloadFinished);
    w.CandyButton1_Click();
    if (ended.isEmpty() && w.IsDownloading()) {
        EXPECT_TRUE(ended.wait(budgetMs)) << "the download did not end";
    }
}

class DownloadWindowFixture : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        w = std::make_unique<download::frmDownload>();
        w->txtPath->setText(folder.path());
        w->show();
    }
    // The simulator's address of path, in the given misbehaving variants.
    QString url(const QString &path, const QString &variants = {}) const
    {
        return portal.baseUrl() + (variants.isEmpty() ? QString() : "/_v/" + variants) + path;
    }
    // Every entry of the folder: a hidden temporary file or a link counts too.
    QStringList folderEntries() const
    {
        return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir folder;
    platform::ScopedDialogAnswers answers;
    std::unique_ptr<download::frmDownload> w;
};

} // namespace testsupport
