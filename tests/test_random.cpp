#include <gtest/gtest.h>

#include "framework/random.h"

TEST(Random, Placeholder) { EXPECT_EQ(RandomGenerator::Step(1), 270369u); }
