// Test programs whose tests start Process children: the child is a new start of
// the test program itself, so its main() must let the child mode take over first.

#include <gtest/gtest.h>

#ifdef SEQLOOM_TEST_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include "common/child_mode.hpp"

int main(int argc, char** argv) {
    if (auto status = seqloom::child_main(argc, argv)) return *status;
#ifdef SEQLOOM_TEST_WIDGETS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
