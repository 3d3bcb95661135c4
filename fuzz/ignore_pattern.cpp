// The gitignore pattern reader and matcher against git itself, in the simplest form: a
// work tree whose .gitignore holds one line, and one path in it (a file, or a folder
// with a file in it). The files Kwerda's walk keeps with ignore files honoured must be
// the files `git ls-files --others --exclude-standard` lists; any difference aborts.
//
// Input: byte 0 holds the options, then the .gitignore line, a '\n', and the path
// ('/' between its names; names that git or the system would not take are dropped).
//   bit 0  the path is a folder (a file "f" inside it is what git can list)
//   bit 1  the line goes to .git/info/exclude instead of .gitignore
// git runs with a configuration of its own (no system or global file), so that what
// the user's configuration says plays no part.
#include "fuzz/fuzz_folder.h"
#include "fuzz/printable.h"
#include "search/folders.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace kwerda;
using kwerda::fuzz::Printable;

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) std::abort();
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    if (pclose(p) != 0) {
        std::fprintf(stderr, "ignore_pattern: failed: %s\n", cmd.c_str());
        std::abort();
    }
    return out;
}

// The work tree, made once: a git repository with a home and configuration of its own.
struct Tree {
    kwerda::fuzz::Folder home, work;
    Tree() {
        std::ofstream(home.path() + ".gitconfig");
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home.path() + "xdg").c_str(), 1);
        setenv("GIT_CONFIG_GLOBAL", (home.path() + ".gitconfig").c_str(), 1);
        setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        Run("git -C " + Quote(work.path()) + " init -q");
    }
    // Empties the work tree but for .git.
    void clear() const {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(work.path(), ec))
            if (e.path().filename() != ".git") std::filesystem::remove_all(e.path(), ec);
        std::ofstream(work.path() + ".git/info/exclude", std::ios::trunc);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Tree tree;
    if (size < 1) return 0;
    const unsigned bits = data[0];
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t nl = rest.find('\n');
    if (nl == std::string::npos) return 0;
    const std::string line = rest.substr(0, nl);
    // The names of the path that a file system and git both take.
    std::vector<std::string> names;
    for (size_t at = nl + 1; at <= rest.size();) {
        size_t end = rest.find('/', at);
        if (end == std::string::npos) end = rest.size();
        std::string name = rest.substr(at, end - at);
        if (!name.empty() && name != "." && name != ".." && name != ".git" && name != ".gitignore" && name != ".ignore" && name.find('\0') == std::string::npos &&
            name.size() < 64 && names.size() < 4)
            names.push_back(std::move(name));
        at = end + 1;
    }
    if (names.empty()) return 0;

    tree.clear();
    const std::string& root = tree.work.path();
    std::string path;
    for (const std::string& n : names) path += (path.empty() ? "" : "/") + n;
    std::error_code ec;
    const std::string file = bits & 1 ? path + "/f" : path;
    std::filesystem::create_directories(std::filesystem::path(root + file).parent_path(), ec);
    if (ec) return 0;
    std::ofstream(root + file) << "x";
    std::ofstream(root + (bits & 2 ? ".git/info/exclude" : ".gitignore"), std::ios::trunc) << line << "\n";

    std::set<std::string> git;
    const std::string listed = Run("git -C " + Quote(root) + " ls-files -z --others --exclude-standard");
    for (size_t at = 0; at < listed.size();) {
        const size_t end = listed.find('\0', at);
        git.insert(listed.substr(at, end - at));
        at = end + 1;
    }
    std::set<std::string> kwerda;
    for (const FolderFiles& f : WalkFolders(root, true, "*", CodePage::utf8(), 1, WalkExclusions{"", true, false}))
        ForEachFileName(f.names, [&](std::string_view name) { kwerda.insert(f.path.substr(root.size()) + std::string(name)); });
    if (kwerda != git) {
        std::fprintf(stderr, "ignore_pattern: line \"%s\" in %s, path \"%s\"%s\n", Printable(line).c_str(),
                     bits & 2 ? "info/exclude" : ".gitignore", Printable(path).c_str(), bits & 1 ? " (a folder)" : "");
        for (const std::string& f : kwerda)
            if (!git.count(f)) std::fprintf(stderr, "  only Kwerda keeps %s\n", Printable(f).c_str());
        for (const std::string& f : git)
            if (!kwerda.count(f)) std::fprintf(stderr, "  only git lists %s\n", Printable(f).c_str());
        std::abort();
    }
    return 0;
}
