#include "search/journal.h"

#include "platform/file_io.h"
#include "platform/sha256.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kwerda {

namespace {

constexpr std::string_view kMagic = "kwerda-undo\t1";

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

[[noreturn]] void JournalFailed(const std::string& what, int err) {
    throw std::runtime_error("Cannot keep the undo journal (" + what + "). " + std::strerror(err));
}

void SyncFolder(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) JournalFailed(dir, errno);
    int rc = fsync(fd);
    int err = errno;
    close(fd);
    if (rc != 0 && err != EINVAL) JournalFailed(dir, err);
}

// mkdir -p for a folder ending in '/'; a folder made here is made durable in its parent.
void MakeFolders(const std::string& dir) {
    for (size_t pos = 1; pos < dir.size(); ++pos) {
        if (dir[pos] != '/') continue;
        std::string part = dir.substr(0, pos);
        if (mkdir(part.c_str(), 0700) == 0) SyncFolder(part.substr(0, part.rfind('/') + 1));
        else if (errno != EEXIST) JournalFailed(part, errno);
    }
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Fields are separated by tabs; a backslash, tab, CR or LF inside one is escaped.
std::string Escape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// A line's check: the first 8 digits of its SHA-256.
std::string Check(std::string_view line) { return Sha256Hex(line).substr(0, 8); }

std::vector<std::string_view> Split(std::string_view line) {
    std::vector<std::string_view> out;
    size_t from = 0;
    for (;;) {
        size_t tab = line.find('\t', from);
        out.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
        if (tab == std::string_view::npos) return out;
        from = tab + 1;
    }
}

template <class T>
bool Number(std::string_view s, T& value) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

bool AllDigits(std::string_view s) {
    return !s.empty() && s.size() < 10 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The run folders' numbers, in no order.
std::vector<long> RunNumbers(const std::string& undoFolder) {
    std::vector<long> out;
    DIR* d = opendir(undoFolder.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string_view name = e->d_name;
        long n = 0;
        if (AllDigits(name) && Number(name, n) && n > 0) out.push_back(n);
    }
    closedir(d);
    return out;
}

uint64_t FolderBytes(const std::string& dir) {
    uint64_t total = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        struct stat st{};
        if (lstat(e.path().c_str(), &st) == 0) total += static_cast<uint64_t>(st.st_blocks) * 512;
    }
    return total;
}

// True when a run's journal is held by the run writing it (a lock it keeps while it runs).
bool BeingWritten(const std::string& runFolder) {
    int fd = open((runFolder + "journal").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

// Makes runFolder's staging folder when state says it is not made yet; the folder, or ""
// when it cannot be made.
std::string StagingIn(const std::string& runFolder, int& state) {
    if (state == 0) state = mkdir((runFolder + "staging").c_str(), 0700) == 0 || errno == EEXIST ? 1 : -1;
    return state > 0 ? runFolder + "staging/" : std::string();
}

// Removes what a run killed between naming a new content and renaming it left in its
// staging folder (only names that no running rewrite holds), and the folder once empty.
void ClearStaging(const std::string& runFolder) {
    RemoveLeftoverStaged(runFolder + "staging/");
    rmdir((runFolder + "staging").c_str());
}

void RemoveRun(const std::string& runFolder) {
    std::error_code ec;
    std::filesystem::remove_all(runFolder, ec);
}

std::string FileHash(std::string_view bytes) { return Sha256Hex(bytes); }

// Reads a journal from the start: its lines, and the old bytes that follow a file's line.
class JournalReader {
public:
    explicit JournalReader(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat st{};
        if (fd_ >= 0 && fstat(fd_, &st) == 0) size_ = static_cast<uint64_t>(st.st_size);
    }
    ~JournalReader() {
        if (fd_ >= 0) close(fd_);
    }
    JournalReader(const JournalReader&) = delete;
    JournalReader& operator=(const JournalReader&) = delete;

    bool opened() const { return fd_ >= 0; }
    uint64_t position() const { return pos_; }

    // The next line without its check, when it is whole and its check holds.
    bool next(std::string& line) {
        size_t want = 4096;
        for (;;) {
            const uint64_t left = size_ - pos_;
            const size_t n = static_cast<size_t>(std::min<uint64_t>(want, left));
            line.resize(n);
            ssize_t got = pread(fd_, line.data(), n, static_cast<off_t>(pos_));
            if (got <= 0) return false;
            line.resize(static_cast<size_t>(got));
            const size_t lf = line.find('\n');
            if (lf == std::string::npos) {
                // A path is at most a few kilobytes, escaped: a longer line is damage.
                if (static_cast<uint64_t>(got) == left || want >= (1u << 20)) return false;
                want *= 4;
                continue;
            }
            line.resize(lf);
            const size_t tab = line.rfind('\t');
            if (tab == std::string::npos || Check(std::string_view(line).substr(0, tab)) != line.substr(tab + 1))
                return false;
            pos_ += lf + 1;
            line.resize(tab);
            return true;
        }
    }

    // Passes over n bytes; false when fewer are left.
    bool skip(uint64_t n) {
        if (size_ - pos_ < n) return false;
        pos_ += n;
        return true;
    }

    // The n bytes at offset.
    bool read(uint64_t offset, uint64_t n, std::string& out) {
        if (offset > size_ || size_ - offset < n) return false;
        out.resize(static_cast<size_t>(n));
        size_t done = 0;
        while (done < n) {
            ssize_t got = pread(fd_, out.data() + done, n - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            done += static_cast<size_t>(got);
        }
        return true;
    }

private:
    int fd_;
    uint64_t size_ = 0, pos_ = 0;
};

} // namespace

std::string UndoFolder(const std::string& chosenHome) {
    if (!chosenHome.empty()) return WithSlash(chosenHome) + "undo/";
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string data;
    if (xdg && xdg[0] == '/') {
        data = xdg;
    } else {
        const char* home = std::getenv("HOME");
        std::string h = home && *home ? home : "";
        if (h.empty())
            if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) h = pw->pw_dir;
        data = (h.empty() ? std::string("/tmp") : h) + "/.local/share";
    }
    return WithSlash(data) + "kwerda/undo/";
}

UndoJournal::UndoJournal(std::string undoFolder, UndoRunInfo info, uint64_t limit)
    : folder_(WithSlash(std::move(undoFolder))), info_(std::move(info)), limit_(limit) {
    // A run over a relative folder is undone from wherever undo is started.
    if (char* cwd = getcwd(nullptr, 0)) {
        cwd_ = WithSlash(cwd);
        free(cwd);
    }
}

UndoJournal::~UndoJournal() {
    if (journalFd_ >= 0) close(journalFd_);
}

void UndoJournal::append(std::string line, bool durable) {
    line += '\t';
    line += Check(line.substr(0, line.size() - 1));
    line += '\n';
    // One write per line: a crash cuts at most the last line, which its check rejects.
    if (!WriteAll(journalFd_, line) || (durable && fdatasync(journalFd_) != 0))
        JournalFailed(runFolder_ + "journal", errno);
}

void UndoJournal::start() {
    MakeFolders(folder_);
    std::vector<long> numbers = RunNumbers(folder_);
    long n = numbers.empty() ? 1 : *std::max_element(numbers.begin(), numbers.end()) + 1;
    // Another program may take the same number at the same moment: mkdir decides.
    for (;; ++n) {
        std::string dir = folder_ + std::to_string(n);
        if (mkdir(dir.c_str(), 0700) == 0) break;
        if (errno != EEXIST) JournalFailed(dir, errno);
    }
    run_ = std::to_string(n);
    runFolder_ = folder_ + run_ + "/";
    std::string journal = runFolder_ + "journal";
    journalFd_ = open(journal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (journalFd_ < 0) JournalFailed(journal, errno);
    // Held while the run works: no other program drops this run for the size limit or
    // undoes it halfway.
    flock(journalFd_, LOCK_EX);
    std::string header(kMagic);
    header += '\t' + Check(kMagic) + '\n';
    auto field = [&](const char* key, std::string_view value) {
        std::string line = std::string(key) + '\t' + Escape(value);
        header += line + '\t' + Check(line) + '\n';
    };
    field("time", std::to_string(static_cast<long long>(std::time(nullptr))));
    field("folders", info_.folders);
    field("mask", info_.mask);
    field("expression", info_.expression);
    field("replacement", info_.replacement);
    field("codepage", info_.codePage);
    struct stat st{};
    if (fstat(journalFd_, &st) == 0) device_ = st.st_dev;
    if (!WriteAll(journalFd_, header) || fdatasync(journalFd_) != 0) JournalFailed(journal, errno);
    SyncFolder(runFolder_);
    SyncFolder(folder_);
}

// Links the file at path, as it was read (stamp), into the run's folder as its old bytes;
// the rename that follows leaves that inode to the journal alone. False, with nothing
// left behind, where the file cannot be kept so (see the header).
bool UndoJournal::keepInode(const std::string& path, FileStamp& stamp, int number) {
    if (stamp.device != device_) return false;
    struct stat st{};
    // A symbolic link is rewritten at the file it names: copied instead, as is a file with
    // another name, whose other name would still change it.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || !(StampFrom(st) == stamp))
        return false;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    // A folder the run cannot write gets the new content written over the old inode.
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
    const std::string kept = runFolder_ + std::to_string(number);
    if (link(path.c_str(), kept.c_str()) != 0) return false;
    // Still the inode that was read, now with two names: the link changed its status
    // time, which the run must not take for another writer's change.
    FileStamp now;
    if (lstat(kept.c_str(), &st) == 0 && st.st_nlink == 2) now = StampFrom(st);
    FileStamp linked = stamp;
    linked.changedNs = now.changedNs;
    if (!(now == linked)) {
        unlink(kept.c_str());
        return false;
    }
    stamp = linked;
    linked_ = true;
    return true;
}

bool UndoJournal::beforeRewrite(const std::string& path, FileRewrite& file) {
    if (run_.empty()) start();
    const int number = ++files_;
    const bool kept = file.readStamp && keepInode(path, *file.readStamp, number);
    line_ = std::string(kept ? "kept" : "file") + '\t' + std::to_string(number) + '\t' +
            std::to_string(file.oldBytes.size()) + '\t' + std::to_string(file.newBytes.size()) + '\t' +
            (file.oldHash.empty() ? FileHash(file.oldBytes) : std::string(file.oldHash)) + '\t' +
            (file.newHash.empty() ? FileHash(file.newBytes) : std::string(file.newHash)) + '\t' +
            Escape(path.empty() || path.front() == '/' ? path : cwd_ + path);
    line_ += '\t' + Check(line_) + '\n';
    // The line, then the old bytes unless kept; flushed (flush) before the run renames
    // the file.
    if (!WriteAll(journalFd_, line_) || (!kept && !WriteAll(journalFd_, file.oldBytes)))
        JournalFailed(runFolder_ + "journal", errno);
    return true;
}

void UndoJournal::flush() {
    if (journalFd_ < 0) return;
    // The kept inodes' bytes and their names in the run's folder, all on the journal's
    // file system.
    if (linked_) {
        if (syncfs(journalFd_) != 0) JournalFailed(runFolder_, errno);
        SyncFolder(runFolder_);
        linked_ = false;
    }
    if (fdatasync(journalFd_) != 0) JournalFailed(runFolder_ + "journal", errno);
}

void UndoJournal::afterRewrite(const std::string& path) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return;
    const int64_t ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // Not needed for undo (the hash decides), so not worth a flush of its own: the next
    // batch's flush takes it along.
    append("written\t" + std::to_string(files_) + '\t' + std::to_string(ns), false);
}

std::string UndoJournal::stagingFolder(uint64_t device) {
    if (run_.empty() || device != device_) return {};
    return StagingIn(runFolder_, staging_);
}

void UndoJournal::finish() {
    if (journalFd_ >= 0) {
        fdatasync(journalFd_);
        close(journalFd_);
        journalFd_ = -1;
    }
    std::vector<UndoRunEntry> runs = ListUndoRuns(folder_);
    // This run's renames are all done; a run still replacing keeps its staged names.
    for (const UndoRunEntry& r : runs)
        if (!BeingWritten(r.folder)) ClearStaging(r.folder);
    uint64_t total = 0;
    for (const UndoRunEntry& r : runs) total += r.bytes;
    for (const UndoRunEntry& r : runs) {
        if (total <= limit_) break;
        if (r.run == run_ || runs.size() == 1 || BeingWritten(r.folder)) continue;
        RemoveRun(r.folder);
        total -= r.bytes;
    }
}

std::vector<UndoRunEntry> ListUndoRuns(const std::string& undoFolder) {
    const std::string folder = WithSlash(undoFolder);
    std::vector<long> numbers = RunNumbers(folder);
    std::sort(numbers.begin(), numbers.end());
    std::vector<UndoRunEntry> out;
    std::string line;
    for (long n : numbers) {
        UndoRunEntry r;
        r.run = std::to_string(n);
        r.folder = folder + r.run + "/";
        JournalReader journal(r.folder + "journal");
        if (!journal.opened() || !journal.next(line) || line != kMagic) continue;
        while (journal.next(line)) {
            std::vector<std::string_view> f = Split(line);
            if (f[0] == "time" && f.size() == 2) {
                Number(f[1], r.time);
            } else if (f[0] == "folders" && f.size() == 2) {
                r.info.folders = Unescape(f[1]);
            } else if (f[0] == "mask" && f.size() == 2) {
                r.info.mask = Unescape(f[1]);
            } else if (f[0] == "expression" && f.size() == 2) {
                r.info.expression = Unescape(f[1]);
            } else if (f[0] == "replacement" && f.size() == 2) {
                r.info.replacement = Unescape(f[1]);
            } else if (f[0] == "codepage" && f.size() == 2) {
                r.info.codePage = Unescape(f[1]);
            } else if ((f[0] == "file" || f[0] == "kept") && f.size() == 7) {
                UndoFileEntry e;
                if (!Number(f[1], e.number) || !Number(f[2], e.oldSize) || !Number(f[3], e.newSize)) break;
                e.oldHash = f[4];
                e.newHash = f[5];
                e.path = Unescape(f[6]);
                e.offset = journal.position();
                if (f[0] == "kept")
                    e.kept = r.folder + std::to_string(e.number);
                else if (!journal.skip(e.oldSize)) // old bytes cut short: the run never renamed this file
                    break;
                r.files.push_back(std::move(e));
            } else if (f[0] == "written" && f.size() == 3) {
                int number = 0;
                int64_t ns = 0;
                if (!Number(f[1], number) || !Number(f[2], ns)) continue;
                for (UndoFileEntry& e : r.files)
                    if (e.number == number) {
                        e.written = true;
                        e.newTime = ns;
                    }
            }
        }
        struct stat st{};
        r.undone = lstat((r.folder + "undone").c_str(), &st) == 0;
        r.bytes = FolderBytes(r.folder);
        out.push_back(std::move(r));
    }
    return out;
}

UndoReport UndoRun(const UndoRunEntry& run) {
    if (BeingWritten(run.folder))
        throw std::runtime_error("Run " + run.run + " is still replacing; it can be undone once it ends.");
    UndoReport report;
    JournalReader journal(run.folder + "journal");
    // The restored contents are named in the run's staging folder before their renames,
    // as the run named its new ones, where they lie on the journal's file system.
    struct stat runStat{};
    const bool runStatted = stat(run.folder.c_str(), &runStat) == 0;
    int staging = 0;
    const StagingFolders stagingFor = [&](uint64_t device) {
        return runStatted && device == runStat.st_dev ? StagingIn(run.folder, staging) : std::string();
    };
    FileBuffer current;
    std::string copy;
    for (auto it = run.files.rbegin(); it != run.files.rend(); ++it) {
        const UndoFileEntry& e = *it;
        if (ReadWholeFile(e.path, current) != 0) {
            report.changed.push_back(e.path);
            continue;
        }
        const std::string hash = FileHash(current.view());
        if (hash != e.newHash) {
            (hash == e.oldHash ? report.unchanged : report.changed).push_back(e.path);
            continue;
        }
        if (e.oldHash == e.newHash) {
            report.unchanged.push_back(e.path);
            continue;
        }
        const bool read = e.kept.empty() ? journal.read(e.offset, e.oldSize, copy) : ReadWholeFile(e.kept, copy) == 0;
        if (!read || copy.size() != e.oldSize || FileHash(copy) != e.oldHash) {
            report.failed.push_back(e.path + ": its old bytes in " + (e.kept.empty() ? run.folder + "journal" : e.kept) +
                                    " are damaged");
            continue;
        }
        try {
            // Only while the file is still what was just read and hashed.
            WriteFileAtomically(e.path, copy, &current, stagingFor);
            report.restored.push_back(e.path);
        } catch (const FileChangedError&) {
            report.changed.push_back(e.path);
        } catch (const std::exception& ex) {
            report.failed.push_back(ex.what());
        }
    }
    if (report.changed.empty() && report.failed.empty()) {
        RemoveRun(run.folder);
    } else {
        ClearStaging(run.folder);
        int fd = open((run.folder + "undone").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
    }
    return report;
}

} // namespace kwerda
