/*
 * Runs the change pass with a chosen kernel. The entry points differ only in how they pick it; all
 * go through runWith, which prepares the state, hands it to the kernel and returns the totals
 * filled in there.
 */
#include "engine/change_pass.hpp"

#include "engine/change_pass_kernels.hpp"

namespace duoglance {

namespace {

PassTotals runWith(detail::Kernel kernel, const Image& a, const Image& b, double threshold,
                   const IgnoreMask& mask) {
    PassTotals totals;
    // The state refers to totals and its collector appends straight to totals.changed, so totals
    // must outlive it. The walk in forEachSegment flushes the last run before the kernel returns.
    pass::PassState state{a.data.data(), b.data.data(), maxDeltaFor(threshold), totals,
                          pass::RunCollector(totals.changed)};
    switch (kernel) {
        case detail::Kernel::avx2:
            pass::runAvx2(state, a, mask);
            break;
        case detail::Kernel::sse2:
            pass::runSse2(state, a, mask);
            break;
        case detail::Kernel::plain:
            pass::runPlain(state, a, mask);
            break;
    }
    return totals;
}

}  // namespace

PassTotals runChangePass(const Image& a, const Image& b, double threshold, const IgnoreMask& mask) {
    return runWith(detail::widestKernel(), a, b, threshold, mask);
}

namespace detail {

PassTotals runChangePassWith(Kernel kernel, const Image& a, const Image& b, double threshold,
                             const IgnoreMask& mask) {
    // The request goes through usableKernel first, as the switch in runWith checks nothing itself.
    return runWith(usableKernel(kernel), a, b, threshold, mask);
}

PassTotals runChangePassPlain(const Image& a, const Image& b, double threshold,
                              const IgnoreMask& mask) {
    return runWith(Kernel::plain, a, b, threshold, mask);
}

}  // namespace detail
}  // namespace duoglance
