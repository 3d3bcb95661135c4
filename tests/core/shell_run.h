#pragma once
// Runs a command line through the shell as a user would: its exit status, standard
// output, and standard error (kept in a file of the test's folder).
#include "temp_dir.h"

#include <array>
#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace kwerda::test {

struct Result {
    int status;
    std::string out, err;
};

// s between single quotes for the shell.
inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs cmd with /bin/sh; its standard error goes through t's file ".err".
inline Result RunShell(const std::string& cmd, const TempDir& t) {
    Result r;
    FILE* p = popen((cmd + " 2>" + Quote(t / ".err")).c_str(), "r");
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.err = TempDir::read(t / ".err");
    return r;
}

} // namespace kwerda::test
