#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kwerda {

namespace {

[[noreturn]] void Fail(const std::string& path, int err) {
    throw std::runtime_error("Cannot write file \"" + path + "\". " + std::strerror(err));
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

void WriteInPlace(const std::string& path, const FileProducer& produce) {
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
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

int ReadWholeFile(const std::string& path, FileBuffer& buf) {
    buf.setSize(0);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    struct stat st{};
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        return err;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    }
    // The size is a hint: a file that grows or shrinks while read is read to its end.
    const size_t announced = static_cast<size_t>(st.st_size);
    size_t want = announced + 1;
    size_t got = 0;
    for (;;) {
        const size_t asked = std::max(want, got + 1) - got;
        char* p = buf.reserve(got + asked);
        ssize_t n = read(fd, p + got, asked);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            close(fd);
            buf.setSize(0);
            return err;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
        buf.setSize(got);
        // A short read that ends exactly at the size fstat gave is the end of the file:
        // the read that would only say so is saved (one system call per file).
        if (static_cast<size_t>(n) < asked && got == announced && announced > 0) break;
        if (got == want) want *= 2;
    }
    close(fd);
    buf.setSize(got);
    return 0;
}

int ReadWholeFile(const std::string& path, std::string& out) {
    FileBuffer buf;
    int err = ReadWholeFile(path, buf);
    out.assign(buf.view());
    return err;
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    WriteFileAtomically(path, [bytes](const std::function<void(std::string_view)>& write) { write(bytes); });
}

void WriteFileAtomically(const std::string& path, const FileProducer& produce) {
    std::string target = path;
    if (char* real = realpath(path.c_str(), nullptr)) {
        target = real;
        free(real);
    }
    struct stat old{};
    bool exists = stat(target.c_str(), &old) == 0;
    // Asked as the user who will write (the effective one), not the real one.
    if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) Fail(path, errno);

    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string tmp = folder + "." + name + ".kwerda-XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) {
        int err = errno;
        if (exists && (err == EACCES || err == EPERM)) {
            WriteInPlace(target, produce);
            return;
        }
        Fail(path, err);
    }
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    bool ok = WriteProduced(fd, produce);
    int err = errno;
    if (ok) {
        mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~ProcessUmask());
        if (exists && fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Not allowed to give the file its old owner: it keeps ours, like a new file.
        }
        ok = fchmod(fd, mode) == 0 && fsync(fd) == 0;
        err = errno;
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(tmp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        Fail(path, err);
    }
}

} // namespace kwerda
