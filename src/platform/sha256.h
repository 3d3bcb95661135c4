#pragma once
// SHA-256 (FIPS 180-4): the hash that tells whether a file is still the one a replacing
// run wrote.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kwerda {

class Sha256 {
public:
    // With portable set, the processor's SHA instructions are not used even where it has
    // them (the two give the same digests).
    explicit Sha256(bool portable = false);
    // Adds bytes to the message; may be called any number of times.
    void update(std::string_view bytes);
    // The digest of everything added. The object is spent afterwards.
    std::array<uint8_t, 32> finish();

private:
    uint32_t h_[8];
    void (*blocks_)(uint32_t* h, const uint8_t* p, size_t blocks);
    uint8_t buf_[64];
    size_t used_ = 0;
    uint64_t length_ = 0; // bytes added
};

// The digest of bytes as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

} // namespace kwerda
