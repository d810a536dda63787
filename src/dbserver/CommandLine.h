// grainfit-db's flags: what a run was asked for, read and explained by one table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dbserver/Server.h"

namespace dbserver {

struct CommandLine {
    ServerOptions options;   // listens on port 9000 unless told otherwise
    std::string seedConfig;  // a JSON document for /Config when the data holds none; empty: none
    std::string secretFile;  // the file whose first line is the owner's secret; empty: none
    bool help = false;
    bool version = false;

    CommandLine() { options.port = 9000; }
    // Reads the flags after the program's name; on an unknown flag, a missing value or a value
    // out of its range, returns nothing and says why in `error`, naming the value and the choices.
    static std::optional<CommandLine> Parse(const std::vector<std::string>& args,
                                            std::string& error);
    // The usage line, one line per flag, and where players sign in.
    static std::string Usage();
};

}  // namespace dbserver
