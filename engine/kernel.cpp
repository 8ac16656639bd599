/*
 * Tells which instruction sets the byte kernels may use, combining what the build contains with
 * what the processor reports.
 */
#include "engine/kernel.hpp"

#include "engine/kernel_target.hpp"

namespace duoglance::detail {

namespace {

bool processorHasAvx2() noexcept {
#ifdef DUOGLANCE_HAS_AVX2
    // The processor's features may be asked before static constructors have run.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

}  // namespace

bool hasKernel(Kernel kernel) noexcept {
#ifdef DUOGLANCE_HAS_SSE2
    constexpr bool sse2 = true;
#else
    constexpr bool sse2 = false;
#endif
    // The processor is asked once, on the first call; later calls reuse the answer.
    static const bool avx2 = processorHasAvx2();
    return kernel == Kernel::plain || (kernel == Kernel::sse2 && sse2) ||
           (kernel == Kernel::avx2 && avx2);
}

Kernel widestKernel() noexcept {
    // Tested from widest to narrowest, so the first available one wins; plain needs no test
    // because it is always available.
    static const Kernel widest = hasKernel(Kernel::avx2)   ? Kernel::avx2
                                 : hasKernel(Kernel::sse2) ? Kernel::sse2
                                                           : Kernel::plain;
    return widest;
}

}  // namespace duoglance::detail
