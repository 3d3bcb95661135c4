#pragma once
// Where the matches of an expression of plain syntax (PlainByteSyntax) end in a file's
// bytes, found in one pass by Hyperscan's automata: the lines that hold those ends are
// the only ones the expression object need search. Not available where this build or
// this processor has no Hyperscan, or where Hyperscan does not take the expression.
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace kwerda {

class MatchEnds {
public:
    // Compiles the pattern for bytes, "^" and "$" at line starts and ends (LF).
    MatchEnds(std::string_view pattern, bool caseless);
    ~MatchEnds();
    MatchEnds(const MatchEnds&) = delete;
    MatchEnds& operator=(const MatchEnds&) = delete;

    bool available() const;
    // Into ends, in increasing order: offsets just past the ends of matches in bytes,
    // every match ending at one of them (matches that overlap or nest are all told).
    // False when the scan failed: then nothing is known.
    bool Find(std::string_view bytes, std::vector<size_t>& ends);

    // The room one thread scans in: the compiled automata are shared by every thread of
    // a run, each scanning with a scratch of its own.
    class Scratch {
    public:
        explicit Scratch(const MatchEnds& ends);
        ~Scratch();
        Scratch(const Scratch&) = delete;
        Scratch& operator=(const Scratch&) = delete;
        // Bytes it holds.
        size_t size() const;

    private:
        friend class MatchEnds;
        void* s_ = nullptr;
    };
    // As Find, scanning in scratch (made for this object).
    bool Find(std::string_view bytes, std::vector<size_t>& ends, Scratch& scratch) const;

    // True when this build has Hyperscan and this processor can run it.
    static bool Supported();

private:
    static bool Scan(const void* db, void* scratch, std::string_view bytes, std::vector<size_t>& ends);
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kwerda
