// The data folder: made private when missing, the key kept in it that signs players' tokens, so a
// sign-in outlives a restart, and the rules the owner put.
#pragma once

#include <optional>
#include <string>

#include "dbserver/Database.h"

namespace dbserver {

inline constexpr const char* DATABASE_FILE = "database.sqlite";
inline constexpr const char* SIGNING_KEY_FILE = "signing.key";
inline constexpr const char* RULES_FILE = "rules.json";  // rules the owner put
inline constexpr size_t SIGNING_KEY_BYTES = 32;

// Makes dir (and missing parents) with mode 0700; true when it is, or already was, a folder.
bool MakeDataFolder(const std::string& dir, std::string& error);
// Makes dir/database.sqlite (and its -wal and -shm, which SQLite creates with the file's mode)
// readable by the owner alone, creating it empty with mode 0600 when absent; false with error.
bool MakeDatabasePrivate(const std::string& dir, const LogFn& log, std::string& error);
// The key in dir/signing.key (hex of 32 bytes), made from fresh randomness with mode 0600 when
// absent; nullopt with error when the file cannot be read, is not such a key, or cannot be made.
std::optional<std::string> LoadOrCreateSigningKey(const std::string& dir, const LogFn& log,
                                                  std::string& error);
// Replaces dir/rules.json with text, whole or not at all (mode 0600); false with error.
bool KeepRulesFile(const std::string& dir, const std::string& text, std::string& error);
// The text of dir/rules.json: nullopt when there is none, or with error when it cannot be read.
std::optional<std::string> ReadRulesFile(const std::string& dir, std::string& error);
// A fresh key that lasts one run, for data kept in memory.
std::optional<std::string> RandomSigningKey(std::string& error);

}  // namespace dbserver
