// The path the program was started under, as UTF-8: the name a copy or a link of the program
// file was started by where the system tells it (argv[0] on Linux and macOS), the program file
// itself on Windows (GetModuleFileNameW); "duoglance" when there is nothing to tell.
#pragma once

#include <string>

namespace duoglance::toolkit {

std::string ownProgramPath(int argc, char** argv);

}  // namespace duoglance::toolkit
