#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kwerda {

FileStamp StampFrom(const struct stat& st) {
    FileStamp s;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

namespace {

[[noreturn]] void Fail(const std::string& path, int err) {
    throw std::runtime_error("Cannot write file \"" + path + "\". " + std::strerror(err));
}

[[noreturn]] void FailChanged(const std::string& path) {
    throw FileChangedError("Cannot write file \"" + path +
                           "\". It changed after it was read and is left as it is now.");
}

// True when the file at path holds exactly bytes, read a block at a time.
bool Holds(const std::string& path, std::string_view bytes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char block[65536];
    size_t at = 0;
    bool same = true;
    for (;;) {
        ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            same = false;
            break;
        }
        if (n == 0) break;
        if (at + size_t(n) > bytes.size() || std::memcmp(block, bytes.data() + at, size_t(n)) != 0) {
            same = false;
            break;
        }
        at += size_t(n);
    }
    close(fd);
    return same && at == bytes.size();
}

void CheckUnchanged(const std::string& path, const std::string& target, const FileBuffer* readAs) {
    if (!readAs || !readAs->stamp().valid()) return;
    if (!(StampOf(target) == readAs->stamp())) FailChanged(path);
    if (test_hooks::whileChecking) test_hooks::whileChecking(path);
    if (!Holds(target, readAs->view())) FailChanged(path);
}

constexpr std::string_view kTempMark = ".kwerda-";
constexpr size_t kTempRandom = 6;

// Six letters or digits, as mkstemp would choose them.
std::string RandomSuffix() {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 gen{std::random_device{}() ^ (uint64_t(getpid()) << 32)};
    std::string s(kTempRandom, 'a');
    for (char& c : s) c = kChars[gen() % (sizeof kChars - 1)];
    return s;
}

void SyncFolder(const std::string& folder) {
    // The rename is done: a folder that cannot be flushed (a file system without it)
    // changes nothing the user could act on.
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool WriteAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Writes what produce hands over to fd; false (errno set) at the first failed write.
bool WriteProduced(int fd, const FileProducer& produce) {
    bool ok = true;
    int err = 0;
    produce([&](std::string_view bytes) {
        if (ok && !WriteAll(fd, bytes)) {
            ok = false;
            err = errno;
        }
    });
    if (!ok) errno = err;
    return ok;
}

// Copies the whole of the nameless file fd into a new locked file named tmpBase +
// "XXXXXX" (its name in *tmp), with mode (and the owner of old, where allowed), flushed.
// Returns its descriptor, or -1 with errno set and no file left.
int CopyToNamed(int fd, const std::string& tmpBase, const struct stat* old, mode_t mode, std::string* tmp) {
    *tmp = tmpBase + "XXXXXX";
    const int out = mkostemp(tmp->data(), O_CLOEXEC);
    if (out < 0) return -1;
    flock(out, LOCK_EX);
    bool ok = lseek(fd, 0, SEEK_SET) == 0;
    char block[65536];
    while (ok) {
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = WriteAll(out, std::string_view(block, static_cast<size_t>(n)));
    }
    if (ok && old && fchown(out, old->st_uid, old->st_gid) != 0) {
        // Not allowed to give the file its old owner: it keeps ours, like a new file.
    }
    if (ok) ok = fchmod(out, mode) == 0 && fsync(out) == 0;
    if (!ok) {
        const int err = errno;
        unlink(tmp->c_str());
        close(out);
        errno = err;
        return -1;
    }
    return out;
}

void WriteInPlace(const std::string& path, const std::string& target, const FileProducer& produce,
                  const FileBuffer* readAs) {
    CheckUnchanged(path, target, readAs);
    int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) Fail(path, errno);
    bool ok = WriteProduced(fd, produce) && fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) Fail(path, err);
}

