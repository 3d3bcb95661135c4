#pragma once
// Whole-file reading and safe rewriting.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>

struct stat;

namespace kwerda {

// What a file was when it was read: enough to tell, before it is replaced, that someone
// changed it in between (an editor that writes in place changes the times and perhaps
// the size; one that writes a new file and renames it changes the inode).
struct FileStamp {
    uint64_t device = 0, inode = 0;
    int64_t size = -1;
    int64_t modifiedNs = 0, changedNs = 0;
    bool valid() const { return size >= 0; }
    bool operator==(const FileStamp&) const = default;
};

// The stamp of path as it is now (links followed); an invalid stamp when it cannot be
// read.
FileStamp StampOf(const std::string& path);
// The stamp a stat result describes.
FileStamp StampFrom(const struct stat& st);

// A rewrite that did not happen because the file changed after it was read; what() says
// so with the path. The file is left as the other writer made it.
struct FileChangedError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A reusable read buffer: grows as needed and is never cleared byte by byte, so reading
// many files costs no more than the reading.
class FileBuffer {
public:
    FileBuffer() = default;
    // A buffer moved from is empty, with no room.
    FileBuffer(FileBuffer&& o) noexcept { *this = std::move(o); }
    FileBuffer& operator=(FileBuffer&& o) noexcept {
        data_ = std::move(o.data_);
        size_ = std::exchange(o.size_, 0);
        capacity_ = std::exchange(o.capacity_, 0);
        stamp_ = std::exchange(o.stamp_, FileStamp{});
        return *this;
    }
    std::string_view view() const { return {data_.get(), size_}; }
    size_t size() const { return size_; }
    // Room for at least n bytes; the content is kept up to size().
    char* reserve(size_t n);
    void setSize(size_t n) { size_ = n; }
    // The file as it was when last read into this buffer.
    const FileStamp& stamp() const { return stamp_; }
    void setStamp(const FileStamp& s) { stamp_ = s; }

private:
    std::unique_ptr<char[]> data_;
    size_t size_ = 0, capacity_ = 0;
    FileStamp stamp_;
};

// A file to open: a path, or a name in a folder held open (which spares the system
// walking the folder's path again for each of its files).
struct FileName {
    FileName(const std::string& path) : name(path.c_str()) {}
    FileName(const char* path) : name(path) {}
    FileName(int folderFd, const char* nameThere) : folder(folderFd), name(nameThere) {}
    int folder = AT_FDCWD; // a path
    const char* name;
};

// Opens file for reading: a regular file no larger than limit bytes. Returns 0 with *fd
// open (the caller closes it) and *stamp what the file is, or the errno of the failure (a
// folder gives EISDIR, anything but a regular file EINVAL, a larger file EFBIG).
int OpenForReading(const FileName& file, size_t limit, int* fd, FileStamp* stamp);

// ReadWholeFile and ReadWholeFileIfWanted for a file OpenForReading opened (as stamp
// says), read from its current offset; fd is left open.
int ReadOpenedFile(int fd, const FileStamp& stamp, FileBuffer& buf, size_t limit);
int ReadOpenedFileIfWanted(int fd, const FileStamp& stamp, FileBuffer& buf, size_t limit, size_t block,
                           size_t overlap, const std::function<bool(std::string_view)>& wanted, bool* passedOver);

// Reads the whole file into buf and keeps its stamp there. Returns 0, or the errno of
// the failure (a folder gives EISDIR; anything but a regular file gives EINVAL). A file
// larger than limit bytes (announced, or found while reading a growing file) gives EFBIG
// with nothing kept, so that memory stays bounded by the limit.
int ReadWholeFile(const FileName& file, FileBuffer& buf, size_t limit = SIZE_MAX);

// A test of a part of a file, for ReadWholeFileIfWanted.
using FilePartTest = std::function<bool(std::string_view part)>;

// As ReadWholeFile, except that a file larger than block bytes is first read through
// in parts of block bytes, each beginning overlap bytes before the end of the one
// before it, and is kept only when wanted is true of one of them. A file passed over
// leaves buf empty and sets *passedOver; the memory it took is the block's. An
// overlap of more than half a block reads every file whole.
int ReadWholeFileIfWanted(const FileName& file, FileBuffer& buf, size_t limit, size_t block, size_t overlap,
                          const FilePartTest& wanted, bool* passedOver);

// Reads the whole file into out (reusing its capacity). Returns 0, or the errno of the
// failure (a folder gives EISDIR; anything but a regular file gives EINVAL).
int ReadWholeFile(const std::string& path, std::string& out);

// Where a rewrite's new content may take its temporary name away from the file it is
// to replace: a folder (ending in '/') that the caller keeps on the file system device,
// or "" where it has none. The name there is ".kwerda-XXXXXX" (IsStagedRewriteName).
using StagingFolders = std::function<std::string(uint64_t device)>;

// Replaces the file at path by bytes as a whole, so that whenever the program stops
// (killed, power cut) the file is either the old one or the new one in full:
//  - the new content goes to a nameless file in the same folder (O_TMPFILE), or where
//    the file system has none to a file named ".NAME.kwerda-XXXXXX" beside it, locked
//    (flock) for as long as the rewrite runs;
//  - it is given the old file's permissions (and owner, where allowed) and flushed to
//    disk (fsync); then the old file is found unchanged (below) while the new content
//    still has no name, and only then is it given a temporary name and renamed over the
//    old file at once, and the folder is flushed so that the rename itself survives a
//    power cut.
// The temporary name lies in the staging folder that staging gives for the file's file
// system, when it gives one (a rename moves a file between folders of one file system),
// so that a run killed between naming and renaming leaves nothing in the user's folders;
// otherwise (no staging folder, none on that file system, a folder that refuses the
// name) it is ".NAME.kwerda-XXXXXX" beside the file. A temporary file left beside the
// file by a rewrite that was killed (between those two calls, or all along where there
// is no nameless file) is removed by the next run that lists the folder
// (RemoveLeftoverTemporary); one left in a staging folder is the caller's to remove
// (RemoveLeftoverStaged). A link is followed: the file it points to
// is replaced and the link stays. A file that exists and that the user may not write
// fails as writing it in place would. When the folder does not let us create the
// temporary file but the file itself is writable, the file is written in place.
// When readAs is given and holds a stamp, the file must still be what was read into it
// (the same stamp, and the same bytes, which also catches a change within the file
// system's time resolution) just before it is replaced; otherwise nothing is replaced
// and FileChangedError is thrown. Other
// failures (a full disk, a size limit) leave the old file and throw std::runtime_error
// with the system's error text.
void WriteFileAtomically(const std::string& path, std::string_view bytes, const FileBuffer* readAs = nullptr,
                         const StagingFolders& staging = {});

// The same for content made piece by piece: produce hands each piece, in order, to the
// function it is given, so a large file is written without holding it whole.
using FileProducer = std::function<void(const std::function<void(std::string_view)>& write)>;
void WriteFileAtomically(const std::string& path, const FileProducer& produce, const FileBuffer* readAs = nullptr,
                         const StagingFolders& staging = {});

// Rewrites of many files, one after the other, each made as WriteFileAtomically makes
// one but with the flushes to disk shared: the new contents of up to maxFiles files (or
// of files whose old bytes come to maxBytes) wait, locked, in their temporary files;
// then one flush of each file system they lie on, the hook beforeRenames, the renames in
// the order the files came, one more flush, and the hook written for each file renamed.
// A kill or a power cut at any moment leaves every file either old or new in full.
// A file found changed since it was read (readAs) is left as it is now and told to the
// hook changed; the others go on. The temporary names lie where the hook staging says
// (as for WriteFileAtomically). A failure (a full disk, a rename refused) writes the
// files before the failing one and none after it, and throws std::runtime_error.
// Destroyed with rewrites not committed, it drops them: those files stay as they were.
class RewriteBatch {
public:
    struct Hooks {
        std::function<void()> beforeRenames;
        std::function<void(const std::string& path)> written;
        std::function<void(const std::string& path, const FileChangedError& e)> changed;
        StagingFolders staging;
    };
    explicit RewriteBatch(Hooks hooks, size_t maxFiles = 1024, size_t maxBytes = size_t(64) << 20);
    ~RewriteBatch();
    RewriteBatch(const RewriteBatch&) = delete;
    RewriteBatch& operator=(const RewriteBatch&) = delete;

