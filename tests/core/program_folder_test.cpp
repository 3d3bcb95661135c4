#include "platform/program_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace kwerda {
namespace {

namespace fs = std::filesystem;

class ProgramFolderTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetProgramFolder("");
        fs::remove_all(base_);
    }
    fs::path base_ = fs::temp_directory_path() / ("kwerda-home-" + std::to_string(getpid()));
};

TEST_F(ProgramFolderTest, OverrideIsCreatedAndEndsInSlash) {
    const std::string dir = (base_ / "a" / "b").string();
    SetProgramFolder(dir);
    EXPECT_EQ(ProgramFolder(), dir + "/");
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(LanguageFolders().front(), dir + "/");
    EXPECT_EQ(LanguageFolders().back(), ExecutableFolder());
}

TEST_F(ProgramFolderTest, RelativeOverrideTakenFromCurrentDirectory) {
    fs::create_directories(base_);
    const fs::path old = fs::current_path();
    fs::current_path(base_);
    SetProgramFolder("rel");
    fs::current_path(old);
    EXPECT_EQ(ProgramFolder(), (base_ / "rel").string() + "/");
}

TEST_F(ProgramFolderTest, WithoutOverrideWritableExecutableFolder) {
    const std::string exeFolder = ExecutableFolder();
    ASSERT_FALSE(exeFolder.empty());
    EXPECT_EQ(exeFolder.back(), '/');
    if (access(exeFolder.c_str(), W_OK) != 0) GTEST_SKIP() << "the test's own folder is not writable";
    EXPECT_EQ(ProgramFolder(), exeFolder);
}

} // namespace
} // namespace kwerda
