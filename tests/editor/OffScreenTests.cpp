#include "support/NoDisplay.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

// ctest's unit.off_screen runs this under an Xvfb screen of its own without asking for the
// screen: the test process must still find no display, so that no test ever lands on
// whatever X server the machine happens to run.
TEST(OffScreen, TestsFindNoDisplayEvenWhenOneWouldAnswer)
{
    if (std::getenv("NEWTLARK_ON_SCREEN") != nullptr)
        GTEST_SKIP() << "this run asked for its own screen";

    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    EXPECT_STREQ(std::getenv("DISPLAY"), newtlark::test::unreachableDisplay);
    EXPECT_TRUE(juce::Desktop::getInstance().getDisplays().displays.isEmpty());
}