    // Adds the rewrite of path to bytes (path read as readAs, when given); commits when
    // the batch is full. A file that can only be written in place is written at once,
    // after the ones before it.
    void add(const std::string& path, std::string_view bytes, const FileBuffer* readAs);
    // The same with the buffer the file was read into handed over (no copy is made).
    void add(const std::string& path, std::string_view bytes, FileBuffer&& readAs);
    // Writes every rewrite added so far.
    void commit();
    // True when a rewrite added and not yet written is of the file read as stamp (the
    // same device and inode): a run that comes to that file again must commit first.
    bool holds(const FileStamp& stamp) const;

private:
    struct Entry;
    Hooks hooks_;
    size_t maxFiles_, maxBytes_;
    size_t bytes_ = 0;
    std::vector<std::unique_ptr<Entry>> entries_;
};

// True when name has the form of a rewrite's temporary file: ".NAME.kwerda-" followed
// by six letters or digits, NAME not empty.
bool IsRewriteTemporaryName(std::string_view name);

// Removes folder + name (folder ends in '/') when it is a temporary file that a rewrite
// left behind: a name of that form, a regular file, NAME standing beside it, and no
// running rewrite holding it (its lock is free). True when it was removed.
bool RemoveLeftoverTemporary(const std::string& folder, std::string_view name);

// True when name has the form of a rewrite's temporary name in a staging folder:
// ".kwerda-" followed by six letters or digits.
bool IsStagedRewriteName(std::string_view name);

// Removes from the staging folder (ending in '/') every file of a staged temporary name
// that no running rewrite holds (its lock is free), that is whose rewrite was killed.
// Returns how many were removed.
size_t RemoveLeftoverStaged(const std::string& folder);

namespace test_hooks {
// Called, when set, inside the check that a file to be replaced is still what was read:
// after its stamp was compared and before its bytes are. Tests set it to stop a
// rewrite there; nothing else may.
extern void (*whileChecking)(const std::string& path);
// Called, when set, once the new content of path has its temporary name (tmp) and
// before it is renamed over path. Tests only.
extern void (*whileNamed)(const std::string& path, const std::string& tmp);
} // namespace test_hooks

} // namespace kwerda
