/*
 * Chooses how the pass over two images runs and returns its totals. The entry points all end in
 * runWith, which lets a vector form take the work and otherwise walks the segments one pixel at a
 * time. The chosen form writes through one PassState into the totals.
 */
#include "engine/change_pass.hpp"

#include "engine/change_pass_kernels.hpp"

namespace duoglance {

namespace {

PassTotals runWith(detail::PassKernel kernel, const Image& a, const Image& b, double threshold,
                   const IgnoreMask& mask) {
    PassTotals totals;
    pass::PassState state{a.data.data(), b.data.data(), maxDeltaFor(threshold), totals,
                          pass::RunCollector(totals.changed)};
    // Only the form asked for is tried. runAvx2 returns false before it touches the state, so the
    // plain loop can start from empty totals.
    const bool done = (kernel == detail::PassKernel::avx2 && pass::runAvx2(state, a, mask)) ||
                      (kernel == detail::PassKernel::sse2 && pass::runSse2(state, a, mask));
    if (!done) {
        pass::forEachSegment(a, mask, state.runs,
                             [&](std::size_t rowStart, std::int32_t x0, std::int32_t x1) {
                                 pass::takeSegmentPlain(state, rowStart, x0, x1);
                             });
    }
    return totals;
}

}  // namespace

PassTotals runChangePass(const Image& a, const Image& b, double threshold, const IgnoreMask& mask) {
    // Static, so the processor is asked once, on the first call.
    static const detail::PassKernel best =
        detail::hasKernel(detail::PassKernel::avx2)   ? detail::PassKernel::avx2
        : detail::hasKernel(detail::PassKernel::sse2) ? detail::PassKernel::sse2
                                                      : detail::PassKernel::plain;
    return runWith(best, a, b, threshold, mask);
}

namespace detail {

// SSE2 is settled when the program is built, AVX2 by asking the processor at run time; plain is
// always there.
bool hasKernel(PassKernel kernel) noexcept {
#if defined(__SSE2__) || defined(_M_X64)
    constexpr bool sse2 = true;
#else
    constexpr bool sse2 = false;
#endif
    if (kernel == PassKernel::avx2) {
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
        return __builtin_cpu_supports("avx2") != 0;
#else
        return false;
#endif
    }
    return kernel == PassKernel::plain || sse2;
}

PassTotals runChangePassWith(PassKernel kernel, const Image& a, const Image& b, double threshold,
                             const IgnoreMask& mask) {
    // Check hasKernel before comparing forms: a missing one silently runs as plain, and the
    // comparison would be of plain with itself.
    return runWith(hasKernel(kernel) ? kernel : PassKernel::plain, a, b, threshold, mask);
}

PassTotals runChangePassPlain(const Image& a, const Image& b, double threshold,
                              const IgnoreMask& mask) {
    return runWith(PassKernel::plain, a, b, threshold, mask);
}

}  // namespace detail
}  // namespace duoglance