// The process's file-creation mask, read without changing it (umask() would change it
// for a moment under other threads' feet).
mode_t ProcessUmask() {
    static const mode_t mask = [] {
        mode_t m = 022;
        if (FILE* f = fopen("/proc/self/status", "re")) {
            char line[256];
            while (fgets(line, sizeof line, f)) {
                if (std::strncmp(line, "Umask:", 6) == 0) {
                    m = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                    break;
                }
            }
            fclose(f);
        }
        return m;
    }();
    return mask;
}

} // namespace

char* FileBuffer::reserve(size_t n) {
    if (n > capacity_) {
        size_t cap = std::max(n, capacity_ * 2);
        std::unique_ptr<char[]> bigger(new char[cap]);
        if (size_) std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = cap;
    }
    return data_.get();
}

FileStamp StampOf(const std::string& path) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return {};
    return StampFrom(st);
}

namespace {

// Opens file for reading, a regular file no larger than limit; returns 0 or the errno.
int OpenRegular(const FileName& file, size_t limit, int* fd, struct stat* st) {
    *fd = openat(file.folder, file.name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (*fd < 0) return errno;
    int err = 0;
    if (fstat(*fd, st) != 0)
        err = errno;
    else if (!S_ISREG(st->st_mode))
        err = S_ISDIR(st->st_mode) ? EISDIR : EINVAL;
    else if (static_cast<uint64_t>(st->st_size) > limit)
        err = EFBIG;
    if (err) close(*fd);
    return err;
}

// Reads the open file fd from its current offset to its end into buf.
int ReadToEnd(int fd, const FileStamp& stamp, FileBuffer& buf, size_t limit) {
    // The size is a hint: a file that grows or shrinks while read is read to its end.
    const size_t announced = static_cast<size_t>(stamp.size);
    size_t want = announced + 1;
    size_t got = 0;
    for (;;) {
        if (got > limit) {
            buf.setSize(0);
            return EFBIG;
        }
        const size_t asked = std::max(want, got + 1) - got;
        char* p = buf.reserve(got + asked);
        ssize_t n = read(fd, p + got, asked);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            buf.setSize(0);
            return errno;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
        buf.setSize(got);
        // A short read that ends exactly at the size fstat gave is the end of the file:
        // the read that would only say so is saved (one system call per file).
        if (static_cast<size_t>(n) < asked && got == announced && announced > 0) break;
        if (got == want) want *= 2;
    }
    buf.setSize(got);
    buf.setStamp(stamp);
    return 0;
}

// Reads fd to its end in parts of block bytes, each after the first beginning with the
// last overlap bytes of the one before. Sets *wanted when the test is true of a part.
int ReadInParts(int fd, size_t block, size_t overlap, const FilePartTest& test, bool* wanted) {
    *wanted = false;
    thread_local std::unique_ptr<char[]> part;
    thread_local size_t partSize = 0;
    if (partSize < block) {
        part.reset(new char[block]);
        partSize = block;
    }
    size_t kept = 0;
    for (;;) {
        ssize_t n = read(fd, part.get() + kept, block - kept);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        const size_t filled = kept + static_cast<size_t>(n);
        if (test(std::string_view(part.get(), filled))) {
            *wanted = true;
            return 0;
        }
        kept = std::min(overlap, filled);
        std::memmove(part.get(), part.get() + filled - kept, kept);
    }
}

} // namespace

int OpenForReading(const FileName& file, size_t limit, int* fd, FileStamp* stamp) {
    struct stat st{};
    const int err = OpenRegular(file, limit, fd, &st);
    if (!err) *stamp = StampFrom(st);
    return err;
}

int ReadOpenedFile(int fd, const FileStamp& stamp, FileBuffer& buf, size_t limit) {
    buf.setSize(0);
    buf.setStamp({});
    return ReadToEnd(fd, stamp, buf, limit);
}

int ReadOpenedFileIfWanted(int fd, const FileStamp& stamp, FileBuffer& buf, size_t limit, size_t block,
                           size_t overlap, const FilePartTest& wanted, bool* passedOver) {
    *passedOver = false;
    buf.setSize(0);
    buf.setStamp({});
    int err = 0;
    // Parts that overlap by more than half a block would read the file twice over; such
    // a file is read whole.
    if (static_cast<uint64_t>(stamp.size) > block && overlap <= block / 2) {
        bool holds = false;
        err = ReadInParts(fd, block, overlap, wanted, &holds);
        if (!err && !holds) {
            *passedOver = true;
            return 0;
        }
        if (!err && lseek(fd, 0, SEEK_SET) != 0) err = errno;
    }
    if (!err) err = ReadToEnd(fd, stamp, buf, limit);
    return err;
}

int ReadWholeFile(const FileName& file, FileBuffer& buf, size_t limit) {
    buf.setSize(0);
    buf.setStamp({});
    int fd = -1;
    FileStamp stamp;
    if (int err = OpenForReading(file, limit, &fd, &stamp)) return err;
    const int err = ReadToEnd(fd, stamp, buf, limit);
    close(fd);
    return err;
}

int ReadWholeFileIfWanted(const FileName& file, FileBuffer& buf, size_t limit, size_t block, size_t overlap,
                          const FilePartTest& wanted, bool* passedOver) {
    *passedOver = false;
    buf.setSize(0);
    buf.setStamp({});
    int fd = -1;
    FileStamp stamp;
    if (int err = OpenForReading(file, limit, &fd, &stamp)) return err;
    const int err = ReadOpenedFileIfWanted(fd, stamp, buf, limit, block, overlap, wanted, passedOver);
    close(fd);
    return err;
}

int ReadWholeFile(const std::string& path, std::string& out) {
    FileBuffer buf;
    int err = ReadWholeFile(path, buf);
    out.assign(buf.view());
    return err;
}

void WriteFileAtomically(const std::string& path, std::string_view bytes, const FileBuffer* readAs,
                         const StagingFolders& staging) {
    WriteFileAtomically(
        path, [bytes](const std::function<void(std::string_view)>& write) { write(bytes); }, readAs, staging);
}

namespace {

// A rewrite made ready: the new content in a locked temporary file on the file system
// of the file it is to replace, with that file's permissions, not yet renamed.
struct PreparedRewrite {
    std::string path, target, folder, tmp, tmpBase;
    int fd = -1;
    bool named = false; // tmp names it (otherwise it has no name yet)
    dev_t device = 0;
    bool existed = false; // a file stood there: oldStat is its
    struct stat oldStat{};
    mode_t mode = 0;
};

// Writes the new content of path to its temporary file, flushed to disk when flush is
// set. False (nothing made) when the folder does not let us create the temporary file
// but the file itself is writable: then it is to be written in place. Other failures
// leave nothing behind and throw.
bool PrepareRewrite(const std::string& path, const FileProducer& produce, bool flush, PreparedRewrite& p) {
    p.path = path;
    p.target = path;
    // A link is followed to the file it names; any other path is written where it is
    // (folders on the way may be links: the temporary file lies in the same folder).
    struct stat old{};
    bool exists = lstat(path.c_str(), &old) == 0;
    if (!exists || S_ISLNK(old.st_mode)) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            p.target = real;
            free(real);
        }
        exists = stat(p.target.c_str(), &old) == 0;
    }
    // Asked as the user who will write (the effective one), not the real one.
    if (exists && faccessat(AT_FDCWD, p.target.c_str(), W_OK, AT_EACCESS) != 0) Fail(path, errno);

