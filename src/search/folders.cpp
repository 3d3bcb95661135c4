#include "search/folders.h"

#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kwerda {

void PodzielTekst(std::string_view text, char sep, std::vector<std::string>& out) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == sep) ++i;
        size_t start = i;
        while (i < text.size() && text[i] != sep) ++i;
        if (i > start) out.emplace_back(text.substr(start, i - start));
    }
}

namespace {

std::string WithSlash(std::string_view folder) {
    std::string d(folder);
    if (d.empty() || d.back() != '/') d += '/';
    return d;
}

using DirEntry = FolderEntry;

// Every entry of a folder but "." and "..", in byte order of the names.
bool ReadFolder(const std::string& folder, std::vector<DirEntry>& entries, int* error = nullptr) {
    entries.clear();
    DIR* dir = opendir(folder.c_str());
    if (error) *error = dir ? 0 : errno;
    if (!dir) return false;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
            continue;
        entries.push_back({e->d_name, e->d_type});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return true;
}

// Kind of an entry after following links: 'd' folder, 'f' regular file, 0 other or gone.
// A link in a loop counts as a file, so that reading it names the loop to the user.
char KindOf(const std::string& folder, const DirEntry& e, struct stat* st) {
    if (e.type == DT_DIR) return 'd';
    if (e.type == DT_REG) return 'f';
    if (e.type != DT_LNK && e.type != DT_UNKNOWN) return 0;
    if (stat((folder + e.name).c_str(), st) != 0) return errno == ELOOP ? 'f' : 0;
    if (S_ISDIR(st->st_mode)) return 'd';
    if (S_ISREG(st->st_mode)) return 'f';
    return 0;
}

} // namespace

void ListaKatalogow(std::string_view folder, std::vector<std::string>& out, std::vector<FolderListing>* listings) {
    // Each queued folder remembers its device and inode, its parent in the walk, so
    // a link back to a folder on its own path is recognised and not entered, and its
    // place in out.
    struct Node {
        std::string path;
        dev_t dev;
        ino_t ino;
        long parent;
        size_t at;
    };
    std::vector<Node> nodes;
    std::string start = WithSlash(folder);
    out.push_back(start);
    if (listings) listings->resize(out.size());
    struct stat st{};
    if (stat(start.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    nodes.push_back({start, st.st_dev, st.st_ino, -1, out.size() - 1});
    std::vector<DirEntry> entries;
    for (size_t q = 0; q < nodes.size(); ++q) {
        const std::string parentPath = nodes[q].path;
        int error = 0;
        const bool read = ReadFolder(parentPath, entries, &error);
        if (!read) {
            if (listings) (*listings)[nodes[q].at] = FolderListing{true, error, {}};
            continue;
        }
        for (const DirEntry& e : entries) {
            struct stat est{};
            bool isDir = e.type == DT_DIR;
            if (!isDir && (e.type == DT_LNK || e.type == DT_UNKNOWN)) {
                isDir = stat((parentPath + e.name).c_str(), &est) == 0 && S_ISDIR(est.st_mode);
            }
            if (!isDir) continue;
            std::string path = parentPath + e.name + '/';
            if (e.type == DT_DIR && stat(path.c_str(), &est) != 0) {
                out.push_back(path); // listed but unreadable: it stands, nothing below it
                if (listings) listings->resize(out.size());
                continue;
            }
            bool cycle = false;
            for (long a = static_cast<long>(q); a >= 0; a = nodes[a].parent) {
                if (nodes[a].dev == est.st_dev && nodes[a].ino == est.st_ino) {
                    cycle = true;
                    break;
                }
            }
            if (cycle) continue;
            out.push_back(path);
            if (listings) listings->resize(out.size());
            nodes.push_back({std::move(path), est.st_dev, est.st_ino, static_cast<long>(q), out.size() - 1});
        }
        if (listings) (*listings)[nodes[q].at] = FolderListing{true, 0, std::move(entries)};
    }
}

std::vector<std::string> BuildFolderList(std::string_view folderField, bool subfolders,
                                         std::vector<FolderListing>* listings) {
    std::vector<std::string> elements;
    PodzielTekst(folderField, ';', elements);
    std::vector<std::string> folders;
    for (const std::string& e : elements) {
        if (subfolders)
            ListaKatalogow(e, folders, listings);
        else
            folders.push_back(WithSlash(e));
    }
    if (listings) listings->resize(folders.size());
    return folders;
}

bool MaskMatches(std::string_view mask, std::string_view name, const CodePage& codePage) {
    if (mask.empty()) return false;
    if (mask == "*.*" || mask == "*") return true;
    const char* const end = name.data() + name.size();
    auto charAt = [&](size_t at) { return codePage.charLen(name.data() + at, end); };
    // Iterative wildcard match with one backtrack point per '*'; both '?' and the
    // backtracking step move by whole characters.
    size_t m = 0, n = 0, starM = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '?') {
            ++m;
            n += charAt(n);
        } else if (m < mask.size() && mask[m] == name[n]) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (starM != std::string_view::npos) {
            m = starM + 1;
            starN += charAt(starN);
            n = starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

std::vector<std::string> ListFiles(const std::string& folder, std::string_view mask, const CodePage& codePage,
                                   int* error) {
    return ListFiles(folder, FolderListing{}, mask, codePage, error);
}

std::vector<std::string> ListFiles(const std::string& folder, FolderListing&& listing, std::string_view mask,
                                   const CodePage& codePage, int* error) {
    std::vector<std::string> files;
    if (error) *error = 0;
    std::vector<DirEntry> entries = std::move(listing.entries);
    if (listing.read) {
        if (error) *error = listing.error;
        if (listing.error) return files;
    } else if (!ReadFolder(folder, entries, error)) {
        return files;
    }
    if (mask.empty()) return files;
    for (DirEntry& e : entries) {
        // A rewrite's temporary file is never searched; one that a killed run left
        // behind goes now.
        if (IsRewriteTemporaryName(e.name)) {
            RemoveLeftoverTemporary(folder, e.name);
            continue;
        }
        if (!MaskMatches(mask, e.name, codePage)) continue;
        struct stat st{};
        if (KindOf(folder, e, &st) == 'f') files.push_back(std::move(e.name));
    }
    return files;
}

bool IsBinaryContent(std::string_view bytes) {
    for (unsigned char c : bytes) {
        if (c < 32 && c != 9 && c != 10 && c != 12 && c != 13) return true;
    }
    return false;
}

int SprawdzPlik(const std::string& path) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? -1 : -2;
    char buf[65536];
    int result = 0;
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (IsBinaryContent(std::string_view(buf, static_cast<size_t>(n)))) {
            result = 1;
            break;
        }
    }
    close(fd);
    return result;
}

} // namespace kwerda
