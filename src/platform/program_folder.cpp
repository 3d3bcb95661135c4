#include "platform/program_folder.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kwerda {

namespace {

std::mutex overrideMutex;
std::string overrideFolder;

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

std::string CurrentDirectory() {
    std::string buf(4096, '\0');
    for (;;) {
        if (getcwd(buf.data(), buf.size())) return buf.c_str();
        if (errno != ERANGE) return "";
        buf.resize(buf.size() * 2);
    }
}

// mkdir -p; errors are left for the first write to report.
void MakeFolders(const std::string& dir) {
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
    if (!dir.empty()) folder = WithSlash(dir.front() == '/' ? dir : WithSlash(CurrentDirectory()) + dir);
    std::lock_guard lock(overrideMutex);
    overrideFolder = folder;
}

std::string ProgramFolder() {
    std::string folder;
    {
        std::lock_guard lock(overrideMutex);
        folder = overrideFolder;
    }
    if (folder.empty()) {
        std::string exeFolder = ExecutableFolder();
        if (access(exeFolder.c_str(), W_OK) == 0) return exeFolder;
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        std::string config = xdg && xdg[0] == '/' ? std::string(xdg) : HomeFolder() + "/.config";
        folder = WithSlash(config) + "kwerda/";
    }
    struct stat st{};
    if (stat(folder.c_str(), &st) != 0) MakeFolders(folder);
    return folder;
}

std::vector<std::string> LanguageFolders() {
    std::vector<std::string> out{ProgramFolder()};
    std::string exeFolder = ExecutableFolder();
    if (exeFolder != out.front()) out.push_back(exeFolder);
    return out;
}

} // namespace kwerda
