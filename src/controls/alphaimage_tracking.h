#pragma once
// The alpha image control's hit area, mouse enter and exit, and fades. The
// control owns one; its events and timers end up here, and the control
// raises MouseEnter, MouseExit and FadeTerminated as this part decides.
//
// All controls under one top-most owner window share one record of which
// control is under the mouse, kept as dynamic properties of that window:
//   P + "Capture"      identity of the control under the mouse (0: none)
//   P + "Client" + n   the n-th registered top-level window (n = 0, 1, ...)
//   P + "Ref" + h      how many tracking controls live on window h
// and each registered top-level window carries P + "Parent" = the owner.
// P is "AIC<major>.<minor>:". A control's identity is its address; it is
// turned back into a control only through the set of live controls, so a
// stale identity never reaches a destroyed control.
#include "platform/gdi/gdi.h"

#include <QByteArray>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace controls {

class aicAlphaImage;

class AlphaImageTracker {
public:
    explicit AlphaImageTracker(aicAlphaImage &control);
    ~AlphaImageTracker();
    AlphaImageTracker(const AlphaImageTracker &) = delete;
    AlphaImageTracker &operator=(const AlphaImageTracker &) = delete;

    const QByteArray &prefix() const { return m_prefix; }

    // ---- the hit area: a region (0 when none) or else a rectangle ----
    void updateHitArea();
    bool inHitArea(int x, int y) const;
    gdi::HRGN hitRegion() const { return m_hitRegion; }
    gdi::RECT hitRect() const { return m_hitRect; }
    // Moves the hit area so that its box's corner lands on (x, y) plus where
    // the box started, so that what is hit stays what is drawn.
    void offsetHitArea(int x, int y);

    // ---- mouse enter and exit ----
    void start();
    void stop();
    bool isTracking() const { return m_tracking; }
    int hitTestQuery(double x, double y, int proposed);
    void tick();
    void forceMouseExit();
    bool isMouseOver() const;

    // ---- fades ----
    void fadeInOut(int finalOpacity, int stepPercent, int delayInterval);
    void fadeTick();
    void stopFade();
    int fadeDelay() const { return m_fadeStep ? m_fadeDelay : 0; }

private:
    void deleteHitRegion();
    QWidget *owner() const;
    void stopTimerTag();

    aicAlphaImage &c;
    gdi::HRGN m_hitRegion = 0;
    gdi::RECT m_hitRect;
    int m_hitBaseX = 0, m_hitBaseY = 0; // the hit box corner as laid out

    QByteArray m_prefix;       // "AIC<major>.<minor>:"
    QPointer<QWidget> m_owner; // the top-most owner window O
    QPointer<QWidget> m_top;   // the top-level window registered
    int m_calX = 0, m_calY = 0;
    bool m_tracking = false;   // start() ran without stop()
    QTimer m_trackTimer;
    QTimer m_fadeTimer;
    int m_fadeStep = 0, m_fadeDelay = 30, m_fadeTarget = 100;
};

} // namespace controls
