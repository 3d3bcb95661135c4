/*
 * Tests how the program picks its folders: an override set with SetProgramFolder, the executable's
 * own folder, a data folder found beside installed executables, and a default that depends on
 * whether the tree is installed and on XDG_CONFIG_HOME. ProgramFolderTest gives each test a
 * temporary base folder named after the process id, and in TearDown clears the override and
 * removes that folder, so no test leaves state for the next. InstalledTreeTest builds PREFIX/bin
 * under that base, with the data folder when asked. ScopedEnv sets an environment variable for one
 * case and restores it afterwards.
 */
#include "platform/program_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace kwerda {
namespace {

namespace fs = std::filesystem;

class ProgramFolderTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The override is read back by later ProgramFolder calls, so it is reset before the folder
        // it may point into is removed.
        SetProgramFolder("");
        fs::remove_all(base_);
    }
    // The process id in the name keeps runs in separate processes from sharing and deleting one
    // folder.
    fs::path base_ = fs::temp_directory_path() / ("kwerda-home-" + std::to_string(getpid()));
};

TEST_F(ProgramFolderTest, OverrideIsCreatedAndEndsInSlash) {
    const std::string dir = (base_ / "a" / "b").string();
    // The override's folders need not exist beforehand: SetProgramFolder creates "a/b", as the
    // is_directory check shows, and the value read back gains a trailing slash.
    SetProgramFolder(dir);
    EXPECT_EQ(ProgramFolder(), dir + "/");
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(LanguageFolders().front(), dir + "/");
    EXPECT_EQ(LanguageFolders().back(), ExecutableFolder());
}

TEST_F(ProgramFolderTest, RelativeOverrideTakenFromCurrentDirectory) {
    fs::create_directories(base_);
    const fs::path old = fs::current_path();
    // The relative name is resolved against the current directory when SetProgramFolder runs; the
    // old directory is restored before ProgramFolder is read, so the stored value must already be
    // absolute.
    fs::current_path(base_);
    SetProgramFolder("rel");
    fs::current_path(old);
    EXPECT_EQ(ProgramFolder(), (base_ / "rel").string() + "/");
}

TEST_F(ProgramFolderTest, WithoutOverrideWritableExecutableFolder) {
    const std::string exeFolder = ExecutableFolder();
    ASSERT_FALSE(exeFolder.empty());
    EXPECT_EQ(exeFolder.back(), '/');
    // Without write access the program folder is not the executable folder, so the comparison is
    // skipped rather than failed.
    if (access(exeFolder.c_str(), W_OK) != 0) GTEST_SKIP() << "the test's own folder is not writable";
    EXPECT_EQ(ProgramFolder(), exeFolder);
}

// Sets (or, given nullopt, unsets) an environment variable for the life of the object,
// then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        // The old value is captured before the change; when the variable was unset, getenv gives
        // null, old_ stays empty and the destructor unsets it again.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name passed in must outlive the object; here it is always a
    // string literal.
    const char* name_;
    std::optional<std::string> old_;
};

// An installed tree: PREFIX/bin/ and, when asked, the data folder beside it.
class InstalledTreeTest : public ProgramFolderTest {
protected:
    std::string makeTree(bool withData) {
        fs::create_directories(base_ / "prefix" / "bin");
        // DataFolderFromExecutables is a path relative to bin; create_directories makes every
        // folder along it.
        if (withData) fs::create_directories(base_ / "prefix" / "bin" / DataFolderFromExecutables());
        return (base_ / "prefix" / "bin").string() + "/";
    }
    std::string dataFolder() const {
        // canonical resolves any ".." in that relative path and needs the folder to exist, giving
        // the form InstalledDataFolder is expected to return.
        return fs::canonical(base_ / "prefix" / "bin" / DataFolderFromExecutables()).string() + "/";
    }
};

TEST_F(InstalledTreeTest, DataFolderIsFoundBesideTheExecutables) {
    const std::string bin = makeTree(true);
    EXPECT_EQ(InstalledDataFolder(bin), dataFolder());
    EXPECT_EQ(InstalledDataFolder(bin).find(".."), std::string::npos);
}

TEST_F(InstalledTreeTest, BuildFolderHasNoInstalledDataFolder) {
    EXPECT_EQ(InstalledDataFolder(makeTree(false)), "");
}

TEST_F(InstalledTreeTest, AFileInPlaceOfTheDataFolderIsNoDataFolder) {
    const std::string bin = makeTree(false);
    const fs::path data = fs::path(bin) / DataFolderFromExecutables();
    fs::create_directories(data.parent_path());
    // A regular file at the data path; the empty result shows only a directory counts as a data
    // folder.
    std::ofstream(data) << "x";
    EXPECT_EQ(InstalledDataFolder(bin), "");
}

// Where the settings go without --home: beside a writable executable only when it is not
// installed; otherwise in the user's configuration folder, however XDG_CONFIG_HOME is set.
TEST_F(InstalledTreeTest, DefaultProgramFolderFollowsInstallAndXdg) {
    const std::string home = (base_ / "home").string();
    const std::string config = (base_ / "config").string();
    // HOME points into the base folder, so the fallback HOME/.config/kwerda/ is a known path.
    const ScopedEnv homeEnv("HOME", home);
    struct Case {
        const char* what;
        bool installed;
        std::optional<std::string> xdg;
        std::string expected;
    };
    const std::string buildBin = makeTree(false);
    // Not installed and writable, the result is bin itself whatever XDG_CONFIG_HOME holds;
    // installed, an absolute XDG_CONFIG_HOME gives XDG_CONFIG_HOME/kwerda/ with one slash even
    // when it ends in one, while a relative, empty or unset one falls back to
    // HOME/.config/kwerda/.
    const Case cases[] = {
        {"writable build folder", false, config, buildBin},
        {"installed, XDG_CONFIG_HOME set", true, config, config + "/kwerda/"},
        {"installed, XDG_CONFIG_HOME ending in /", true, config + "/", config + "/kwerda/"},
        {"installed, XDG_CONFIG_HOME relative", true, std::string("rel/config"), home + "/.config/kwerda/"},
        {"installed, XDG_CONFIG_HOME empty", true, std::string(), home + "/.config/kwerda/"},
        {"installed, XDG_CONFIG_HOME unset", true, std::nullopt, home + "/.config/kwerda/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tree is rebuilt for each case so an earlier installed case's data folder does not
        // carry over.
        fs::remove_all(base_ / "prefix");
        const std::string bin = makeTree(c.installed);
        // Declared inside the loop, so XDG_CONFIG_HOME is restored at the end of every case.
        const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(DefaultProgramFolder(bin), c.expected);
    }
}

// Run from the build folder, the shipped languages and help are beside the executables.
TEST_F(ProgramFolderTest, BuildFolderDataFolderIsTheExecutableFolder) {
    ASSERT_EQ(InstalledDataFolder(ExecutableFolder()), "") << "the tests run from an installed tree";
    EXPECT_EQ(DataFolder(), ExecutableFolder());
}

} // namespace
} // namespace kwerda