    size_t slash = p.target.rfind('/');
    p.folder = slash == std::string::npos ? std::string() : p.target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? p.target : p.target.substr(slash + 1);
    p.tmpBase = p.folder + "." + name + std::string(kTempMark);
    const std::string& tmpBase = p.tmpBase;
    const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~ProcessUmask());
    p.mode = mode;
    p.oldStat = old;
    p.existed = exists;

    // A nameless file first: a kill while it is written leaves nothing behind. It gets
    // its temporary name only once it is complete, for the moment before the rename.
    std::string& tmp = p.tmp;
    bool named = false;
    int fd = open(p.folder.empty() ? "." : p.folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int tmpfileErr = errno;
        tmp = tmpBase + "XXXXXX";
        fd = mkostemp(tmp.data(), O_CLOEXEC);
        if (fd < 0) {
            int err = errno;
            if (err == EEXIST || err == EINVAL) err = tmpfileErr;
            if (exists && (err == EACCES || err == EPERM || err == EROFS)) return false;
            Fail(path, err);
        }
        named = true;
    }
    // Held until the rename is done: a later run removes the named file only when
    // nobody holds it, that is when the rewrite that made it was killed.
    flock(fd, LOCK_EX);

    bool ok = WriteProduced(fd, produce);
    int err = errno;
    if (ok) {
        if (exists && fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Not allowed to give the file its old owner: it keeps ours, like a new file.
        }
        ok = fchmod(fd, mode) == 0 && (!flush || fsync(fd) == 0);
        err = errno;
    }
    struct stat made{};
    if (ok && fstat(fd, &made) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        if (named) unlink(tmp.c_str());
        close(fd);
        Fail(path, err);
    }
    p.fd = fd;
    p.named = named;
    p.device = made.st_dev;
    return true;
}

