/*
 * Wraps the SQLite C calls for a prepared statement that is used many times: prepare once, then
 * bind, step through the rows while reading columns, and reset before binding again. step() is the
 * one place that records success or failure, and run() builds on it for statements without rows.
 * Bind results are not reported to the caller.
 */
#include "history/sqlite_statement.h"

#include <sqlite3.h>

#include <utility>

namespace history {

// Finalizing a null statement does nothing, so default-constructed and moved-from objects need no
// special case.
SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

// The source is left with null, so the statement is finalized once, by its new owner.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), failed_(other.failed_) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    // Without this test a self-move would finalize the statement and then keep hold of it.
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
        failed_ = other.failed_;
    }
    return *this;
}

// May be called again on the same object: the old statement is finalized first. The length is
// passed along, so `sql` need not end in a NUL. After a failure SQLite leaves the handle null.
bool SqliteStatement::prepare(sqlite3* db, std::string_view sql, std::string& error) {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) !=
        SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

void SqliteStatement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite take its own copy before the call returns; the caller's text
    // may be gone by the time the statement steps.
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

void SqliteStatement::bind(int index, std::int64_t number) {
    sqlite3_bind_int64(statement_, index, number);
}

void SqliteStatement::bind(int index, const std::optional<double>& number) {
    if (number) {
        sqlite3_bind_double(statement_, index, *number);
    } else {
        sqlite3_bind_null(statement_, index);
    }
}

void SqliteStatement::bind(int index, const std::optional<int>& number) {
    if (number) {
        sqlite3_bind_int64(statement_, index, *number);
    } else {
        sqlite3_bind_null(statement_, index);
    }
}

void SqliteStatement::bindBytes(int index, const std::vector<unsigned char>& bytes) {
    // An empty vector may have a null data pointer, and sqlite3_bind_blob turns a null pointer
    // into NULL, which a NOT NULL column such as telegrams.bytes rejects.
    if (bytes.empty()) {
        sqlite3_bind_zeroblob(statement_, index, 0);
    } else {
        sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT);
    }
}

void SqliteStatement::bindNull(int index) { sqlite3_bind_null(statement_, index); }

bool SqliteStatement::step() {
    const int result = sqlite3_step(statement_);
    // Anything but a row or the end counts as failure, a busy database included.
    failed_ = result != SQLITE_ROW && result != SQLITE_DONE;
    return result == SQLITE_ROW;
}

std::string SqliteStatement::errorMessage() const {
    return sqlite3_errmsg(sqlite3_db_handle(statement_));
}

// The message is fetched before reset(), while it still belongs to the failed step. reset() leaves
// failed_ alone, so the return value still tells how the step went.
bool SqliteStatement::run(std::string& error) {
    step();
    if (failed_) error = errorMessage();
    reset();
    return !failed_;
}

void SqliteStatement::reset() {
    sqlite3_reset(statement_);
    // sqlite3_reset keeps the bound values; clearing them stops one run's parameters from leaking
    // into the next.
    sqlite3_clear_bindings(statement_);
}

std::int64_t SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::string SqliteStatement::text(int column) const {
    // The text is fetched before its length, since fetching may convert the value and
    // sqlite3_column_bytes then counts the converted form. Using the length keeps any embedded
    // NUL.
    const unsigned char* text = sqlite3_column_text(statement_, column);
    if (text == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::optional<int> SqliteStatement::optionalInteger(int column) const {
    // The type has to be looked at first, as sqlite3_column_int gives 0 for NULL as well as for a
    // stored 0.
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int(statement_, column);
}

std::vector<unsigned char> SqliteStatement::bytes(int column) const {
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(statement_, column));
    // SQLite returns a null pointer for a zero-length BLOB as well as for NULL, so both come back
    // as an empty vector.
    if (data == nullptr) return {};
    return std::vector<unsigned char>(
        data, data + static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

// sqlite3_exec runs all statements in the text in turn and stops at the first that fails; the
// earlier ones stay in effect unless the caller's transaction is rolled back.
bool runSql(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    // The text is copied into `error` before SQLite's buffer is freed; freeing null is harmless.
    error = message != nullptr ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

}  // namespace history
