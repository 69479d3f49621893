// The instrument tests draw pages and open property sheets in one process: the application
// is made once, with widgets, before any test makes a drawing-only one.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

namespace {
class CWidgetsApplication : public testing::Environment {
public:
    void SetUp() override {
        if (QCoreApplication::instance()) return;
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "kelvara-test";
        static char* argv[] = {name, nullptr};
        static QApplication* application = new QApplication(argc, argv);
        (void)application;
    }
};

const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new CWidgetsApplication);
} // namespace
