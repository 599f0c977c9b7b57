#pragma once

// Which vector instructions the kernels may use, decided once per process:
// the processor's own level (AVX-512, AVX2, SSE2, or plain C++), capped by
// OSTREVIM_SIMD=avx512|avx2|sse2|plain.
// The cap only ever lowers the level, so every level the processor has can be
// tested on it; a value not among the four is ignored, with one line on
// standard error. The paths are chosen at run time, so one build runs on any
// x86-64 machine.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace ostrevim {

enum class VectorLevel { Plain, Sse2, Avx2, Avx512 };

// "plain", "sse2", "avx2" or "avx512" (any case); false for anything else.
inline bool ParseVectorLevel(const char* text, VectorLevel& level)
{
    std::string name(text ? text : "");
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const struct {
        const char* name;
        VectorLevel level;
    } names[] = {{"plain", VectorLevel::Plain}, {"sse2", VectorLevel::Sse2}, {"avx2", VectorLevel::Avx2},
                 {"avx512", VectorLevel::Avx512}};
    for (const auto& n : names)
        if (name == n.name) {
            level = n.level;
            return true;
        }
    return false;
}

// The highest level OSTREVIM_SIMD allows, read once; Avx512 (no cap) when it
// is unset, empty or not understood.
inline VectorLevel VectorCap()
{
    static const VectorLevel cap = [] {
        const char* text = std::getenv("OSTREVIM_SIMD");
        VectorLevel level = VectorLevel::Avx512;
        if (text && *text && !ParseVectorLevel(text, level))
            std::fprintf(stderr, "OSTREVIM_SIMD=%s: not avx512, avx2, sse2 or plain; ignored\n", text);
        return level;
    }();
    return cap;
}

// Read as the program starts, so that a value not understood is reported
// before anything else and the level never changes mid-run.
inline const VectorLevel kVectorCapAtStart = VectorCap();

inline bool CapAllows(VectorLevel level) { return VectorCap() >= level; }

#if defined(__GNUC__) && defined(__x86_64__)

// x86-64 always has SSE2: only the cap can take it away.
inline bool UsesSse2()
{
    static const bool uses = CapAllows(VectorLevel::Sse2);
    return uses;
}

// AVX without AVX2 counts as the AVX2 level: only its wider positions run.
inline bool UsesAvx()
{
    static const bool uses = CapAllows(VectorLevel::Avx2) && __builtin_cpu_supports("avx");
    return uses;
}

inline bool UsesAvx2()
{
    static const bool uses = CapAllows(VectorLevel::Avx2) && __builtin_cpu_supports("avx2");
    return uses;
}

inline bool UsesAvx512()
{
    static const bool uses = CapAllows(VectorLevel::Avx512) && __builtin_cpu_supports("avx512f");
    return uses;
}

inline bool UsesAvx512bw()
{
    static const bool uses = CapAllows(VectorLevel::Avx512) && __builtin_cpu_supports("avx512bw");
    return uses;
}

// The highest level the processor has, whatever the cap.
inline VectorLevel ProcessorLevel()
{
    if (__builtin_cpu_supports("avx512f"))
        return VectorLevel::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return VectorLevel::Avx2;
    return VectorLevel::Sse2;
}

#else

inline bool UsesSse2()
{
#if defined(__SSE2__)
    return CapAllows(VectorLevel::Sse2);
#else
    return false;
#endif
}

inline VectorLevel ProcessorLevel()
{
#if defined(__SSE2__)
    return VectorLevel::Sse2;
#else
    return VectorLevel::Plain;
#endif
}

#endif

// The level the kernels run at: the processor's, lowered to the cap.
inline VectorLevel ActiveLevel() { return std::min(ProcessorLevel(), VectorCap()); }

}  // namespace ostrevim
