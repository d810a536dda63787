// The command line: arguments separated by NUL bytes. A bad one is an error text, never a throw.
#include "FuzzSupport.h"
#include "app/Options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    std::string error;
    const auto options = Options::Parse(args, error);
    FUZZ_CHECK(options.has_value() == error.empty());
    return 0;
}
