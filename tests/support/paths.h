#pragma once
// Where the tests find the checkout, the build folder and the public test
// suites. The folders are compiled into one file only, so that every other
// test compiles to the same bytes in any clone and the compiler cache serves
// a fresh clone's tests as well as its libraries.
#include <QString>

namespace testsupport {

QString sourceDir();  // the checkout's root
QString binaryDir();  // the build folder's root
QString testdataRoot(); // the public test suites beside the checkout

} // namespace testsupport
