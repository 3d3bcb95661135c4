#pragma once
// Every file of a folder tree with its bytes and permissions, for tests that compare a
// tree before and after a run.
#include "temp_dir.h"

#include <filesystem>
#include <map>
#include <string>

#include <sys/stat.h>

namespace kwerda::test {

struct FileState {
    std::string bytes;
    unsigned mode = 0;
    bool operator==(const FileState&) const = default;
};
using Tree = std::map<std::string, FileState>;

// Every regular file under dir: its name relative to dir -> its bytes and permissions.
inline Tree Snapshot(const std::string& dir) {
    Tree tree;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        struct stat st{};
        stat(e.path().c_str(), &st);
        tree[e.path().string().substr(dir.size())] = {TempDir::read(e.path().string()), st.st_mode & 07777u};
    }
    return tree;
}

} // namespace kwerda::test
