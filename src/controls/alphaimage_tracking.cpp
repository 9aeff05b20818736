// Mouse enter and exit of the alpha image controls, their hit areas and fades.
#include "controls/alphaimage_tracking.h"

#include "controls/alphaimage.h"
#include "controls/alphaimage_picture.h"

#include <QApplication>
#include <QCursor>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace controls {

namespace {

using WindowRef = QPointer<QWidget>;

// Every control alive in the process, filled and emptied by registerAlphaImage. It is the only way
// back from a stored identity to a control, so an identity left in a window property after its
// control is gone finds nothing.
QSet<const aicAlphaImage *> &liveControls()
{
    static QSet<const aicAlphaImage *> set;
    return set;
}

// The address as an integer; no live object has address 0, which is why 0 in the Capture property
// means no control.
qulonglong identityOf(const aicAlphaImage *c) { return qulonglong(quintptr(c)); }

aicAlphaImage *controlOf(qulonglong identity)
{
    // A linear search of the live set; an identity of 0 or of a destroyed control gives null.
    for (const aicAlphaImage *c : liveControls())
        if (identityOf(c) == identity)
            return const_cast<aicAlphaImage *>(c);
    return nullptr;
}

QByteArray key(const QByteArray &prefix, const char *name, qulonglong n)
{
    // The property name is the prefix, the name and n in decimal: key(P, "Client", 3) is P
    // followed by "Client3".
    return prefix + name + QByteArray::number(n);
}

// The owner at the end of the chain of owners of the top-level window.
QWidget *ownerOf(QWidget *top)
{
    // Climbs from window to parent window until one has no parent; a window without a parent is
    // its own owner, and a null window gives null.
    QWidget *o = top;
    while (o && o->parentWidget())
        o = o->parentWidget()->window();
    return o;
}

// An invalid variant gives a null pointer; a QPointer also reads null once its window is
// destroyed, which is how start() spots stale list entries.
WindowRef windowAt(const QVariant &v) { return v.isValid() ? v.value<WindowRef>() : WindowRef(); }

qulonglong capture(QWidget *owner, const QByteArray &prefix)
{
    // No owner, or no Capture property yet, reads as 0, the same as no control under the mouse.
    return owner ? owner->property(prefix + "Capture").toULongLong() : 0;
}

void setCapture(QWidget *owner, const QByteArray &prefix, qulonglong identity)
{
    if (owner)
        owner->setProperty(prefix + "Capture", identity);
}

} // namespace

// Kept by the control's constructor and destructor.
void registerAlphaImage(const aicAlphaImage *c, bool alive)
{
    if (alive)
        liveControls().insert(c);
    else
        liveControls().remove(c);
}

AlphaImageTracker::AlphaImageTracker(aicAlphaImage &control) : c(control)
{
    // The version in the prefix keeps the records of controls built with a different major or
    // minor version apart on the same owner window.
    m_prefix = QByteArrayLiteral("AIC") + QByteArray::number(SORIMBA_VERSION_MAJOR) + '.'
               + QByteArray::number(SORIMBA_VERSION_MINOR) + ':';
    // Both timers fire once; every further interval is an explicit restart in tick() or
    // fadeTick(), so stopping one needs only stop().
    m_trackTimer.setSingleShot(true);
    m_fadeTimer.setSingleShot(true);
    QObject::connect(&m_trackTimer, &QTimer::timeout, &c, &aicAlphaImage::TrackingTick);
    QObject::connect(&m_fadeTimer, &QTimer::timeout, &c, &aicAlphaImage::FadeTick);
}

AlphaImageTracker::~AlphaImageTracker() { deleteHitRegion(); }

// m_owner is set by start(); before that, or once that window is destroyed, the owner is worked
// out afresh from the control's current window.
QWidget *AlphaImageTracker::owner() const { return m_owner ? m_owner.data() : ownerOf(c.window()); }

// The tag reads "Timer" exactly while the tracking timer runs.
void AlphaImageTracker::stopTimerTag()
{
    m_trackTimer.stop();
    c.m_tag.clear();
}

// ---- hit area ----------------------------------------------------------------

