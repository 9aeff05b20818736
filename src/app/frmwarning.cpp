/*
 * Builds the usage notice from its window definition and two pictures placed in twips. On close it
 * records the agreement and runs the follow-up given at construction. Load must be called to show
 * it, and WA_DeleteOnClose frees the window once it has closed.
 */
#include "app/frmwarning.h"

#include "app/noticesetting.h"
#include "app/windowplace.h"
#include "platform/twips.h"

#include <QCloseEvent>
#include <utility>

namespace app {

using platform::px;
using platform::twipRect;

// An empty next becomes a no-op, so m_next holds a callable until the first close takes it, and
// the agreement is stored even when no follow-up was given.
frmWarning::frmWarning(std::function<void()> next, QWidget *parent) : QWidget(parent), m_next(next ? std::move(next) : [] {})
{
    setAttribute(Qt::WA_DeleteOnClose);
    controls::setUpWindow(this, QStringLiteral("frmWarning"), QStringLiteral("사용 전 주의 사항 [닫기 = 동의]"));
    controls::useFixedSingleBorder(this, QSize(px(5850), px(1980)));
    controls::useWhiteBackground(this);
    const controls::WindowDefinition definition = controls::loadWindowDefinition(QStringLiteral(":/forms/frmWarning.def"));
    picBack = controls::makePicture(this, QStringLiteral(":/pictures/notice_back.jpg"), twipRect(120, 120, 5610, 1350));
    aicAlphaImage1 = controls::makeImage(this, definition, QStringLiteral("aicAlphaImage1"), twipRect(600, 480, 720, 720));
    lblNotice1 = controls::makeLabel(this, definition, QStringLiteral("lblNotice1"), twipRect(1680, 480, 4095, 255));
    lblNotice2 = controls::makeLabel(this, definition, QStringLiteral("lblNotice2"), twipRect(1680, 720, 4095, 255));
    lblNotice3 = controls::makeLabel(this, definition, QStringLiteral("lblNotice3"), twipRect(1680, 960, 3855, 255));
    // Made last, so it lies above picBack where their rows overlap, from 1400 to 1470 twips.
    picLower = controls::makePicture(this, QStringLiteral(":/pictures/notice_lower.jpg"), twipRect(135, 1400, 5550, 600));
}

void frmWarning::Load()
{
    centreOnScreen(this);
    show();
}

void frmWarning::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Closing the notice is the user's agreement; the next window opens
    // once, however often the close comes.
    auto next = std::exchange(m_next, {});
    // Only the first close finds a callable; later closes see m_next empty and neither store the
    // agreement again nor reopen the next window.
    if (!next)
        return;
    storeNoticeAgreed();
    next();
}

} // namespace app
