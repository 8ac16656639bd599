// duoglance.exe: the arguments come as UTF-16 (wmain) and go on as UTF-8, as on every system.
#include <string>
#include <vector>

#include "images/native_path.hpp"
#include "window/main_window.hpp"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(argc));
    for (int k = 0; k < argc; ++k) {
        texts.push_back(duoglance::utf8Text(argv[k]));
    }
    std::vector<char*> args;
    args.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        args.push_back(text.data());
    }
    args.push_back(nullptr);
    return duoglance::runDuoglance(argc, args.data());
}
