// The middle value counted in bins is the one std::nth_element puts there.

#include "steady/middle_value.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace ostrevim {
namespace {

// Takes the vector by value, so the reordering stays in its own copy and the caller's order
// survives. The middle is index size / 2, the upper of the two for an even count: of 4 values, the
// third smallest. The list must not be empty, since the result is read through the iterator.
float BySorting(std::vector<float> values)
{
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

TEST(MiddleValue, SameAsNthElement)
{
    cv::RNG rng(5);
    struct Kind {
        const char* name;
        float (*draw)(cv::RNG&);
    };
    const Kind kinds[] = {
        {"whole levels", [](cv::RNG& r) { return static_cast<float>(r.uniform(0, 256)); }},
        {"a look's levels", [](cv::RNG& r) { return static_cast<float>(r.uniform(0.0, 255.0)); }},
        {"differences", [](cv::RNG& r) { return static_cast<float>(r.uniform(-255.0, 255.0)); }},
        {"few levels", [](cv::RNG& r) { return static_cast<float>(r.uniform(0, 3)) * 0.5f; }},
        {"next to the bins' edges",
         [](cv::RNG& r) { return std::nextafter(static_cast<float>(r.uniform(-3, 4)), r.uniform(0, 2) ? 9.0f : -9.0f); }},
        {"beyond the bins", [](cv::RNG& r) { return static_cast<float>(r.uniform(-3000.0, 3000.0)); }},
        {"infinities", [](cv::RNG& r) {
             const float inf = std::numeric_limits<float>::infinity();
             // About one draw in four is infinite, of either sign; the rest are finite and reach
             // past 512 on both sides.
             return r.uniform(0, 4) == 0 ? (r.uniform(0, 2) ? inf : -inf) : static_cast<float>(r.uniform(-600.0, 600.0));
         }},
        {"just under the top bin", [](cv::RNG& r) { return std::nextafter(512.0f, 0.0f) - static_cast<float>(r.uniform(0, 3)); }},
    };
    for (const Kind& kind : kinds)
        for (const int count : {1, 2, 3, 4, 5, 100, 2047, 2048, 4096}) {
            std::vector<float> values(count);
            for (float& value : values)
                value = kind.draw(rng);
            const float expected = BySorting(values);
            // MiddleValue gets a copy because it may reorder what it is given, and the untouched
            // values are needed for the comparison below.
            std::vector<float> work = values;
            const float got = MiddleValue(work);
            // Compared bit by bit, so a result merely close to the expected one fails, as would a
            // zero of the other sign.
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
                << kind.name << ", " << count << " values: " << got << " against " << expected;
            // With both lists sorted, equality means the same values with the same repeats,
            // whatever order the call left.
            std::sort(work.begin(), work.end());
            std::sort(values.begin(), values.end());
            EXPECT_EQ(work, values) << kind.name << ": the values are only reordered";
        }
}

TEST(MiddleValue, EmptyAndNotANumber)
{
    std::vector<float> none;
    EXPECT_EQ(MiddleValue(none), 0.0f);
    // Not a number: as nth_element leaves it, whatever that is.
    std::vector<float> values{3.0f, std::nanf(""), 1.0f, 2.0f, 7.0f};
    const float expected = BySorting(values);
    const float got = MiddleValue(values);
    // A NaN never equals itself, so two NaN results need their own test.
    EXPECT_TRUE(got == expected || (std::isnan(got) && std::isnan(expected)));
}

}  // namespace
}  // namespace ostrevim
