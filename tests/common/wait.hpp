#pragma once
// Waiting for the event loop in tests run by GoogleTest. QTest's QTRY_* macros
// report a timeout to QTest's own log, which GoogleTest never reads, and then
// return: a test that timed out would pass. These wait the same way (events
// are processed while waiting) and fail the test when the time is up.

#include <gtest/gtest.h>

#include <QTest>

// Waits until `expr` holds, for at most `ms` milliseconds.
#define WAIT_TRUE_FOR(expr, ms) \
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(expr); }, (ms))) << "waited " << (ms) << " ms for " #expr
#define WAIT_TRUE(expr) WAIT_TRUE_FOR(expr, 5000)

// Waits until `actual` equals `expected`, for at most `ms` milliseconds.
#define WAIT_EQ_FOR(actual, expected, ms)                                    \
    do {                                                                     \
        (void)QTest::qWaitFor([&] { return (actual) == (expected); }, (ms)); \
        ASSERT_EQ(actual, expected) << "after waiting " << (ms) << " ms";   \
    } while (false)
#define WAIT_EQ(actual, expected) WAIT_EQ_FOR(actual, expected, 5000)