void AlphaImageTracker::deleteHitRegion()
{
    if (m_hitRegion)
        gdi::DeleteObject(m_hitRegion);
    m_hitRegion = 0;
}

void AlphaImageTracker::updateHitArea()
{
    // Three outcomes: with hit test 1 the bounding box of the drawn pixels as a rectangle; with
    // any other nonzero value the region itself (regionAsDrawn gets hitTest - 1 as its style); and
    // outside run mode, when disabled, without a real image or with hit test 0, the whole scaleW
    // by scaleH rectangle.
    m_hitBaseX = m_hitBaseY = 0;
    const AlphaImagePicture &picture = *c.m_picture;
    if (c.m_runMode && c.isEnabled() && picture.hasImage()
        && !AlphaImagePicture::isPlaceholderOrEmpty(picture.image().ImageType()) && c.m_hitTest != 0) {
        // The old region is freed before regionAsDrawn replaces it; m_hitRegion stays 0 from here
        // unless the region form is kept.
        deleteHitRegion();
        const gdi::HRGN rgn = c.m_picture->regionAsDrawn(c.m_hitTest - 1);
        if (!rgn) {
            // With m_hitRegion 0, inHitArea tests this empty rectangle, which contains no point.
            m_hitRect = gdi::RECT{}; // nothing visible: nothing hits
        } else if (c.m_hitTest == 1) {
            gdi::GetRgnBox(rgn, m_hitRect);
            gdi::DeleteObject(rgn);
        } else {
            m_hitRegion = rgn;
        }
        // The box corner as laid out becomes the base that offsetHitArea measures its moves from.
        gdi::RECT box = m_hitRect;
        if (m_hitRegion)
            gdi::GetRgnBox(m_hitRegion, box);
        m_hitBaseX = box.left;
        m_hitBaseY = box.top;
        return;
    }
    deleteHitRegion();
    m_hitRect = gdi::RECT{0, 0, c.scaleW(), c.scaleH()};
}

bool AlphaImageTracker::inHitArea(int x, int y) const
{
    return m_hitRegion ? gdi::PtInRegion(m_hitRegion, x, y) : gdi::PtInRect(m_hitRect, x, y);
}

void AlphaImageTracker::offsetHitArea(int x, int y)
{
    // x and y are an offset from the laid-out position, not a step: the current displacement (box
    // corner minus base) is taken away first. With base (10, 5) and the box already at (14, 5),
    // offsetHitArea(3, 0) moves it by -1 to (13, 5), and the same call again moves it by 0.
    if (m_hitRegion) {
        gdi::RECT box;
        gdi::GetRgnBox(m_hitRegion, box);
        gdi::OffsetRgn(m_hitRegion, x - (box.left - m_hitBaseX), y - (box.top - m_hitBaseY));
    } else {
        const int dx = x - (m_hitRect.left - m_hitBaseX), dy = y - (m_hitRect.top - m_hitBaseY);
        m_hitRect = gdi::RECT{m_hitRect.left + dx, m_hitRect.top + dy, m_hitRect.right + dx, m_hitRect.bottom + dy};
    }
}

// ---- mouse enter and exit ----------------------------------------------------------

