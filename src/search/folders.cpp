#include "search/folders.h"

#include "platform/file_io.h"
#include "search/ignore_rules.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <thread>
#include <tuple>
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

// An entry of a folder as its listing gives it: the name and the kind (a DT_ value).
struct DirEntry {
    std::string name;
    unsigned char type = 0;
};

// Every entry of a folder but "." and "..", in byte order of the names. Returns the
// folder, open, so that its entries can be looked at by name (nullptr when it cannot be
// listed).
DIR* ReadFolder(const std::string& folder, std::vector<DirEntry>& entries, int* error = nullptr) {
    entries.clear();
    DIR* dir = opendir(folder.c_str());
    if (error) *error = dir ? 0 : errno;
    if (!dir) return nullptr;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
            continue;
        entries.push_back({e->d_name, e->d_type});
    }
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return dir;
}

// A folder of a walk: where it stands, the folder it was found in (so that a link back
// to a folder on its own path is recognised) and whether the folders below it are
// walked too.
struct WalkNode;

// The patterns of the ignore files of one folder (its .gitignore, then its .ignore, so
// that the latter wins), over those of the folders above it.
struct IgnoreFrame {
    IgnoreList patterns;
    size_t baseLen = 0; // the length of the folder's path relative to the ignore root
    std::shared_ptr<const IgnoreFrame> parent;
};

// What one element of the folder field leaves out, the same for all its folders.
struct WalkFilter {
    bool active = false;      // anything to leave out at all
    bool ignoreFiles = false;
    bool skipHidden = false;
    IgnoreList exclude; // the exclude field
    size_t elementOffset = 0; // the length of the element's path relative to the ignore root
    // The patterns of .git/info/exclude over those of core.excludesFile, relative to the
    // work tree's top (the ignore root then).
    IgnoreList global;
    // Ignore files that could not be read, shared by the threads of a level.
    std::mutex* unreadLock = nullptr;
    std::vector<UnreadIgnoreFile>* unread = nullptr;
};

struct WalkNode {
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    long parent = -1;
    bool descend = false;
    // For a walk that leaves things out: the folder's path relative to the ignore root
    // (empty, or ending in '/'), and the ignore files that hold in it.
    std::string rel;
    std::shared_ptr<const IgnoreFrame> rules;
};

// Which directory a listing read: its device, inode and mount, when known.
struct FolderId {
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t mount = 0;
    bool known = false;
};

// The directory open as fd, when the system tells its mount too.
FolderId IdOf(int fd) {
    struct statx sx{};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_INO) ||
        !(sx.stx_mask & STATX_MNT_ID))
        return {};
    return FolderId{makedev(sx.stx_dev_major, sx.stx_dev_minor), static_cast<ino_t>(sx.stx_ino), sx.stx_mnt_id, true};
}

// What reading one folder gave: the files the mask selects and the subfolders in name
// order, each to be walked (descend) or, when it could not be looked at, to stand alone.
struct FolderRead {
    int error = 0;
    std::string names;
    std::vector<WalkNode> children;
    FolderId id; // of the directory listed
};

// Whether an entry is a file a run searches, given what stat said of it (for links and
// unknown kinds only; statErr is its errno, or 0).
bool IsListedFile(const DirEntry& e, const struct stat& st, int statErr) {
    if (e.type == DT_REG) return true;
    if (e.type != DT_LNK && e.type != DT_UNKNOWN) return false;
    if (statErr) return statErr == ELOOP;
    return S_ISREG(st.st_mode);
}

void NoteUnread(const WalkFilter& filter, std::string path, int error) {
    if (!filter.unread) return;
    const std::lock_guard<std::mutex> lock(*filter.unreadLock);
    filter.unread->push_back({std::move(path), error});
}

// The patterns of the ignore file name in the folder open as dirFd, when its listing
// holds one (so that a folder without one costs no system call); one that cannot be read
// is noted and left out.
void ReadIgnoreFileIn(const WalkFilter& filter, int dirFd, const std::string& folder,
                      const std::vector<DirEntry>& entries, const char* name, std::vector<IgnorePattern>& out) {
    const auto at = std::lower_bound(entries.begin(), entries.end(), std::string_view(name),
                                     [](const DirEntry& e, std::string_view n) { return e.name < n; });
    if (at == entries.end() || at->name != name) return;
    FileBuffer buf;
    if (const int err = ReadWholeFile(FileName(dirFd, name), buf); err != 0) {
        if (err != ENOENT) NoteUnread(filter, folder + name, err);
        return;
    }
    for (IgnorePattern& p : ReadIgnoreFile(buf.view())) out.push_back(std::move(p));
}

