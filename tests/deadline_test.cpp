// The worker-side deadline.
#include <gtest/gtest.h>

#include <thread>

#include "app/deadline.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;

// A default Deadline is unarmed, never expires and reports milliseconds::max() left. Sleeping
// until At() plus 1 ms must expire d, with Left() clamped at 0 rather than negative.
TEST(Deadline, ExpiresOnceItsDurationHasPassedAndCanBeArmedAgain) {
    Deadline never;
    EXPECT_FALSE(never.Armed());
    EXPECT_FALSE(never.Expired());
    EXPECT_EQ(never.Left(), std::chrono::milliseconds::max());

    Deadline d(50ms);
    EXPECT_TRUE(d.Armed());
    EXPECT_FALSE(Deadline(1h).Expired());
    std::this_thread::sleep_until(d.At());
    std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(d.Expired());
    EXPECT_EQ(d.Left(), 0ms);

    d.Arm(1h);  // re-arming starts again from now
    EXPECT_FALSE(d.Expired());
    EXPECT_GT(d.Left(), 59min);
    d.Disarm();
    EXPECT_FALSE(d.Expired());
}

}  // namespace
}  // namespace zjig::test
