/*
 * Drives the settings store against real files in a temporary folder, so that what one store
 * writes can be read back by another opened on the same path. Values go in through the typed
 * setters and reach the file by save() or by the closing of the store. One test forks a child that
 * kills itself after a save, to tell saved changes from unsaved ones. The last test covers the
 * process-wide store, which has to be closed first because it is shared by the whole process.
 */
#include "engine/io/SettingsStore.h"

#include "tests/engine/io/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace qelt {
namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    // The path is the same on each call within a test, so a second store built from it reopens
    // what the first one wrote.
    std::filesystem::path file() const { return temp / "settings.db"; }

    // Runs `work` in a child process that dies without any clean-up, as a crash would.
    void inCrashingChild(const std::function<void()>& work) {
        // The child works on its own copy of the parent's memory, so whatever it does to a store
        // shows up in the parent only through the file and the wait status.
        pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            work();
            // SIGKILL cannot be caught, so no destructor or exit handler gets a chance to write
            // pending values. The _exit below is reached only if raising the signal fails.
            raise(SIGKILL);
            _exit(99);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // If the work ends the child early with _exit(1), as it does when a save fails, the child
        // counts as exited and not as signalled, and the test fails here.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }

    test::TempFolder temp;
};

TEST_F(SettingsStoreTest, ValuesByTypeWithDefaults) {
    SettingsStore store(file());
    ASSERT_TRUE(store.isPersistent()) << store.lastError();
    store.setInt("UseInTag", 1);
    store.setString("LangKey", "cn");
    store.setFloat("volume", 0.5f);
    EXPECT_EQ(store.getInt("UseInTag"), 1);
    EXPECT_EQ(store.getString("LangKey"), "cn");
    EXPECT_FLOAT_EQ(store.getFloat("volume"), 0.5f);
    EXPECT_EQ(store.getInt("missing", 7), 7);
    EXPECT_EQ(store.getString("missing", "none"), "none");
    EXPECT_EQ(store.getInt("LangKey", -1), -1);  // stored as text, asked as a number
    EXPECT_EQ(store.getString("UseInTag", "x"), "x");
    // Setting a key again under another type replaces the old value and its type: the text getter
    // gave the default "x" for this key one line earlier and now gives the new text.
    store.setString("UseInTag", "now text");
    EXPECT_EQ(store.getString("UseInTag"), "now text");
    EXPECT_TRUE(store.hasKey("LangKey"));
    store.deleteKey("LangKey");
    EXPECT_FALSE(store.hasKey("LangKey"));
    store.deleteAll();
    EXPECT_FALSE(store.hasKey("UseInTag"));
}

TEST_F(SettingsStoreTest, SavedValuesSurviveReopenWithKeysTakenLiterally) {
    // Pasted into an SQL statement, the quote in this key would end the literal and the rest would
    // run as a command. Reading it back unchanged shows that it is handled as plain data.
    const std::string hostile = "x'); DROP TABLE settings; --";
    {
        SettingsStore store(file());
        store.setString(hostile, "UID 用户");
        store.setInt("NewDeviceTag", 3);
        store.setString("gone", "soon");
        ASSERT_TRUE(store.save()) << store.lastError();
        // This key is already in the file from the save above, so its absence after reopening
        // shows that closing writes deletions as well as new values.
        store.deleteKey("gone");
        store.setInt("closing", 5);  // written when the store closes
    }
    SettingsStore reopened(file());
    EXPECT_EQ(reopened.getString(hostile), "UID 用户");
    EXPECT_EQ(reopened.getInt("NewDeviceTag"), 3);
    EXPECT_FALSE(reopened.hasKey("gone"));
    EXPECT_EQ(reopened.getInt("closing"), 5);

    reopened.deleteAll();
    reopened.setInt("after", 1);
    ASSERT_TRUE(reopened.save());
    // The earlier store is still open here, so the new one can see these values only if save() has
    // put them in the file.
    SettingsStore again(file());
    EXPECT_FALSE(again.hasKey("NewDeviceTag"));
    EXPECT_EQ(again.getInt("after"), 1);
}

TEST_F(SettingsStoreTest, CrashAfterSaveKeepsTheSaveAndDropsOnlyUnsavedChanges) {
    {
        SettingsStore store(file());
        store.setInt("round", 1);
        store.setString("LangKey", "cn");
        ASSERT_TRUE(store.save());
    }
    inCrashingChild([&] {
        auto* store = new SettingsStore(file());  // never closed: the process dies
        store->setInt("round", 2);
        store->setString("UIDKey", "u-42");
        if (!store->save()) _exit(1);
        store->setInt("round", 3);  // not saved
        store->setString("LangKey", "en");
    });
    // The key "round" was 1 before the fork, 2 at the child's save and 3 at its death, so 2 is the
    // last saved state. LangKey likewise falls back from "en" to "cn".
    SettingsStore after(file());
    ASSERT_TRUE(after.isPersistent()) << after.lastError();
    EXPECT_EQ(after.getInt("round"), 2);
    EXPECT_EQ(after.getString("UIDKey"), "u-42");
    EXPECT_EQ(after.getString("LangKey"), "cn");
}

TEST_F(SettingsStoreTest, UnusableFileKeepsValuesInMemoryAndSaysWhy) {
    SettingsStore store(temp / "missing-folder" / "settings.db");
    EXPECT_FALSE(store.isPersistent());
    EXPECT_FALSE(store.lastError().empty());
    store.setInt("k", 1);
    EXPECT_EQ(store.getInt("k"), 1);
    EXPECT_FALSE(store.save());

    // The fixed seed gives the same 4096 bytes on each run, so this file exists and has content,
    // but not content the store can use.
    test::writeFile(temp / "junk.db", test::randomBytes(4096, 9));
    SettingsStore junk(temp / "junk.db");
    EXPECT_FALSE(junk.isPersistent());
    EXPECT_FALSE(junk.lastError().empty());
}

TEST_F(SettingsStoreTest, ProcessWideStoreOpensInTheDataFolder) {
    SettingsStore::closeCurrent();
    SettingsStore::current().setInt("memory", 1);  // nothing opened: in memory only
    EXPECT_FALSE(SettingsStore::current().isPersistent());

    SettingsStore::openCurrent(temp / "data");
    EXPECT_EQ(SettingsStore::current().file(), temp / "data" / "settings.db");
    // Opening a file starts from what that file holds: the value set while nothing was open is not
    // carried over.
    EXPECT_FALSE(SettingsStore::current().hasKey("memory"));
    SettingsStore::current().setString("LangKey", "tw");
    SettingsStore::closeCurrent();
    // No save() was called, so finding "tw" in the file shows that closeCurrent() writes pending
    // values itself.
    EXPECT_EQ(SettingsStore(temp / "data" / "settings.db").getString("LangKey"), "tw");
}

}  // namespace
}  // namespace qelt
