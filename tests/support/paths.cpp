/*
 * Returns the checkout, build and test-suite folders, each fixed at compile time by a macro.
 */
#include "support/paths.h"

namespace testsupport {

QString sourceDir()
{
    return QStringLiteral(SORIMBA_SOURCE_DIR);
}

QString binaryDir()
{
    return QStringLiteral(SORIMBA_BINARY_DIR);
}

QString testdataRoot()
{
    return QStringLiteral(SORIMBA_TESTDATA_DIR);
}

} // namespace testsupport
