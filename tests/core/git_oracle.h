#pragma once
// git as the reference for ignore files: a git that sees none of the user's configuration,
// and the files it would call untracked and not ignored in a tree.
#include "shell_run.h"
#include "temp_dir.h"

#include <cstdlib>
#include <set>
#include <string>

namespace kwerda::test {

// While alive, git (and Kwerda's reading of git's configuration) sees only a global
// configuration file of its own, in a temporary home, and no system configuration.
class IsolatedGit {
public:
    IsolatedGit() {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
        home_.write(".gitconfig", "");
        setenv("HOME", home_.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ / "xdg").c_str(), 1);
        setenv("GIT_CONFIG_GLOBAL", (home_ / ".gitconfig").c_str(), 1);
        setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    }
    ~IsolatedGit() {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (saved_[i]) setenv(kNames[i], saved_[i]->c_str(), 1);
            else unsetenv(kNames[i]);
        }
    }
    const TempDir& home() const { return home_; }
    // Points core.excludesFile at path (empty: sets none).
    void setExcludesFile(const std::string& path) const {
        home_.write(".gitconfig", path.empty() ? "" : "[core]\n\texcludesFile = " + path + "\n");
    }

private:
    static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "GIT_CONFIG_GLOBAL", "GIT_CONFIG_NOSYSTEM"};
    TempDir home_;
    std::vector<std::optional<std::string>> saved_;
};

inline bool GitAvailable(const TempDir& t) { return RunShell("git --version", t).status == 0; }

// `git init` in folder (which ends in '/').
inline void GitInit(const std::string& folder, const TempDir& t) {
    RunShell("git -C " + Quote(folder) + " init -q", t);
}

// The untracked files git does not ignore, relative to folder, as git lists them.
inline std::set<std::string> GitUntracked(const std::string& folder, const TempDir& t) {
    const Result r = RunShell("git -C " + Quote(folder) + " ls-files -z --others --exclude-standard", t);
    std::set<std::string> out;
    size_t at = 0;
    while (at < r.out.size()) {
        const size_t end = r.out.find('\0', at);
        out.insert(r.out.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

} // namespace kwerda::test
