// SHA-256 against the standard's examples and against sha256sum over lengths around the
// block boundaries, fed whole and in pieces.
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <unistd.h>

using kwerda::Sha256;
using kwerda::Sha256Hex;

namespace {

// Lowercase hex, high nibble first: a byte 0xab becomes "ab", so 32 bytes give 64 characters.
std::string Hex(const std::array<uint8_t, 32>& d) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : d) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// The digest sha256sum gives for bytes.
std::string SystemDigest(const std::string& bytes) {
    // The bytes go through a unique temporary file because sha256sum prints the digest followed by
    // the file name; only the first 64 characters are kept.
    std::string name = (std::filesystem::temp_directory_path() / "kwerda-sha-XXXXXX").string();
    int fd = mkstemp(name.data());
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    std::string out;
    // If popen fails, out stays empty and substr gives "", so the comparison fails instead of
    // crashing.
    if (FILE* p = popen(("sha256sum '" + name + "'").c_str(), "r")) {
        char buf[128];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    unlink(name.c_str());
    return out.substr(0, 64);
}

} // namespace

TEST(Sha256, GivesTheStandardsDigests) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, AgreesWithSha256sumAroundBlockBoundariesWholeAndInPieces) {
    std::mt19937 random(13);
    // A 64-byte block holds at most 55 message bytes plus the 0x80 pad byte and the 8-byte length,
    // so 55/56 and 119/120 are where padding spills into another block.
    for (size_t len : {1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 4099, 70000}) {
        std::string bytes(len, '\0');
        // The fixed seed 13 gives the same bytes and piece sizes on every run.
        for (char& c : bytes) c = static_cast<char>(random());
        const std::string expected = SystemDigest(bytes);
        EXPECT_EQ(Sha256Hex(bytes), expected) << len;
        // With the processor's SHA instructions where it has them, and without.
        for (bool portable : {false, true}) {
            Sha256 pieces(portable);
            for (size_t at = 0; at < len;) {
                // Pieces of 0 to 199 bytes, zero-length updates included; min keeps the last piece
                // inside the string.
                size_t n = std::min<size_t>(random() % 200, len - at);
                pieces.update(std::string_view(bytes).substr(at, n));
                at += n;
            }
            EXPECT_EQ(Hex(pieces.finish()), expected) << len << (portable ? " portable" : "");
        }
    }
}
