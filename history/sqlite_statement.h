#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace history {

/// One prepared statement. Values only ever reach SQL through the `bind` calls, never as text
/// inside the statement. Not copyable; finalised by the destructor.
class SqliteStatement {
  public:
    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    /// Prepares `sql` on `db`; false with the database's message in `error`.
    bool prepare(sqlite3* db, std::string_view sql, std::string& error);

    /// Parameters are numbered from 1. Texts are copied, so temporaries may be passed.
    void bind(int index, std::string_view text);
    void bind(int index, std::int64_t number);
    void bind(int index, const std::optional<double>& number);
    void bind(int index, const std::optional<int>& number);
    /// A BLOB; an empty one stays an empty BLOB, not NULL.
    void bindBytes(int index, const std::vector<unsigned char>& bytes);
    void bindNull(int index);

    /// Steps once: true when a row is ready; false when done or on an error (see `failed`).
    bool step();
    /// Runs a statement that returns no rows; false with the database's message in `error`.
    bool run(std::string& error);
    /// True when the last `step` ended in an error rather than the end of the rows.
    bool failed() const { return failed_; }
    /// The database's message about the latest failure on this statement's connection.
    std::string errorMessage() const;
    /// Resets for another run and clears every parameter.
    void reset();

    /// Columns of the current row, numbered from 0. A NULL reads as 0, an empty text or none.
    std::int64_t integer(int column) const;
    std::string text(int column) const;
    std::optional<int> optionalInteger(int column) const;
    std::vector<unsigned char> bytes(int column) const;

  private:
    sqlite3_stmt* statement_ = nullptr;
    bool failed_ = false;
};

/// Runs SQL text without parameters (schema changes, PRAGMAs, BEGIN/COMMIT); false with the
/// database's message in `error`.
bool runSql(sqlite3* db, const char* sql, std::string& error);

}  // namespace history
