#include "steady/middle_value.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace ostrevim {
namespace {

constexpr int kReach = 512;
constexpr int kBins = 2 * kReach + 2;

// The bin of a value: never lower for a larger value (the sum rounds and the
// cast truncates, both in the values' order), so the bins follow the order.
int BinOf(float value)
{
    if (!(value >= static_cast<float>(-kReach)))
        return 0;
    if (value >= static_cast<float>(kReach))
        return kBins - 1;
    return static_cast<int>(value + static_cast<float>(kReach)) + 1;
}

float MiddleBySorting(std::vector<float>& values)
{
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace

float MiddleValue(std::vector<float>& values)
{
    if (values.empty())
        return 0.0f;
    std::array<int, kBins> counts{};
    for (const float value : values) {
        if (value != value)  // not a number: no order to count in
            return MiddleBySorting(values);
        ++counts[BinOf(value)];
    }
    const size_t middle = values.size() / 2;
    int bin = 0;
    size_t below = 0;
    while (below + static_cast<size_t>(counts[bin]) <= middle)
        below += static_cast<size_t>(counts[bin++]);
    // The middle bin's values to the front, then the one at the middle
    // place among them.
    size_t kept = 0;
    for (size_t i = 0; i < values.size(); ++i)
        if (BinOf(values[i]) == bin)
            std::swap(values[kept++], values[i]);
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(middle - below);
    std::nth_element(values.begin(), at, values.begin() + static_cast<std::ptrdiff_t>(kept));
    return *at;
}

}  // namespace ostrevim