// Links the nameless file of p as base + six random letters or digits (its name in
// p.tmp). 0, or the errno of the failure.
int LinkAs(PreparedRewrite& p, const std::string& base) {
    const std::string proc = "/proc/self/fd/" + std::to_string(p.fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        p.tmp = base + RandomSuffix();
        // Through /proc as any user may; without /proc, by the descriptor itself
        // (allowed to a privileged user only).
        if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, p.tmp.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            (errno != EEXIST && linkat(p.fd, "", AT_FDCWD, p.tmp.c_str(), AT_EMPTY_PATH) == 0))
            return 0;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// Gives a prepared rewrite its temporary name, for the moment before the rename: in the
// staging folder of its file system when there is one that takes it, else beside the
// file. A failure drops it and throws. True when the content had to be copied to a new
// file to get one (which takes as long as writing it).
bool NameRewrite(PreparedRewrite& p, const StagingFolders& staging) {
    if (p.named) return false;
    // A link can be made only within one mount of the file system (linkat gives EXDEV
    // otherwise), and so the rename that follows it cannot fail for that reason.
    const std::string stagingFolder = staging ? staging(p.device) : std::string();
    if (!stagingFolder.empty() && LinkAs(p, stagingFolder + std::string(kTempMark)) == 0) {
        p.named = true;
        return false;
    }
    if (LinkAs(p, p.tmpBase) == 0) {
        p.named = true;
        return false;
    }
    // No way to name it: the content goes to a named temporary file instead.
    const int copy = CopyToNamed(p.fd, p.tmpBase, p.existed ? &p.oldStat : nullptr, p.mode, &p.tmp);
    const int err = errno;
    close(p.fd);
    p.fd = copy;
    if (copy < 0) Fail(p.path, err);
    p.named = true;
    return true;
}

// Drops a prepared rewrite: the file stays as it was.
void DropRewrite(PreparedRewrite& p) {
    if (p.fd < 0) return;
    if (p.named) unlink(p.tmp.c_str());
    close(p.fd);
    p.fd = -1;
}

// Renames the prepared content over the file, when the file is still what readAs
// holds (FileChangedError otherwise). Failures drop the rewrite and throw.
void CommitRewrite(PreparedRewrite& p, const FileBuffer* readAs, const StagingFolders& staging) {
    const auto check = [&] {
        try {
            CheckUnchanged(p.path, p.target, readAs);
        } catch (const FileChangedError&) {
            DropRewrite(p);
            throw;
        }
    };
    // The old file is compared (a whole read) while the new content still has no name,
    // so that a run killed meanwhile leaves nothing behind: only the two calls that name
    // and rename it lie between, and the name lies in the staging folder where there is
    // one. A copy made to name it takes as long as a write, so the file is compared
    // again after it, just before the rename.
    check();
    if (NameRewrite(p, staging)) check();
    if (test_hooks::whileNamed) test_hooks::whileNamed(p.path, p.tmp);
    if (rename(p.tmp.c_str(), p.target.c_str()) != 0) {
        const int err = errno;
        DropRewrite(p);
        Fail(p.path, err);
    }
    // The data was flushed before the rename; a failure to close can lose nothing now.
    close(p.fd);
    p.fd = -1;
}

} // namespace

