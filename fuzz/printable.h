#pragma once
// Bytes of a fuzz input as a finding's report shows them: printable ASCII as it is,
// every other byte (and the backslash) as \xHH.
#include <cstdio>
#include <string>
#include <string_view>

namespace kwerda::fuzz {

inline std::string Printable(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

} // namespace kwerda::fuzz
