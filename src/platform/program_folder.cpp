/*
 * Works out where the program keeps its settings and where its shipped data lies, starting from
 * the executable's own path as read from /proc/self/exe. A folder set by SetProgramFolder, kept
 * under a mutex, wins over the default. Otherwise an executable whose data folder exists beside
 * it, or one in a folder it may not write to, uses the XDG config folder. ProgramFolder creates
 * its folder when missing, and LanguageFolders puts it before the data folder.
 */
#include "platform/program_folder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// The build sets it from the install layout.
#ifndef KWERDA_DATA_FROM_BIN
#define KWERDA_DATA_FROM_BIN "../share/kwerda"
#endif

namespace kwerda {

namespace {

// Guards overrideFolder, which is "" when no folder was set and otherwise an absolute path ending
// in '/'.
std::mutex overrideMutex;
std::string overrideFolder;

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

std::string CurrentDirectory() {
    std::string buf(4096, '\0');
    for (;;) {
        // getcwd fails with ERANGE when the buffer is too small, so the buffer doubles (4096,
        // 8192, ...) until the path fits; any other error gives "". c_str() drops the unused
        // trailing zero bytes.
        if (getcwd(buf.data(), buf.size())) return buf.c_str();
        if (errno != ERANGE) return "";
        buf.resize(buf.size() * 2);
    }
}

// mkdir -p; errors are left for the first write to report.
void MakeFolders(const std::string& dir) {
    // For "/a/b/" this creates "/a", then "/a/b", then "/a/b/"; it stops at the first failure
    // other than EEXIST.
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos == dir.size() || dir[pos] == '/') {
            std::string part = dir.substr(0, pos);
            if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return;
        }
    }
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

} // namespace

std::string ExecutablePath() {
    std::string buf(4096, '\0');
    for (;;) {
        // readlink adds no terminating zero and cuts long paths without saying so, so a result
        // that fills the buffer is read again into a buffer twice the size.
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return "";
        if (static_cast<size_t>(n) < buf.size()) return buf.substr(0, static_cast<size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

std::string ExecutableFolder() {
    std::string exe = ExecutablePath();
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

void SetProgramFolder(const std::string& dir) {
    std::string folder;
    // A relative "cfg" from /home/u becomes "/home/u/cfg/".
    if (!dir.empty()) folder = WithSlash(dir.front() == '/' ? dir : WithSlash(CurrentDirectory()) + dir);
    std::lock_guard lock(overrideMutex);
    overrideFolder = folder;
}

const char* DataFolderFromExecutables() {
    return KWERDA_DATA_FROM_BIN;
}

std::string InstalledDataFolder(const std::string& executableFolder) {
    const std::string folder = WithSlash(executableFolder) + DataFolderFromExecutables();
    struct stat st{};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
    // Without "bin/..", so that the folder compares equal to itself however it is reached.
    char resolved[PATH_MAX];
    return WithSlash(realpath(folder.c_str(), resolved) ? std::string(resolved) : folder);
}

std::string DataFolder() {
    const std::string exeFolder = ExecutableFolder();
    std::string installed = InstalledDataFolder(exeFolder);
    return installed.empty() ? exeFolder : installed;
}

std::string DefaultProgramFolder(const std::string& executableFolder) {
    if (InstalledDataFolder(executableFolder).empty() && access(executableFolder.c_str(), W_OK) == 0)
        return WithSlash(executableFolder);
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored.
    std::string config = xdg && xdg[0] == '/' ? std::string(xdg) : HomeFolder() + "/.config";
    return WithSlash(config) + "kwerda/";
}

std::string ProgramFolder() {
    std::string folder;
    {
        std::lock_guard lock(overrideMutex);
        folder = overrideFolder;
    }
    if (folder.empty()) {
        const std::string exeFolder = ExecutableFolder();
        folder = DefaultProgramFolder(exeFolder);
        // The executable folder exists already, so it skips the stat and creation below.
        if (folder == exeFolder) return folder;
    }
    struct stat st{};
    if (stat(folder.c_str(), &st) != 0) MakeFolders(folder);
    return folder;
}

std::string ChosenProgramFolder() {
    std::lock_guard lock(overrideMutex);
    return overrideFolder;
}

std::vector<std::string> LanguageFolders() {
    std::vector<std::string> out{ProgramFolder()};
    std::string dataFolder = DataFolder();
    // Compared as strings, so the same folder is not listed twice.
    if (dataFolder != out.front()) out.push_back(dataFolder);
    return out;
}

} // namespace kwerda
