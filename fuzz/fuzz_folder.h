#pragma once
// A temporary folder that a fuzz target keeps for its whole process and removes at the
// end: in /dev/shm when there is one, so that writing a file per input stays cheap.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <stdlib.h>

namespace kwerda::fuzz {

class Folder {
public:
    Folder() {
        std::error_code ec;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string tmpl = (base / "kwerda-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        path_ = tmpl + "/";
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The folder path, ending in '/'.
    const std::string& path() const { return path_; }

    // Replaces the folder's contents by one file name holding bytes; returns its path.
    std::string write(const std::string& name, std::string_view bytes) const {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(path_, ec))
            if (e.path().filename() != name) std::filesystem::remove_all(e.path(), ec);
        const std::string p = path_ + name;
        std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
        return p;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::string path_;
};

} // namespace kwerda::fuzz
