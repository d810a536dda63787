// Where the game's database is, and the online services kept for the whole run.
#pragma once

#include <functional>
#include <string>

namespace engine {
class Engine;
}

// The address given on the command line (--database-url); it wins over the store's.
void SetDatabaseUrlFlag(std::string url);
// How to reach the database the game carries: starts it when first asked and returns its root
// ("http://127.0.0.1:PORT"), or "" when it cannot run. Installed by the host; none by default.
void SetLocalDatabase(std::function<std::string()> start);
// The database root the client talks to: the flag, else the store's "database_url", else the
// game's own local database. Empty when none is available.
std::string DatabaseAddress();
// Puts the database client and the leaderboard service on an object kept across scene loads and
// installs the remote configuration's fetch.
void InstallOnline(engine::Engine& engine);
