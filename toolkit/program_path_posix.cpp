/*
 * Passes argv[0] on unchanged, with a fixed name for an empty or null argument list.
 */
#include "toolkit/program_path.hpp"

namespace duoglance::toolkit {

std::string ownProgramPath(int argc, char** argv) {
    return argc > 0 && argv[0] != nullptr ? std::string(argv[0]) : std::string("duoglance");
}

}  // namespace duoglance::toolkit
