#pragma once
// Permission failures as an ordinary user sees them, also when the tests run as root
// (as they do in CI), since permission bits do not stop root's writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kwerda::test {

// Runs body as the owner of the files under tree. Under root, tree (folders and files,
// not followed through links) is handed to the user "nobody" (65534) and body runs in
// a child process that has become that user; a failed check in body fails the test
// through the child's exit status. Otherwise body simply runs here.
inline void AsOrdinaryUser(const std::string& tree, const std::function<void()>& body) {
    if (geteuid() != 0) {
        body();
        return;
    }
    constexpr uid_t kNobody = 65534;
    constexpr gid_t kNoGroup = 65534;
    ASSERT_EQ(lchown(tree.c_str(), kNobody, kNoGroup), 0) << tree;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(tree, ec))
        ASSERT_EQ(lchown(e.path().c_str(), kNobody, kNoGroup), 0) << e.path();
    ASSERT_FALSE(ec) << ec.message();

    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNoGroup) != 0 || setuid(kNobody) != 0)
            _exit(3);
        body();
        std::fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "could not become the user nobody";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the checks made as an ordinary user failed (above)";
}

// The path by which the user nobody can run program. Under root, a copy in a folder of
// the temporary folder that every user may enter, made at the first call (make it
// before AsOrdinaryUser: nobody may not be able to read program) and removed when the
// process ends; the checkout, and the program with it, may lie in a folder that other
// users cannot enter. Otherwise program itself.
inline const std::string& ProgramForOrdinaryUser(const std::string& program) {
    struct Copy {
        std::string folder, path;
        explicit Copy(const std::string& program) : path(program) {
            if (geteuid() != 0) return;
            std::string tmpl = (std::filesystem::temp_directory_path() / "kwerda-program-XXXXXX").string();
            if (!mkdtemp(tmpl.data())) return;
            folder = tmpl;
            const std::string copy = folder + "/" + std::filesystem::path(program).filename().string();
            std::error_code ec;
            std::filesystem::copy_file(program, copy, ec);
            if (ec || chmod(copy.c_str(), 0755) != 0 || chmod(folder.c_str(), 0755) != 0) return;
            path = copy;
        }
        ~Copy() {
            std::error_code ec;
            if (!folder.empty()) std::filesystem::remove_all(folder, ec);
        }
    };
    static const Copy copy(program);
    return copy.path;
}

} // namespace kwerda::test