// The ignore files of a folder over those that hold in it already.
std::shared_ptr<const IgnoreFrame> FrameFor(const WalkFilter& filter, int dirFd, const std::string& folder,
                                            const std::vector<DirEntry>& entries, size_t relLen,
                                            std::shared_ptr<const IgnoreFrame> parent) {
    std::vector<IgnorePattern> patterns;
    ReadIgnoreFileIn(filter, dirFd, folder, entries, ".gitignore", patterns);
    ReadIgnoreFileIn(filter, dirFd, folder, entries, ".ignore", patterns);
    if (patterns.empty()) return parent;
    auto frame = std::make_shared<IgnoreFrame>();
    frame->patterns = IgnoreList(std::move(patterns));
    frame->baseLen = relLen;
    frame->parent = std::move(parent);
    return frame;
}

// Whether a walk leaves out the entry name of a folder whose path relative to the ignore
// root is rel. path is a buffer to spare an allocation per entry.
bool LeftOut(const WalkFilter& filter, const WalkNode& node, const std::string& name, bool isDir, std::string& path) {
    if (filter.skipHidden && name[0] == '.') return true;
    if (filter.ignoreFiles && name == ".git") return true;
    path.assign(node.rel).append(name);
    if (!filter.exclude.empty()) {
        const std::string_view fromElement = std::string_view(path).substr(filter.elementOffset);
        switch (filter.exclude.match(fromElement, isDir)) {
        case IgnoreVerdict::Ignored: return true;
        case IgnoreVerdict::Included: return false;
        case IgnoreVerdict::None: break;
        }
    }
    if (!filter.ignoreFiles) return false;
    // The deepest ignore file that says anything decides, then info/exclude and the
    // global file.
    for (const IgnoreFrame* f = node.rules.get(); f; f = f->parent.get()) {
        const IgnoreVerdict v = f->patterns.match(std::string_view(path).substr(f->baseLen), isDir);
        if (v != IgnoreVerdict::None) return v == IgnoreVerdict::Ignored;
    }
    return filter.global.match(path, isDir) == IgnoreVerdict::Ignored;
}

void ReadWalkFolder(const std::vector<WalkNode>& nodes, size_t at, std::string_view mask, const CodePage& codePage,
                    FolderRead& out, const WalkFilter& filter = {}) {
    const WalkNode& node = nodes[at];
    std::vector<DirEntry> entries;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(ReadFolder(node.path, entries, &out.error), closedir);
    if (!dir) return;
    const int dirFd = dirfd(dir.get());
    out.id = IdOf(dirFd);
    std::shared_ptr<const IgnoreFrame> rules;
    if (filter.ignoreFiles) rules = FrameFor(filter, dirFd, node.path, entries, node.rel.size(), node.rules);
    WalkNode here; // node with the rules of this folder, for LeftOut
    if (filter.active) {
        here.rel = node.rel;
        here.rules = rules;
    }
    std::string relPath;
    for (const DirEntry& e : entries) {
        // Links and entries of unknown kind are looked at once, for both questions.
        struct stat st{};
        int statErr = 0;
        if (e.type == DT_LNK || e.type == DT_UNKNOWN) {
            // A hidden entry of a walk that skips them is not looked at at all.
            if (filter.skipHidden && e.name[0] == '.') continue;
            if (fstatat(dirFd, e.name.c_str(), &st, 0) != 0) statErr = errno;
        }
        const bool isDir = e.type == DT_DIR || ((e.type == DT_LNK || e.type == DT_UNKNOWN) && !statErr && S_ISDIR(st.st_mode));
        if (filter.active && LeftOut(filter, here, e.name, isDir, relPath)) continue;
        if (node.descend && isDir) {
            WalkNode child{node.path + e.name + '/', st.st_dev, st.st_ino, static_cast<long>(at), true};
            if (filter.active) {
                child.rel = node.rel + e.name + '/';
                child.rules = rules;
            }
            if (e.type == DT_DIR && fstatat(dirFd, e.name.c_str(), &st, 0) != 0) {
                child.descend = false; // listed but not to be looked at: it stands, nothing below it
            } else {
                child.dev = st.st_dev;
                child.ino = st.st_ino;
                bool cycle = false;
                for (long a = static_cast<long>(at); a >= 0; a = nodes[a].parent) {
                    if (nodes[a].dev == child.dev && nodes[a].ino == child.ino) {
                        cycle = true;
                        break;
                    }
                }
                if (cycle) continue;
            }
            out.children.push_back(std::move(child));
        }
        if (mask.empty() || isDir) continue;
        // A rewrite's temporary file is never searched; one that a killed run left
        // behind goes now.
        if (IsRewriteTemporaryName(e.name)) {
            RemoveLeftoverTemporary(node.path, e.name);
            continue;
        }
        if (!MaskMatches(mask, e.name, codePage) || !IsListedFile(e, st, statErr)) continue;
        out.names.append(e.name).push_back('\0');
    }
}

