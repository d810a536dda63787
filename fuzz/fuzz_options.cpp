// The command lines of both programs: arguments separated by NUL bytes, read by the game's flags
// and by the database server's. A bad one is an error text, never a throw.
#include "FuzzSupport.h"
#include "app/Options.h"
#include "dbserver/CommandLine.h"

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
    std::string serverError;
    const auto server = dbserver::CommandLine::Parse(args, serverError);
    FUZZ_CHECK(server.has_value() == serverError.empty());
    if (server) FUZZ_CHECK(server->options.port >= 0 && server->options.port <= 65535);
    return 0;
}
