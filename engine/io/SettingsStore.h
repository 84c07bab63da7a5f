#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;

namespace qelt {

// The engine's persistent key-value store (integer, float and text values by key) in one SQLite file.
// Changes live in memory until save() (or closing) writes them in one transaction with a synchronous
// commit, so a crash keeps every completed save whole and loses only what was never saved.
// Reading a key as another type than it was stored gives the default. Safe to use from several threads.
class SettingsStore {
public:
    static constexpr std::string_view FileName = "settings.db";

    // Opens or creates the store file; when it cannot be opened the store keeps values in memory only
    // and lastError() says why.
    explicit SettingsStore(std::filesystem::path file);
    // A store that never touches the disk.
    SettingsStore();
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The process-wide store: the one opened with openCurrent, else an in-memory store.
    static SettingsStore& current();
    // Opens `dataFolder`/settings.db as the process-wide store (saving and closing the previous one).
    static void openCurrent(const std::filesystem::path& dataFolder);
    static void closeCurrent();

    int getInt(std::string_view key, int defaultValue = 0) const;
    void setInt(std::string_view key, int value);
    float getFloat(std::string_view key, float defaultValue = 0.0f) const;
    void setFloat(std::string_view key, float value);
    std::string getString(std::string_view key, std::string_view defaultValue = {}) const;
    void setString(std::string_view key, std::string_view value);
    bool hasKey(std::string_view key) const;
    void deleteKey(std::string_view key);
    void deleteAll();

    // Writes the unsaved changes; false (changes kept for the next save) with lastError() on failure.
    bool save();

    bool isPersistent() const;
    const std::filesystem::path& file() const noexcept { return file_; }
    std::string lastError() const;

private:
    using Value = std::variant<std::int64_t, double, std::string>;

    bool openDatabase();
    bool loadAll();
    bool writeChanges();

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    mutable std::mutex mutex_;
    std::map<std::string, Value, std::less<>> values_;
    // Keys changed since the last save; nullopt marks a deleted key.
    std::map<std::string, std::optional<Value>, std::less<>> pending_;
    bool pendingDeleteAll_ = false;
    std::string lastError_;
};

}  // namespace qelt
