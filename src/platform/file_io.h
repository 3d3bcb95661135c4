#pragma once
// Whole-file reading and safe rewriting.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kwerda {

// A reusable read buffer: grows as needed and is never cleared byte by byte, so reading
// many files costs no more than the reading.
class FileBuffer {
public:
    std::string_view view() const { return {data_.get(), size_}; }
    size_t size() const { return size_; }
    // Room for at least n bytes; the content is kept up to size().
    char* reserve(size_t n);
    void setSize(size_t n) { size_ = n; }

private:
    std::unique_ptr<char[]> data_;
    size_t size_ = 0, capacity_ = 0;
};

// Reads the whole file into buf. Returns 0, or the errno of the failure (a folder gives
// EISDIR; anything but a regular file gives EINVAL).
int ReadWholeFile(const std::string& path, FileBuffer& buf);

// Reads the whole file into out (reusing its capacity). Returns 0, or the errno of the
// failure (a folder gives EISDIR; anything but a regular file gives EINVAL).
int ReadWholeFile(const std::string& path, std::string& out);

// Replaces the file at path by bytes as a whole: a temporary file in the same folder is
// written, flushed to disk, given the old file's permissions (and owner, where allowed)
// and renamed over the old one, so a failure never leaves half a file. A link is
// followed: the file it points to is replaced and the link stays. A file that exists
// and that the user may not write fails as writing it in place would. When the folder
// does not let us create the temporary file but the file itself is writable, the file
// is written in place. Throws std::runtime_error with the system's error text.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// The same for content made piece by piece: produce hands each piece, in order, to the
// function it is given, so a large file is written without holding it whole.
using FileProducer = std::function<void(const std::function<void(std::string_view)>& write)>;
void WriteFileAtomically(const std::string& path, const FileProducer& produce);

} // namespace kwerda