// Walks one element of the folder field breadth-first, a level at a time; the folders of
// a level are read by up to threads threads at once, and their results joined in order.
// The ignore files of the folders from the work tree's top down to the folder above
// start (whose own are read by the walk), relative to the top.
std::shared_ptr<const IgnoreFrame> FramesAbove(const WalkFilter& filter, const std::string& top, const std::string& rel) {
    std::shared_ptr<const IgnoreFrame> rules;
    for (size_t end = 0; end < rel.size();) {
        const std::string folder = top + rel.substr(0, end);
        std::vector<DirEntry> entries;
        const std::unique_ptr<DIR, int (*)(DIR*)> dir(ReadFolder(folder, entries), closedir);
        if (dir) rules = FrameFor(filter, dirfd(dir.get()), folder, entries, end, rules);
        end = rel.find('/', end) + 1;
    }
    return rules;
}

// The part of a walk's filter that holds for the whole element folder, and the start
// node's place relative to the ignore root.
void PrepareFilter(const std::string& folder, WalkFilter& filter, WalkNode& start) {
    if (!filter.ignoreFiles) return;
    const GitWorkTree tree = FindGitWorkTree(folder);
    if (tree.top.empty()) return;
    // The folder as seen from the top of its work tree (found from its real path).
    char* real = realpath(folder.c_str(), nullptr);
    std::string r = real ? real : "";
    free(real);
    if (r.empty()) return;
    if (r.back() != '/') r += '/';
    if (r.compare(0, tree.top.size(), tree.top) != 0) return;
    start.rel = r.substr(tree.top.size());
    filter.elementOffset = start.rel.size();
    start.rules = FramesAbove(filter, tree.top, start.rel);
    // info/exclude is read after core.excludesFile, so that its patterns win.
    std::vector<IgnorePattern> global;
    for (const std::string& file : {GlobalExcludesFile(tree.gitDir), tree.gitDir + "info/exclude"}) {
        if (file.empty()) continue;
        std::string bytes;
        const int err = ReadWholeFile(file, bytes);
        if (err == ENOENT || err == ENOTDIR) continue;
        if (err != 0) {
            NoteUnread(filter, file, err);
            continue;
        }
        for (IgnorePattern& p : ReadIgnoreFile(bytes)) global.push_back(std::move(p));
    }
    filter.global = IgnoreList(std::move(global));
}

