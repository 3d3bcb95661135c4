#pragma once
// A run's expression, read once.
#include "search/literal_scan.h"
#include "search/match_ends.h"
#include "search/pattern.h"
#include "search/perl_regex.h"
#include "search/search_run.h"

#include <memory>
#include <string>

namespace kwerda {

// What a run's expression allows, worked out once from one reading of it and shared,
// read only, by every searching thread: the compiled (and JIT-compiled) pattern, the
// texts every match holds and their scanner, the automata that tell where matches end.
class CompiledExpression {
public:
    explicit CompiledExpression(const RunOptions& o)
        : pattern_(PatternFromOptions(o.expression, o.expr)), regex_(o.codePage) {
        regex_.setOptions(RegexOptionsFor(o.expr));
        regex_.setRegEx(pattern_);
        if (o.replace) regex_.setReplacement(o.replacement);
    }
    // Compiles the pattern: throws RegexError for a bad expression. Study then
    // JIT-compiles it, and works out the rest.
    void Compile() { regex_.Compile(); }
    void Study(const RunOptions& o) {
        regex_.Study();
        lineBreakBlind_ = o.expr.regular ? LineBreakFree(pattern_) : pattern_.find_first_of("\r\n") == std::string::npos;
        // Texts one of which every match holds; none of them holds a line break, so a file
        // whose bytes hold none of them has no match. Where letter case does not count they
        // are compared as the expression object compares them.
        required_ = LiteralScan(RequiredScanTexts(pattern_, o.codePage, !o.expr.caseSensitive));
        // For an expression blind to line breaks, of plain syntax and without required
        // texts: where its matches end, told by an automaton.
        if (MatchEnds::Supported() && (required_.empty() || required_.holdsEmpty()) && lineBreakBlind_ &&
            PlainByteSyntax(pattern_, o.codePage, !o.expr.caseSensitive)) {
            matchEnds_ = std::make_unique<MatchEnds>(pattern_, !o.expr.caseSensitive);
            if (!matchEnds_->available()) matchEnds_.reset();
        }
    }

    const PerlRegEx& regex() const { return regex_; }
    // Plain text without line breaks, and an expression that cannot see line breaks,
    // match in the raw bytes exactly when they match in the search text (which differs
    // only in its line breaks, and CR and LF are alike to a word boundary), so a file
    // without a match there is passed over without building its search text: most
    // files of a big tree.
    bool lineBreakBlind() const { return lineBreakBlind_; }
    const LiteralScan& required() const { return required_; }
    const MatchEnds* matchEnds() const { return matchEnds_.get(); }

private:
    const std::string pattern_;
    PerlRegEx regex_;
    bool lineBreakBlind_ = false;
    LiteralScan required_;
    std::unique_ptr<MatchEnds> matchEnds_;
};

} // namespace kwerda
