/*
 * Finds where matches of one expression end in a buffer, using Hyperscan's block mode when the
 * build and the processor have it, and otherwise finding nothing. The constructor compiles the
 * pattern (multiline, optionally caseless) and allocates one scratch. If any step fails,
 * available() is false and callers must search another way. Find without a Scratch uses the
 * object's own scratch, so it is non-const. Find with a Scratch uses a clone, so concurrent
 * callers each need their own. Both go through Scan, which returns ends sorted and without
 * duplicates, or returns false with ends empty on any failure.
 */
#include "search/match_ends.h"

#include <algorithm>
#include <climits>
#include <string>

#ifdef KWERDA_HYPERSCAN
#include <hs.h>
#endif

namespace kwerda {

#ifdef KWERDA_HYPERSCAN

// Owns the compiled database and the object's own scratch; the destructor frees whichever was
// made, scratch before database.
struct MatchEnds::Impl {
    hs_database_t* db = nullptr;
    hs_scratch_t* scratch = nullptr;
    ~Impl() {
        if (scratch) hs_free_scratch(scratch);
        if (db) hs_free_database(db);
    }
};

namespace {

// Context handed to OnEnd: where ends are appended, and whether an append threw.
struct Collect {
    std::vector<size_t>* ends;
    bool failed = false;
};

// Hyperscan calls this for each match with its end offset `to`; a nonzero return stops the scan,
// and Scan then treats the whole scan as failed.
int OnEnd(unsigned int, unsigned long long, unsigned long long to, unsigned int, void* context) {
    auto* c = static_cast<Collect*>(context);
    // An end where the last one was adds nothing (several starts may end there).
    if (!c->ends->empty() && c->ends->back() == to) return 0;
    try {
        c->ends->push_back(static_cast<size_t>(to));
    } catch (...) {
        c->failed = true;
        return 1; // no room: stop, and tell nothing
    }
    return 0;
}

} // namespace

// On unsupported platforms, compile failure or scratch failure, db and scratch are left null, so
// available() stays false.
MatchEnds::MatchEnds(std::string_view pattern, bool caseless) : d(std::make_unique<Impl>()) {
    if (!Supported()) return;
    const std::string text(pattern);
    hs_compile_error_t* error = nullptr;
    const unsigned flags = HS_FLAG_MULTILINE | (caseless ? HS_FLAG_CASELESS : 0u);
    if (hs_compile(text.c_str(), flags, HS_MODE_BLOCK, nullptr, &d->db, &error) != HS_SUCCESS) {
        // Not taken (an expression that may match an empty text, or too large): the
        // expression object searches alone.
        hs_free_compile_error(error);
        d->db = nullptr;
        return;
    }
    if (hs_alloc_scratch(d->db, &d->scratch) != HS_SUCCESS) {
        hs_free_database(d->db);
        d->db = nullptr;
        d->scratch = nullptr;
    }
}

MatchEnds::~MatchEnds() = default;

bool MatchEnds::available() const { return d->db && d->scratch; }

// s_ is set only when cloning succeeds; a Scratch without one makes Find return false.
MatchEnds::Scratch::Scratch(const MatchEnds& ends) {
    if (!ends.available()) return;
    hs_scratch_t* s = nullptr;
    if (hs_clone_scratch(ends.d->scratch, &s) == HS_SUCCESS) s_ = s;
}

MatchEnds::Scratch::~Scratch() {
    if (s_) hs_free_scratch(static_cast<hs_scratch_t*>(s_));
}

// Reports 0 when there is no scratch or its size cannot be read.
size_t MatchEnds::Scratch::size() const {
    size_t size = 0;
    if (s_ && hs_scratch_size(static_cast<hs_scratch_t*>(s_), &size) != HS_SUCCESS) size = 0;
    return size;
}

bool MatchEnds::Find(std::string_view bytes, std::vector<size_t>& ends) {
    return Scan(d->db, d->scratch, bytes, ends);
}

bool MatchEnds::Find(std::string_view bytes, std::vector<size_t>& ends, Scratch& scratch) const {
    if (!scratch.s_) {
        ends.clear();
        return false;
    }
    return Scan(d->db, static_cast<hs_scratch_t*>(scratch.s_), bytes, ends);
}

bool MatchEnds::Scan(const void* db, void* scratch, std::string_view bytes, std::vector<size_t>& ends) {
    ends.clear();
    // hs_scan takes an unsigned int length, so longer buffers are refused rather than cut short.
    if (!db || !scratch || bytes.size() > UINT_MAX) return false;
    Collect c{&ends};
    const hs_error_t rc = hs_scan(static_cast<const hs_database_t*>(db), bytes.data(),
                                  static_cast<unsigned int>(bytes.size()), 0, static_cast<hs_scratch_t*>(scratch),
                                  OnEnd, &c);
    if (rc != HS_SUCCESS || c.failed) {
        ends.clear();
        return false;
    }
    // Ends come mostly in order, but that is not promised.
    if (!std::is_sorted(ends.begin(), ends.end())) {
        std::sort(ends.begin(), ends.end());
        // OnEnd drops only an end equal to the previous one, so out-of-order ends can repeat: for
        // example, 5, 9, 5 sorts to 5, 5, 9 and becomes 5, 9.
        ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    }
    return true;
}

bool MatchEnds::Supported() {
    // Checked once; the static's initialization is thread-safe.
    static const bool supported = hs_valid_platform() == HS_SUCCESS;
    return supported;
}

#else

// Without Hyperscan, every Find clears ends and returns false, so callers always search by other
// means.
struct MatchEnds::Impl {};

MatchEnds::MatchEnds(std::string_view, bool) {}
MatchEnds::~MatchEnds() = default;
bool MatchEnds::available() const { return false; }
bool MatchEnds::Find(std::string_view, std::vector<size_t>& ends) {
    ends.clear();
    return false;
}
MatchEnds::Scratch::Scratch(const MatchEnds&) {}
MatchEnds::Scratch::~Scratch() = default;
size_t MatchEnds::Scratch::size() const { return 0; }
bool MatchEnds::Find(std::string_view, std::vector<size_t>& ends, Scratch&) const {
    ends.clear();
    return false;
}
bool MatchEnds::Supported() { return false; }

#endif

} // namespace kwerda