void WriteFileAtomically(const std::string& path, const FileProducer& produce, const FileBuffer* readAs,
                         const StagingFolders& staging) {
    PreparedRewrite p;
    if (!PrepareRewrite(path, produce, true, p)) {
        WriteInPlace(path, p.target, produce, readAs);
        return;
    }
    CommitRewrite(p, readAs, staging);
    // The file's new name is what must survive a power cut; a staged name that comes
    // back with the old one is a leftover like any other, its caller's to remove.
    SyncFolder(p.folder);
}

struct RewriteBatch::Entry {
    PreparedRewrite rewrite;
    FileBuffer readAs; // empty, without a stamp, when the file was not read before
};

RewriteBatch::RewriteBatch(Hooks hooks, size_t maxFiles, size_t maxBytes)
    : hooks_(std::move(hooks)), maxFiles_(std::max<size_t>(maxFiles, 1)), maxBytes_(maxBytes) {}

RewriteBatch::~RewriteBatch() {
    for (auto& e : entries_) DropRewrite(e->rewrite);
}

void RewriteBatch::add(const std::string& path, std::string_view bytes, const FileBuffer* readAs) {
    FileBuffer copy;
    if (readAs && readAs->stamp().valid()) {
        const std::string_view old = readAs->view();
        if (!old.empty()) std::memcpy(copy.reserve(old.size()), old.data(), old.size());
        copy.setSize(old.size());
        copy.setStamp(readAs->stamp());
    }
    add(path, bytes, std::move(copy));
}

void RewriteBatch::add(const std::string& path, std::string_view bytes, FileBuffer&& readAs) {
    const FileProducer produce = [bytes](const std::function<void(std::string_view)>& write) { write(bytes); };
    auto entry = std::make_unique<Entry>();
    const FileBuffer* const read = readAs.stamp().valid() ? &readAs : nullptr;
    try {
        if (!PrepareRewrite(path, produce, false, entry->rewrite)) {
            // Written in place, now: after the files before it.
            commit();
            WriteInPlace(path, entry->rewrite.target, produce, read);
            if (hooks_.written) hooks_.written(path);
            return;
        }
    } catch (...) {
        // The files before this one are written before its failure ends the run.
        commit();
        throw;
    }
    if (read) {
        bytes_ += readAs.size();
        entry->readAs = std::move(readAs);
    }
    entries_.push_back(std::move(entry));
    if (entries_.size() >= maxFiles_ || bytes_ >= maxBytes_) commit();
}

bool RewriteBatch::holds(const FileStamp& stamp) const {
    if (!stamp.valid()) return false;
    for (const auto& e : entries_) {
        const FileStamp& s = e->readAs.stamp();
        if (s.valid() && s.device == stamp.device && s.inode == stamp.inode) return true;
    }
    return false;
}

namespace {

// Flushes the file systems the rewrites lie on, one call each. 0, or the errno.
int SyncFileSystems(const std::vector<int>& fds) {
    for (int fd : fds)
        if (syncfs(fd) != 0) return errno;
    return 0;
}

} // namespace

