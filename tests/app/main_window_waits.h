#pragma once
// Waiting for the main window's loads in tests: a command starts a load and
// returns; the load's end is the window's signal. Budgets are upper bounds.
#include "app/frmmain.h"
#include "support/sim_fixture.h"

#include <functional>
#include <optional>

namespace testsupport {

// Runs act, then waits for the window's signal (one of chartFinished,
// searchFinished, postFinished, pageFinished); its argument, or nothing when
// the signal did not come within budgetMs.
template <typename Signal>
std::optional<bool> untilFinished(app::frmMain &w, Signal signal, const std::function<void()> &act,
                                  int budgetMs = 20000)
{
    std::optional<bool> outcome;
    const auto connection = QObject::connect(&w, signal, [&](bool value) { outcome = value; });
    act();
    waitUntil([&] { return outcome.has_value(); }, budgetMs);
    QObject::disconnect(connection);
    return outcome;
}

// Loads the main window and waits for its chart.
inline std::optional<bool> loadMain(app::frmMain &w, int budgetMs = 40000)
{
    return untilFinished(w, &app::frmMain::chartFinished, [&] { w.Load(); }, budgetMs);
}

inline std::optional<bool> search(app::frmMain &w, const std::function<void()> &act)
{
    return untilFinished(w, &app::frmMain::searchFinished, act);
}

} // namespace testsupport
