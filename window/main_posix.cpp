/*
 * Hands the arguments on unchanged and returns runDuoglance's result as exit code.
 */
#include "window/main_window.hpp"

int main(int argc, char** argv) {
    return duoglance::runDuoglance(argc, argv);
}
