/*
 * Keeps typed settings in a map in memory and mirrors them to a SQLite table. Opening reads the
 * whole table into the map, and reads are answered from there without touching the database. Each
 * change goes both into the map and into a set of pending changes, which a save writes in one
 * transaction and clears only after the commit. One mutex per store guards the maps and the
 * connection, while a separate one guards the pointer to the process-wide store. Without a usable
 * database the same calls still work, but only in memory.
 */
#include "engine/io/SettingsStore.h"

#include <sqlite3.h>

#include <cmath>

namespace qelt {

namespace {

std::mutex currentMutex;
std::unique_ptr<SettingsStore> currentStore;

// One statement for the lifetime of a call; always finalized.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return ok_; }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool ok_ = false;
};

bool exec(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    // SQLite may fail without giving a message, and then the connection's own error text is used.
    // The message is SQLite's memory, so sqlite3_free releases it, which accepts null.
    error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// These numbers are stored in the type column, so changing one would make existing files read back
// wrongly.
enum ValueType { IntType = 0, FloatType = 1, StringType = 2 };

}  // namespace

SettingsStore::SettingsStore() = default;

SettingsStore::SettingsStore(std::filesystem::path file) : file_(std::move(file)) {
    // A failure at either step drops the connection, and a null db_ is what marks the store as
    // memory-only from then on. sqlite3_open_v2 can hand back a connection even when it fails, so
    // that one is closed here too.
    if (!openDatabase() || !loadAll()) {
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }
}

SettingsStore::~SettingsStore() {
    save();
    if (db_) sqlite3_close(db_);
}

// Creates the in-memory store on first use. The reference is valid only until openCurrent or
// closeCurrent replaces or destroys the store.
SettingsStore& SettingsStore::current() {
    std::lock_guard lock(currentMutex);
    if (!currentStore) currentStore = std::make_unique<SettingsStore>();
    return *currentStore;
}

void SettingsStore::openCurrent(const std::filesystem::path& dataFolder) {
    std::error_code ec;
    std::filesystem::create_directories(dataFolder, ec);
    // The file is opened and loaded before the lock is taken, so callers of current() don't wait
    // for it. The previous store is saved and closed by its destructor during the assignment
    // below.
    auto store = std::make_unique<SettingsStore>(dataFolder / FileName);
    std::lock_guard lock(currentMutex);
    currentStore = std::move(store);
}

void SettingsStore::closeCurrent() {
    std::lock_guard lock(currentMutex);
    currentStore.reset();
}

bool SettingsStore::openDatabase() {
    if (sqlite3_open_v2(file_.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        lastError_ = db_ ? sqlite3_errmsg(db_) : "cannot open " + file_.string();
        return false;
    }
    // Another connection holding the lock is waited for up to 2000 ms before a statement fails as
    // busy.
    sqlite3_busy_timeout(db_, 2000);
    // A rollback journal with full syncs: a save is on disk when it returns, and a crash in the middle
    // of one rolls back to the save before.
    return exec(db_, "PRAGMA journal_mode=DELETE", lastError_) &&
           exec(db_, "PRAGMA synchronous=FULL", lastError_) &&
           exec(db_,
                "CREATE TABLE IF NOT EXISTS settings ("
                "key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)",
                lastError_);
}

bool SettingsStore::loadAll() {
    Statement select(db_, "SELECT key, type, value FROM settings");
    if (!select.ok()) {
        lastError_ = sqlite3_errmsg(db_);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        const unsigned char* keyText = sqlite3_column_text(select.get(), 0);
        // The length is asked for after the text, because fetching the text may convert the value
        // and change its byte count. Using the count also keeps zero bytes inside a key.
        std::string key(reinterpret_cast<const char*>(keyText), sqlite3_column_bytes(select.get(), 0));
        switch (sqlite3_column_int(select.get(), 1)) {
            case IntType:
                values_[key] = static_cast<std::int64_t>(sqlite3_column_int64(select.get(), 2));
                break;
            case FloatType:
                values_[key] = sqlite3_column_double(select.get(), 2);
                break;
            // Any type number other than the integer and float ones is read as text. A NULL value
            // has no text and a length of 0, so it becomes an empty string.
            default: {
                const unsigned char* text = sqlite3_column_text(select.get(), 2);
                values_[key] = std::string(text ? reinterpret_cast<const char*>(text) : "",
                                           static_cast<std::size_t>(sqlite3_column_bytes(select.get(), 2)));
            }
        }
    }
    if (rc != SQLITE_DONE) {
        lastError_ = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

int SettingsStore::getInt(std::string_view key, int defaultValue) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // A key holding another type counts as absent: after setFloat("a", 2.5f), getInt("a", 7)
    // returns 7, although hasKey("a") is true.
    if (it == values_.end() || !std::holds_alternative<std::int64_t>(it->second)) return defaultValue;
    return static_cast<int>(std::get<std::int64_t>(it->second));
}

void SettingsStore::setInt(std::string_view key, int value) {
    std::lock_guard lock(mutex_);
    values_[std::string(key)] = static_cast<std::int64_t>(value);
    pending_[std::string(key)] = Value(static_cast<std::int64_t>(value));
}

float SettingsStore::getFloat(std::string_view key, float defaultValue) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end() || !std::holds_alternative<double>(it->second)) return defaultValue;
    return static_cast<float>(std::get<double>(it->second));
}

void SettingsStore::setFloat(std::string_view key, float value) {
    std::lock_guard lock(mutex_);
    // Every float fits a double exactly, so getFloat returns the value that was set.
    values_[std::string(key)] = static_cast<double>(value);
    pending_[std::string(key)] = Value(static_cast<double>(value));
}

std::string SettingsStore::getString(std::string_view key, std::string_view defaultValue) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end() || !std::holds_alternative<std::string>(it->second))
        return std::string(defaultValue);
    return std::get<std::string>(it->second);
}

