#pragma once
// Upper bounds a test holds the program's own work to ("a page lays out in
// under a second"). The sanitizer build runs that work several times slower
// on a machine that is busy with the other tests, so its bounds are wider;
// the Release build keeps the promised figure.
#include <QtGlobal>

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kSanitizerSlowdown = 3;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

constexpr qint64 timeBudgetMs(qint64 promisedMs)
{
    return promisedMs * kSanitizerSlowdown;
}

} // namespace testsupport
