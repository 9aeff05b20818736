#pragma once
// The longest time the event loop went without running a 20 ms timer: how
// long the window would not have answered a click.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace testsupport {

class Heartbeat {
public:
    Heartbeat()
    {
        m_clock.start();
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longestGapMs = qMax(m_longestGapMs, m_clock.restart()); });
        m_timer.start();
    }
    qint64 longestGapMs() const { return qMax(m_longestGapMs, m_clock.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longestGapMs = 0;
};

} // namespace testsupport
