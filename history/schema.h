#pragma once

#include <string>

struct sqlite3;

namespace history {

/// The schema version this build writes (PRAGMA user_version).
int currentSchemaVersion();

/// Brings a database from whatever version it has (0 for a new file) to the current one, each
/// step in a transaction of its own, so an interrupted migration leaves the last whole version.
/// False with a readable `error` when a step fails or the database was made by a newer build.
bool migrateSchema(sqlite3* db, std::string& error);

}  // namespace history