void AlphaImageTracker::start()
{
    // In design mode nothing is tracked, and stop() does nothing either.
    if (!c.m_runMode)
        return;
    QWidget *top = c.window();
    QWidget *owner = ownerOf(top);
    if (m_tracking && m_top == top && m_owner == owner)
        return; // already counted on this window
    // Moving to another window or owner first undoes the old registration, so each window's count
    // stays exact.
    if (m_tracking)
        stop();
    m_top = top;
    m_owner = owner;
    m_tracking = true;

    const QByteArray P = m_prefix;
    int n = 0;
    bool registered = false;
    // Client entries are numbered from 0 without gaps; the scan stops at the first missing one,
    // leaving n as the count, which is also the next free index.
    for (;; ++n) {
        const QVariant entry = owner->property(key(P, "Client", n));
        if (!entry.isValid())
            break;
        const WindowRef w = windowAt(entry);
        // A destroyed window, or one whose Parent no longer names this owner, marks the list
        // stale; after every Client entry and Capture are cleared, this window is registered as
        // Client0.
        if (!w || windowAt(w->property(P + "Parent")) != owner) {
            // The list is stale: start again from nothing.
            for (int k = 0; owner->property(key(P, "Client", k)).isValid(); ++k)
                owner->setProperty(key(P, "Client", k), QVariant());
            owner->setProperty(P + "Capture", QVariant());
            n = 0;
            registered = false;
            break;
        }
        if (w == top)
            registered = true;
    }
    const QByteArray ref = key(P, "Ref", qulonglong(quintptr(top)));
    // When another control on the same window already registered it, only the count rises.
    // Otherwise the window is appended at index n, linked back to the owner through Parent, and
    // counted once.
    if (registered) {
        owner->setProperty(ref, owner->property(ref).toInt() + 1);
    } else {
        owner->setProperty(key(P, "Client", n), QVariant::fromValue(WindowRef(top)));
        top->setProperty(P + "Parent", QVariant::fromValue(WindowRef(owner)));
        owner->setProperty(ref, 1);
    }
}

void AlphaImageTracker::stop()
{
    if (!c.m_runMode)
        return;
    if (c.m_tag == QLatin1String("Timer"))
        stopTimerTag();
    QWidget *owner = m_owner;
    QWidget *top = m_top;
    const bool wasTracking = m_tracking;
    // m_tracking is cleared before the early returns, so a later start() registers afresh.
    m_tracking = false;
    if (!owner)
        return;
    const QByteArray P = m_prefix;
    // A capture held by this control is given up even when it was not tracking.
    if (capture(owner, P) == identityOf(&c))
        setCapture(owner, P, 0);
    if (!wasTracking || !top)
        return;

    // count ends as the number of entries and k as this window's index, -1 when it is not listed.
    int count = 0, k = -1;
    for (;; ++count) {
        const QVariant entry = owner->property(key(P, "Client", count));
        if (!entry.isValid())
            break;
        if (windowAt(entry) == top)
            k = count;
    }
    if (k < 0)
        return;
    const QByteArray ref = key(P, "Ref", qulonglong(quintptr(top)));
    const int left = owner->property(ref).toInt() - 1;
    // Other controls still on the window keep it registered; only the last one removes it.
    if (left > 0) {
        owner->setProperty(ref, left);
        return;
    }
    owner->setProperty(ref, QVariant());
    if (k == count - 1 && k == 0)
        owner->setProperty(P + "Capture", QVariant());
    // The last entry moves into slot k and the last slot is dropped, keeping the list gap-free for
    // the scans that stop at the first missing index: removing k = 0 of three moves Client2 to
    // Client0.
    if (k != count - 1)
        owner->setProperty(key(P, "Client", k), owner->property(key(P, "Client", count - 1)));
    owner->setProperty(key(P, "Client", count - 1), QVariant());
    top->setProperty(P + "Parent", QVariant());
}

int AlphaImageTracker::hitTestQuery(double X, double Y, int proposed)
{
    int answer = proposed;
    // Inside the hit area (after rounding X and Y with nearbyint) the answer is 3; otherwise the
    // proposed value passes through.
    if (inHitArea(int(std::nearbyint(X)), int(std::nearbyint(Y))))
        answer = 3;
    if (!c.m_runMode)
        return answer;
    QWidget *owner = this->owner();
    const QByteArray &P = m_prefix;
    const qulonglong me = identityOf(&c);
    const qulonglong current = capture(owner, P);
    // This control holds the capture: an answer of 0 ends the visit (timer, capture, MouseExit);
    // any other answer keeps it.
    if (current == me) {
        if (answer == 0) {
            stopTimerTag();
            setCapture(owner, P, 0);
            emit c.MouseExit();
        }
        return answer;
    }
    // Another control holds it: that control is made to exit if it is still alive; if this one is
    // not hit, the capture is released to 0, otherwise this one takes it below.
    if (current != 0) {
        if (aicAlphaImage *other = controlOf(current))
            other->ForceMouseExit();
        if (answer != 3) {
            setCapture(owner, P, 0);
            return answer;
        }
    } else if (answer != 3) {
        return answer;
    }
    // Entering: the calibration ties the cursor to the hit-test coordinates.
    const QPoint cursor = QCursor::pos();
    const QPoint origin = c.mapToGlobal(QPoint(0, 0));
    m_calX = int(std::nearbyint(double(cursor.x() - origin.x()) - X));
    m_calY = int(std::nearbyint(double(cursor.y() - origin.y()) - Y));
    setCapture(owner, P, me);
    emit c.MouseEnter();
    // Polling every 100 ms watches for the exit; the Timer tag marks that it runs.
    m_trackTimer.start(100);
    c.m_tag = QStringLiteral("Timer");
    return answer;
}

