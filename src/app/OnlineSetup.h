// Where the game's database is, and the online services kept for the whole run.
#pragma once

#include <string>

namespace engine {
class Engine;
}

// The address given on the command line (--database-url); it wins over the store's.
void SetDatabaseUrlFlag(std::string url);
// The database root the client talks to: the flag, else the store's "database_url", else the
// game's own local database. Empty when none is available.
std::string DatabaseAddress();
// Puts the database client and the leaderboard service on an object kept across scene loads and
// installs the remote configuration's fetch.
void InstallOnline(engine::Engine& engine);
