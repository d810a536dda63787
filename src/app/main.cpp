/*
 * Parses the flags, then exits with 2 on a bad one, prints the version or help and exits with 0,
 * or runs the game and returns its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "app/Host.h"
#include "app/Options.h"

int main(int argc, char** argv) {
    std::string error;
    const auto options = Options::Parse(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "error: " << error << "\n" << Options::Usage();
        return 2;
    }
    // Tested first, so --version wins over --help.
    if (options->version) {
        std::cout << Options::Version() << "\n";
        return 0;
    }
    if (options->help) {
        std::cout << Options::Usage();
        return 0;
    }
    return RunGame(*options);
}