void RewriteBatch::commit() {
    if (entries_.empty()) return;
    std::vector<std::unique_ptr<Entry>> entries = std::move(entries_);
    entries_.clear();
    bytes_ = 0;
    // A file of each file system the rewrites lie on, and a folder there, to flush it
    // by before and after the renames.
    std::vector<dev_t> devices;
    std::vector<int> files, folders;
    for (const auto& e : entries) {
        if (std::find(devices.begin(), devices.end(), e->rewrite.device) != devices.end()) continue;
        devices.push_back(e->rewrite.device);
        files.push_back(e->rewrite.fd);
        const std::string& folder = e->rewrite.folder;
        const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) folders.push_back(fd);
    }
    auto closeFolders = [&] {
        for (int fd : folders) close(fd);
    };
    size_t next = 0;
    try {
        // Every new content on disk, and what the hook keeps (the undo journal), before
        // the first rename.
        if (int err = SyncFileSystems(files)) Fail(entries.front()->rewrite.path, err);
        if (hooks_.beforeRenames) hooks_.beforeRenames();
        std::vector<const std::string*> written;
        for (; next < entries.size(); ++next) {
            Entry& e = *entries[next];
            try {
                CommitRewrite(e.rewrite, e.readAs.stamp().valid() ? &e.readAs : nullptr, hooks_.staging);
                written.push_back(&e.rewrite.path);
            } catch (const FileChangedError& changed) {
                if (hooks_.changed) hooks_.changed(e.rewrite.path, changed);
            }
        }
        // The renames themselves on disk; a file system that cannot be flushed changes
        // nothing the user could act on now.
        SyncFileSystems(folders);
        closeFolders();
        folders.clear();
        for (const std::string* path : written)
            if (hooks_.written) hooks_.written(*path);
    } catch (...) {
        closeFolders();
        for (; next < entries.size(); ++next) DropRewrite(entries[next]->rewrite);
        throw;
    }
}

bool IsRewriteTemporaryName(std::string_view name) {
    if (name.size() < 1 + 1 + kTempMark.size() + kTempRandom || name.front() != '.') return false;
    const std::string_view tail = name.substr(name.size() - kTempRandom - kTempMark.size());
    if (tail.substr(0, kTempMark.size()) != kTempMark) return false;
    for (char c : tail.substr(kTempMark.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool RemoveLeftoverTemporary(const std::string& folder, std::string_view name) {
    if (!IsRewriteTemporaryName(name)) return false;
    const std::string path = folder + std::string(name);
    const std::string original = folder + std::string(name.substr(1, name.size() - 1 - kTempMark.size() - kTempRandom));
    struct stat st{}, orig{};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (lstat(original.c_str(), &orig) != 0) return false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    bool removed = false;
    struct stat held{};
    // Still the file looked at, and nobody writing it.
    if (fstat(fd, &held) == 0 && held.st_ino == st.st_ino && held.st_dev == st.st_dev &&
        flock(fd, LOCK_EX | LOCK_NB) == 0)
        removed = unlink(path.c_str()) == 0;
    close(fd);
    return removed;
}

bool IsStagedRewriteName(std::string_view name) {
    if (name.size() != kTempMark.size() + kTempRandom || name.substr(0, kTempMark.size()) != kTempMark) return false;
    for (char c : name.substr(kTempMark.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

size_t RemoveLeftoverStaged(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (!d) return 0;
    size_t removed = 0;
    while (dirent* e = readdir(d)) {
        if (!IsStagedRewriteName(e->d_name)) continue;
        const std::string path = folder + e->d_name;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat held{}, named{};
        // Still the file opened, a regular one, and nobody writing it.
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && lstat(path.c_str(), &named) == 0 &&
            named.st_ino == held.st_ino && named.st_dev == held.st_dev && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            unlink(path.c_str()) == 0)
            ++removed;
        close(fd);
    }
    closedir(d);
    return removed;
}

namespace test_hooks {
void (*whileChecking)(const std::string& path) = nullptr;
void (*whileNamed)(const std::string& path, const std::string& tmp) = nullptr;
} // namespace test_hooks

} // namespace kwerda