void SettingsStore::setString(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    values_[std::string(key)] = std::string(value);
    pending_[std::string(key)] = Value(std::string(value));
}

bool SettingsStore::hasKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.find(key) != values_.end();
}

void SettingsStore::deleteKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    // Recorded even when the key isn't in the map; deleting a row that doesn't exist is no error.
    pending_[std::string(key)] = std::nullopt;
}

void SettingsStore::deleteAll() {
    std::lock_guard lock(mutex_);
    values_.clear();
    // Earlier changes no longer matter once the whole table is emptied. Changes made later are
    // pending again and are written after the wipe: setInt("a"), deleteAll(), setInt("b") saves
    // only "b".
    pending_.clear();
    pendingDeleteAll_ = true;
}

bool SettingsStore::save() {
    std::lock_guard lock(mutex_);
    // With no connection, a store made without a file has nothing to write and reports success,
    // while one whose file couldn't be opened reports failure.
    if (!db_) return file_.empty();
    if (pending_.empty() && !pendingDeleteAll_) return true;
    if (!writeChanges()) return false;
    pending_.clear();
    pendingDeleteAll_ = false;
    return true;
}

// Runs with mutex_ held by save(), and leaves the pending changes alone so that a failed save can
// be tried again.
bool SettingsStore::writeChanges() {
    // IMMEDIATE takes the write lock at once, so a busy database shows up here and not halfway
    // through the changes.
    if (!exec(db_, "BEGIN IMMEDIATE", lastError_)) return false;
    auto fail = [&] {
        // The error text is read before ROLLBACK, which would replace it.
        lastError_ = sqlite3_errmsg(db_);
        std::string ignored;
        exec(db_, "ROLLBACK", ignored);
        return false;
    };
    if (pendingDeleteAll_) {
        std::string error;
        if (!exec(db_, "DELETE FROM settings", error)) return fail();
    }
    Statement upsert(db_,
                     "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3) "
                     "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
    Statement remove(db_, "DELETE FROM settings WHERE key = ?1");
    if (!upsert.ok() || !remove.ok()) return fail();
    for (const auto& [key, value] : pending_) {
        sqlite3_stmt* stmt = value ? upsert.get() : remove.get();
        // A statement that has been stepped must be reset before it accepts new bindings; clearing
        // them keeps nothing from the previous key.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (value) {
            if (auto* i = std::get_if<std::int64_t>(&*value)) {
                sqlite3_bind_int(stmt, 2, IntType);
                sqlite3_bind_int64(stmt, 3, *i);
            } else if (auto* d = std::get_if<double>(&*value)) {
                sqlite3_bind_int(stmt, 2, FloatType);
                sqlite3_bind_double(stmt, 3, *d);
            } else {
                const auto& s = std::get<std::string>(*value);
                sqlite3_bind_int(stmt, 2, StringType);
                sqlite3_bind_text(stmt, 3, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            }
        }
        if (sqlite3_step(stmt) != SQLITE_DONE) return fail();
    }
    if (!exec(db_, "COMMIT", lastError_)) {
        std::string ignored;
        exec(db_, "ROLLBACK", ignored);
        return false;
    }
    return true;
}

bool SettingsStore::isPersistent() const {
    std::lock_guard lock(mutex_);
    return db_ != nullptr;
}

std::string SettingsStore::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

}  // namespace qelt
