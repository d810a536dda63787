// Where the game's database is, and the online services kept for the whole run.
#pragma once

#include <functional>
#include <string>

namespace engine {
class Engine;
}

// The address given on the command line (--database-url); it wins over the store's.
void SetDatabaseUrlFlag(std::string url);
// The game's own database is to come: requests wait for UseLocalDatabase instead of failing.
// `start`, when given, starts it; it is called once, by the first request that needs it.
void ExpectLocalDatabase(std::function<void()> start = {});
// The game's own database answers at `root` ("http://127.0.0.1:PORT"), or "" when it could not
// start; used unless the flag or the store names another database.
void UseLocalDatabase(const std::string& root);
// Runs `action` once the database's address is settled: now, or when the game's own is up.
void WhenDatabaseKnown(std::function<void()> action);
// The same for a request to the database: the game's own starts now if it has not yet.
void WhenDatabaseNeeded(std::function<void()> action);
// The database root the client talks to: the flag, else the store's "database_url", else the
// game's own local database. Empty when none is available.
std::string DatabaseAddress();
// Where the social log-in signs players in: the store's "graph_url", else the game's own database
// ("/graph" under its root) when that is the one in use; empty when there is none.
std::string SignInAddress();
// Puts the database client and the leaderboard service on an object kept across scene loads and
// installs the remote configuration's fetch.
void InstallOnline(engine::Engine& engine);
