// The vector kernels that tests hold to the plain ones, their names, and a test fixture that
// skips a kernel the processor (or the build) lacks: its entry point would quietly take the
// plain way there and compare the plain kernel with itself.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/kernel.hpp"

namespace duoglance::test {

inline const char* kernelName(detail::Kernel kernel) {
    switch (kernel) {
        case detail::Kernel::plain:
            return "plain";
        case detail::Kernel::sse2:
            return "sse2";
        case detail::Kernel::avx2:
            return "avx2";
    }
    return "unknown";
}

class VectorKernelTest : public ::testing::TestWithParam<detail::Kernel> {
protected:
    void SetUp() override {
        if (!detail::hasKernel(GetParam())) {
            GTEST_SKIP() << "this processor (or build) has no " << kernelName(GetParam());
        }
    }
};

// For INSTANTIATE_TEST_SUITE_P(Name, Fixture, kVectorKernels, kernelParamName).
inline const auto kVectorKernels = ::testing::Values(detail::Kernel::sse2, detail::Kernel::avx2);

inline std::string kernelParamName(const ::testing::TestParamInfo<detail::Kernel>& param) {
    return kernelName(param.param);
}

}  // namespace duoglance::test
