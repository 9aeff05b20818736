#pragma once
// The busy panel's slide: in from Left 10000 to 4500 and out from 4200 to
// 9700, 500 twips a step, one step every 10 ms on a timer, so that the window
// keeps answering while the panel moves and nothing waits for it.
#include <QObject>
#include <QTimer>
#include <functional>

class QWidget;

namespace app {

class PanelSlide : public QObject {
    Q_OBJECT
public:
    // The panel slides along its row at topTwips.
    PanelSlide(QWidget *panel, int topTwips, QObject *parent = nullptr);

    // Shows the panel at Left 10000 and slides it in; a second call replays
    // the slide from 10000. A slide out still under way is finished first:
    // its panel is hidden and its follow-up runs.
    void slideIn();
    // Slides the panel out from Left 4200, hides it and then runs whenHidden.
    // A slide in still under way ends first, so that the panel always passes
    // through all its positions.
    void slideOut(std::function<void()> whenHidden = {});
    // Hides the panel at once; a pending follow-up is dropped.
    void hideNow();

    bool moving() const { return m_timer.isActive(); }
    // A slide out is under way or waits for the slide in: its follow-up has
    // not run yet.
    bool slidingOut() const { return m_timer.isActive() && (m_step > 0 || m_outAfterIn); }
    int leftTwips() const { return m_left; }

    static constexpr int kStepMs = 10;

signals:
    void moved(int leftTwips);

private:
    void place(int leftTwips);
    void startOut();
    void tick();

    QWidget *m_panel;
    int m_top;
    int m_left = 10000;
    int m_step = 0; // -500 in, +500 out
    bool m_outAfterIn = false;
    QTimer m_timer;
    std::function<void()> m_whenHidden;
};

} // namespace app
