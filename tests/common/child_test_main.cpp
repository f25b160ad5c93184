// Test programs whose tests start Process children: the child is a new start of
// the test program itself, so its main() must let the child mode take over first.

#include <gtest/gtest.h>

#include <QApplication>

#include "common/child_mode.hpp"

int main(int argc, char** argv) {
    if (auto status = seqloom::child_main(argc, argv)) return *status;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
