#pragma once

// The middle of a set of grey levels or their differences, for the medians
// of what lies in front.

#include <vector>

namespace ostrevim {

// The value that std::nth_element(values.begin(), values.begin() + size / 2,
// values.end()) puts at the middle place, for every input (0 when empty):
// the same bits, but for a zero's sign where both zeros are among the values. `values` is left in some other order. Counted first into
// bins of one grey level over -512 to 512 (the values beyond in two more),
// then put in order within the middle one's bin alone: a quarter of the time
// for a marker's 2,000 to 4,000 flat pixels.
float MiddleValue(std::vector<float>& values);

}  // namespace ostrevim
