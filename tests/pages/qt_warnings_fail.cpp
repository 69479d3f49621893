// Qt's warnings fail this program's tests.
#include "tests/support/qt_warnings.h"

namespace {
[[maybe_unused]] const bool g_qtWarningsFail_pages = FailTestsOnQtWarnings();
} // namespace