void AlphaImageTracker::forceMouseExit()
{
    // The capture property is left untouched here.
    if (c.m_tag == QLatin1String("Timer"))
        stopTimerTag();
    emit c.MouseExit();
}

void AlphaImageTracker::tick()
{
    m_trackTimer.stop();
    QWidget *owner = this->owner();
    // Another control took the capture meanwhile: polling just stops, with no MouseExit from here.
    if (capture(owner, m_prefix) != identityOf(&c)) {
        c.m_tag.clear();
        return;
    }
    const QPoint cursor = QCursor::pos();
    const QPoint p = cursor - c.mapToGlobal(QPoint(0, 0)) - QPoint(m_calX, m_calY);
    // The visit lasts while the widget directly under the cursor is this control and the
    // calibrated point is in the hit area; a widget covering it counts as leaving.
    if (QApplication::widgetAt(cursor) == &c && inHitArea(p.x(), p.y())) {
        m_trackTimer.start(100);
        return;
    }
    setCapture(owner, m_prefix, 0);
    c.m_tag.clear();
    emit c.MouseExit();
}

bool AlphaImageTracker::isMouseOver() const
{
    // A disabled control reports false even while it holds the capture.
    if (!c.isEnabled())
        return false;
    return capture(owner(), m_prefix) == identityOf(&c);
}

// ---- fades --------------------------------------------------------------------------

void AlphaImageTracker::stopFade()
{
    m_fadeTimer.stop();
    // A step of 0 means no fade runs; fadeDelay() then reports 0.
    m_fadeStep = 0;
}

void AlphaImageTracker::fadeInOut(int FinalOpacity, int FadeStepPercent, int FadeDelayInterval)
{
    stopFade();
    FinalOpacity = std::clamp(FinalOpacity, 0, 100);
    // The target is clamped to 0..100; a zero step or a target already reached starts nothing,
    // though any running fade has been stopped.
    if (FadeStepPercent == 0 || FinalOpacity == c.m_opacity)
        return;
    // A step of a whole range or more ends at once; capped, it cannot overflow.
    m_fadeStep = FadeStepPercent < -100 || FadeStepPercent > 100 ? 100 : std::abs(FadeStepPercent);
    // The sign follows the direction: from 100 to 40 with step 30, m_fadeStep is -30.
    if (FinalOpacity < c.m_opacity)
        m_fadeStep = -m_fadeStep;
    m_fadeTarget = FinalOpacity;
    // Delays under 10 ms are raised to 10.
    m_fadeDelay = std::max(10, FadeDelayInterval);
    m_fadeTimer.setInterval(m_fadeDelay);
    fadeTick(); // the first step at once
}

void AlphaImageTracker::fadeTick()
{
    m_fadeTimer.stop();
    if (m_fadeStep == 0)
        return;
    const int o = c.m_opacity + m_fadeStep;
    // A step that would reach or pass the target ends the fade at the target exactly: from 100
    // down to 40 by -30 gives 70, then 40 and the end; by -25 gives 75, 50, and then 25 would pass
    // 40, so 40 is set.
    const bool ended = m_fadeStep < 0 ? m_fadeTarget >= o : o >= m_fadeTarget;
    if (!ended) {
        c.setOpacity(o);
        m_fadeTimer.start(m_fadeDelay);
        return;
    }
    m_fadeStep = 0;
    c.setOpacity(m_fadeTarget);
    emit c.FadeTerminated(c.m_opacity);
}

} // namespace controls
