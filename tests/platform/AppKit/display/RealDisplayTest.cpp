#include <gtest/gtest.h>
TEST(RealDisplayTest, Placeholder) {}
