#pragma once

// Which vector instructions the processor has, asked once. The vector paths
// are chosen at run time, so one build runs on any x86-64 machine.
#if defined(__GNUC__) && defined(__x86_64__)

namespace ostrevim {

inline bool HasAvx()
{
    static const bool has = __builtin_cpu_supports("avx");
    return has;
}

inline bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

inline bool HasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}

inline bool HasAvx512bw()
{
    static const bool has = __builtin_cpu_supports("avx512bw");
    return has;
}

}  // namespace ostrevim

#endif
