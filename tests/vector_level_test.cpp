// The kernels' vector level for this run. CTest runs the equivalence tests
// once per level (OSTREVIM_SIMD=avx512, avx2, sse2, plain); a level this
// processor lacks is skipped as a whole, since the cap cannot raise it.

#include "kernels/cpu_features.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

using namespace ostrevim;

namespace {

const char* Name(VectorLevel level)
{
    switch (level) {
    case VectorLevel::Avx512: return "avx512";
    case VectorLevel::Avx2: return "avx2";
    case VectorLevel::Sse2: return "sse2";
    case VectorLevel::Plain: return "plain";
    }
    return "?";
}

class LevelOfThisRun : public ::testing::Environment {
public:
    void SetUp() override
    {
        VectorLevel asked;
        if (ParseVectorLevel(std::getenv("OSTREVIM_SIMD"), asked) && asked > ProcessorLevel())
            GTEST_SKIP() << "this processor has no " << Name(asked) << " (it has " << Name(ProcessorLevel()) << ")";
        std::cout << "Kernels at vector level " << Name(ActiveLevel()) << "\n";
    }
};

[[maybe_unused]] const auto* const registered = ::testing::AddGlobalTestEnvironment(new LevelOfThisRun);

}  // namespace

TEST(VectorLevel, TheCapIsTheLevelTheKernelsRunAt)
{
    // Otherwise a run meant for one level could quietly test another.
    VectorLevel asked;
    if (!ParseVectorLevel(std::getenv("OSTREVIM_SIMD"), asked))
        GTEST_SKIP() << "no cap asked for";
    EXPECT_EQ(ActiveLevel(), asked);
#if defined(__GNUC__) && defined(__x86_64__)
    EXPECT_EQ(UsesAvx512(), asked >= VectorLevel::Avx512);
    EXPECT_EQ(UsesAvx2(), asked >= VectorLevel::Avx2);
    EXPECT_EQ(UsesSse2(), asked >= VectorLevel::Sse2);
#endif
}
