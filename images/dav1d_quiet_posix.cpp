// Debian's libavif calls the shared libdav1d's dav1d_open; the dynamic linker finds this
// definition, in the program, first. It opens the decoder as asked, with a logger that takes
// nothing (dav1d skips logging without a callback), through the library's own dav1d_open.
#include <dav1d/dav1d.h>
#include <dlfcn.h>

#include <cerrno>

#include "images/dav1d_quiet.hpp"

extern "C" DAV1D_API int dav1d_open(Dav1dContext** context, const Dav1dSettings* settings) {
    using Open = int (*)(Dav1dContext**, const Dav1dSettings*);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym's type is POSIX's
    static const auto open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dav1d_open"));
    if (open == nullptr || settings == nullptr) {
        return DAV1D_ERR(ENOSYS);
    }
    Dav1dSettings quiet = *settings;
    quiet.logger.callback = nullptr;
    return open(context, &quiet);
}

namespace duoglance::detail {

void keepDav1dQuiet() noexcept {}

}  // namespace duoglance::detail