void WalkElement(std::string_view folder, bool subfolders, std::string_view mask, const CodePage& codePage,
                 unsigned threads, std::vector<FolderFiles>& out, std::vector<FolderId>& ids,
                 WalkFilter filter = {}) {
    std::vector<WalkNode> nodes;
    WalkNode start{WithSlash(folder)};
    if (filter.active) PrepareFilter(start.path, filter, start);
    struct stat st{};
    if (subfolders && stat(start.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        start.dev = st.st_dev;
        start.ino = st.st_ino;
        start.descend = true;
    }
    nodes.push_back(std::move(start));
    std::vector<FolderRead> reads;
    for (size_t levelStart = 0; levelStart < nodes.size();) {
        const size_t levelEnd = nodes.size();
        const size_t count = levelEnd - levelStart;
        reads.assign(count, FolderRead{});
        std::atomic<size_t> next{0};
        auto work = [&] {
            for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
                ReadWalkFolder(nodes, levelStart + i, mask, codePage, reads[i], filter);
        };
        const size_t helpers = std::min<size_t>(threads, count) - 1;
        std::vector<std::thread> pool;
        try {
            for (size_t t = 0; t < helpers; ++t) pool.emplace_back(work);
        } catch (const std::system_error&) {
            // No more threads: those running, and this one, do the level.
        }
        work();
        for (std::thread& t : pool) t.join();
        for (size_t i = 0; i < count; ++i) {
            const WalkNode& node = nodes[levelStart + i];
            out.push_back(FolderFiles{node.path, reads[i].error, std::move(reads[i].names)});
            ids.push_back(reads[i].id);
            for (WalkNode& child : reads[i].children) nodes.push_back(std::move(child));
        }
        levelStart = levelEnd;
    }
}

// Marks each folder whose listing read the directory an earlier one read, in the same
// mount (FolderFiles::sameAs). The same directory in another mount (a bind mount) is not
// the same: what is mounted below it, and where ".." leads from it, may differ.
void MarkSameFolders(std::vector<FolderFiles>& folders, const std::vector<FolderId>& ids) {
    std::map<std::tuple<dev_t, ino_t, uint64_t>, size_t> first;
    for (size_t i = 0; i < folders.size(); ++i) {
        if (!ids[i].known || folders[i].error) continue;
        const auto [at, added] = first.emplace(std::make_tuple(ids[i].dev, ids[i].ino, ids[i].mount), i);
        if (added) continue;
        // Exclusions that name paths may keep other files of it under another name.
        if (folders[i].names != folders[at->second].names) continue;
        folders[i].sameAs = static_cast<long>(at->second);
        ++folders[at->second].copies;
    }
}

} // namespace

std::vector<FolderFiles> WalkFolders(std::string_view folderField, bool subfolders, std::string_view mask,
                                     const CodePage& codePage, unsigned threads, const WalkExclusions& exclusions,
                                     std::vector<UnreadIgnoreFile>* unread) {
    std::vector<std::string> elements;
    PodzielTekst(folderField, ';', elements);
    std::vector<FolderFiles> out;
    std::vector<FolderId> ids;
    std::mutex unreadLock;
    WalkFilter filter;
    if (exclusions.any()) {
        filter.ignoreFiles = exclusions.ignoreFiles;
        filter.skipHidden = exclusions.skipHidden;
        std::vector<IgnorePattern> exclude;
        if (ReadExcludeField(exclusions.patterns, exclude).kind == ExcludeFieldError::None)
            filter.exclude = IgnoreList(std::move(exclude));
        filter.active = filter.ignoreFiles || filter.skipHidden || !filter.exclude.empty();
        filter.unreadLock = &unreadLock;
        filter.unread = unread;
    }
    for (const std::string& e : elements)
        WalkElement(e, subfolders, mask, codePage, std::max(threads, 1u), out, ids, filter);
    MarkSameFolders(out, ids);
    return out;
}

void ListaKatalogow(std::string_view folder, std::vector<std::string>& out) {
    std::vector<FolderFiles> walk;
    std::vector<FolderId> ids;
    WalkElement(folder, true, {}, CodePage::utf8(), 1, walk, ids);
    for (FolderFiles& f : walk) out.push_back(std::move(f.path));
}

std::vector<std::string> BuildFolderList(std::string_view folderField, bool subfolders) {
    std::vector<std::string> folders;
    for (FolderFiles& f : WalkFolders(folderField, subfolders, {}, CodePage::utf8(), 1)) folders.push_back(std::move(f.path));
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
    std::vector<WalkNode> node{WalkNode{folder}};
    FolderRead read;
    ReadWalkFolder(node, 0, mask, codePage, read);
    if (error) *error = read.error;
    std::vector<std::string> files;
    ForEachFileName(read.names, [&files](std::string_view name) { files.emplace_back(name); });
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
