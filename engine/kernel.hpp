// The instruction sets the engine's vector kernels are written for, and which of them the
// processor has.
//
// Every family of kernels (the change pass, the byte difference, resampling, SSIM) keeps one
// file per set, <family>_sse2.cpp and <family>_avx2.cpp, beside its plain baseline, the
// definition the vector forms are held to the bit. The family's entry points take
// widestKernel(), asked once; tests and benchmarks name a kernel. Nothing here can fail.
#pragma once

namespace duoglance::detail {

enum class Kernel {
    plain,  // one value at a time, on any processor
    sse2,   // 128-bit vectors, which every x86-64 processor has
    avx2,   // 256-bit vectors, where the processor has them (asked at run time)
};

// Whether this build holds the kernel and the processor can run it; plain always.
bool hasKernel(Kernel kernel) noexcept;

// The widest kernel hasKernel allows, asked of the processor on the first call only.
Kernel widestKernel() noexcept;

// The kernel itself where the processor has it, the plain one otherwise.
inline Kernel usableKernel(Kernel kernel) noexcept {
    return hasKernel(kernel) ? kernel : Kernel::plain;
}

}  // namespace duoglance::detail
