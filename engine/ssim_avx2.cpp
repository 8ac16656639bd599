// The sums of one SSIM tile compiled for AVX2, for processors that have it
// (engine/kernel_target.hpp). Four doubles to a vector instead of two; every output's taps are
// still added one by one in their order, so the bits are the plain form's.
#include "engine/kernel_target.hpp"
#include "engine/ssim_kernels.hpp"

namespace duoglance::ssim {

#ifdef DUOGLANCE_HAS_AVX2

DUOGLANCE_TARGET_AVX2 double tileSumAvx2(TileBuffers& t, const double* w, std::ptrdiff_t rows,
                                         std::ptrdiff_t cols) {
    return tileSumBody(t, w, rows, cols);
}

#else

double tileSumAvx2(TileBuffers& t, const double* w, std::ptrdiff_t rows, std::ptrdiff_t cols) {
    return tileSumPlain(t, w, rows, cols);
}

#endif

}  // namespace duoglance::ssim
