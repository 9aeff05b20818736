#pragma once
// Who decides whether a save may replace an existing file: the caller. The
// engine asks nobody itself; a window passes a confirmer that shows the
// question, a tool one that follows its options.
//
//   dib.SaveToFile(path, [this](const QString &p) { return platform::Dialogs::confirmOverwrite(p, this); });
#include <QString>
#include <functional>

namespace imaging {

// Called with the target's name only when that file exists; true lets the
// save replace it. An empty confirmer keeps every existing file.
using OverwriteConfirmer = std::function<bool(const QString &path)>;

// Replaces any existing file without asking.
inline OverwriteConfirmer replaceAlways()
{
    return [](const QString &) { return true; };
}

} // namespace imaging
