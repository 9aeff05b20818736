/*
 * Moves the busy panel on a timer. Each tick adds m_step to m_left, and place moves the widget and
 * emits moved. A negative step slides in and stops where it is. A positive step slides out, hides
 * the panel and runs the stored follow-up. A slideOut call during a slide in only sets
 * m_outAfterIn, and tick turns that slide into the out slide when it reaches its end.
 */
#include "app/panelslide.h"

#include "platform/twips.h"

#include <QWidget>

namespace app {

namespace {
constexpr int kInFrom = 10000;
// From 10000 the slide takes 11 steps of 500 to reach 4500, about 110 ms at one step per kStepMs.
constexpr int kInBefore = 4000; // the last Left shown is 4500
constexpr int kOutFrom = 4200;
constexpr int kOutBefore = 10200; // the last Left shown is 9700
constexpr int kStep = 500;
} // namespace

PanelSlide::PanelSlide(QWidget *panel, int topTwips, QObject *parent) : QObject(parent), m_panel(panel), m_top(topTwips)
{
    m_timer.setInterval(kStepMs);
    connect(&m_timer, &QTimer::timeout, this, &PanelSlide::tick);
}

void PanelSlide::place(int leftTwips)
{
    m_left = leftTwips;
    m_panel->move(platform::px(leftTwips), platform::px(m_top));
    emit moved(leftTwips);
}

void PanelSlide::slideIn()
{
    // A pending follow-up runs here, so a caller waiting for the panel to hide is answered before
    // the new slide replaces the state.
    if (slidingOut()) {
        m_timer.stop();
        m_outAfterIn = false;
        m_panel->hide();
        if (auto then = std::exchange(m_whenHidden, {}))
            then();
    }
    m_step = -kStep;
    m_panel->show();
    m_panel->raise();
    place(kInFrom);
    m_timer.start();
}

void PanelSlide::slideOut(std::function<void()> whenHidden)
{
    m_whenHidden = std::move(whenHidden);
    // whenHidden is stored above in every case, so it replaces any earlier follow-up that had not
    // run yet.
    if (m_timer.isActive() && m_step < 0) {
        m_outAfterIn = true;
        return;
    }
    startOut();
}

void PanelSlide::startOut()
{
    m_outAfterIn = false;
    m_step = kStep;
    place(kOutFrom);
    m_timer.start();
}

void PanelSlide::hideNow()
{
    m_timer.stop();
    m_whenHidden = {};
    m_outAfterIn = false;
    m_step = 0;
    m_panel->hide();
}

void PanelSlide::tick()
{
    const int next = m_left + m_step;
    if (m_step < 0) {
        // At 4500 the next Left is 4000, which is not above kInBefore, so the slide in ends there
        // or turns straight into the out slide at 4200.
        if (next > kInBefore)
            place(next);
        else if (m_outAfterIn)
            startOut();
        else
            m_timer.stop(); // in: it stays at its last Left
        return;
    }
    if (next < kOutBefore) {
        place(next);
        return;
    }
    m_timer.stop();
    m_step = 0;
    m_panel->hide();
    // exchange empties m_whenHidden before the call, so a follow-up that starts a new slide does
    // not find itself still stored.
    if (auto then = std::exchange(m_whenHidden, {}))
        then();
}

} // namespace app
