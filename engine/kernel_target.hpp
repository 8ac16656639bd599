// What a kernel file needs to build for its instruction set. Internal to engine/*_sse2.cpp,
// engine/*_avx2.cpp and engine/kernel.cpp.
//
// The build keeps the flags of the plainest x86-64: only the functions marked
// DUOGLANCE_TARGET_AVX2 are compiled for AVX2, so the program runs on any processor and the
// AVX2 code is reached only after hasKernel(Kernel::avx2). Flags for a whole file would also
// compile for AVX2 the inline functions and templates the file instantiates (a vector's growth,
// a shared helper), and the linker may keep that copy for every caller. AVX2 brings no fused
// multiply-add and every lane rounds each operation on its own, so the kernels give the plain
// results to the bit.
#pragma once

#include "engine/kernel.hpp"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define DUOGLANCE_HAS_SSE2 1
#endif

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#include <immintrin.h>
#define DUOGLANCE_HAS_AVX2 1
#define DUOGLANCE_TARGET_AVX2 __attribute__((target("avx2")))
#endif
