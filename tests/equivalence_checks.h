#pragma once

// What "the same as the straightforward path" means, for the equivalence
// tests: the same (square, rotation, slot) matches in the same order with
// distances equal as doubles, and the same pictures, pixel for pixel.

#include "marker_matcher.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrevim {

inline void ExpectSameMatches(const std::vector<SquareMatch>& ours, const std::vector<SquareMatch>& reference,
                              const std::string& name)
{
    ASSERT_EQ(ours.size(), reference.size()) << name;
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].square, reference[i].square) << name << " match " << i;
        EXPECT_EQ(ours[i].rotation, reference[i].rotation) << name << " match " << i;
        EXPECT_EQ(ours[i].slot, reference[i].slot) << name << " match " << i;
        EXPECT_EQ(ours[i].distance, reference[i].distance) << name << " match " << i;
    }
}

inline void ExpectSamePicture(const cv::Mat& ours, const cv::Mat& reference, const std::string& name)
{
    ASSERT_EQ(ours.size(), reference.size()) << name;
    ASSERT_EQ(ours.type(), reference.type()) << name;
    EXPECT_EQ(cv::norm(ours, reference, cv::NORM_INF), 0.0) << name;
}

}  // namespace ostrevim
