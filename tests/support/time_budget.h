#pragma once
// Upper bounds a test holds the program's own work to ("a page lays out in
// under a second"). The sanitizer build runs that work several times slower
// on a machine that is busy with the other tests, so its bounds are wider;
// the Release build keeps the promised figure.
#include <QtGlobal>

namespace testsupport {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SORIMBA_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(SORIMBA_TEST_SANITIZED)
// Measured: the page layouts run about five times slower there, and another
// test beside them slows them further.
inline constexpr int kSanitizerSlowdown = 6;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

constexpr qint64 timeBudgetMs(qint64 promisedMs)
{
    return promisedMs * kSanitizerSlowdown;
}

} // namespace testsupport
