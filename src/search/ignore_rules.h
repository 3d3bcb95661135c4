#pragma once
// gitignore patterns: reading them from an ignore file or the exclude field, and
// matching them against paths exactly as git does (`git ls-files --others
// --exclude-standard` is the reference the tests compare with). No Qt, no system calls
// beyond reading the files named.
//
// Kwerda matches these itself rather than through libgit2: libgit2 answers one path at a
// time and needs a repository, while the walk asks about every entry of every folder it
// lists, inside a repository or not; its own matcher takes the rules once per folder and
// answers from memory, which keeps a walk with ignore files as fast as ripgrep's.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

namespace kwerda {

// The outcome of matching a glob, as git's wildmatch tells it: besides a match and no
// match, two ways of giving up that let a caller's '*' stop trying further.
enum class GlobResult { Match, NoMatch, AbortAll, AbortToStarStar };

// Matches text against the glob pattern: '*' any run of bytes, '?' one byte, "[...]" a
// class ("!" or "^" negates; ranges, "\" escapes, "[:alpha:]" and the other POSIX names in
// ASCII), "\" makes the next byte literal. With pathName, '*', '?' and classes never match
// '/', and "**" between slashes (or at either end) matches any number of folders.
GlobResult Glob(std::string_view pattern, std::string_view text, bool pathName);

// One gitignore pattern.
struct IgnorePattern {
    std::string glob;          // without '!' and the trailing '/'
    bool negated = false;      // "!": re-includes what an earlier pattern excluded
    bool dirOnly = false;      // a trailing '/': folders only
    bool anyDepth = false;     // no '/' (but a trailing one): matches the name at any depth
    bool endsWith = false;     // "*literal": the name ends in the literal
    size_t literalPrefix = 0;  // the bytes before the first wildcard or escape
};

// Reads one line of an ignore file into out: a trailing CR is dropped, then trailing
// spaces unless escaped with "\". False for a line that holds no pattern (empty, or a
// comment beginning with "#"; "\#" and "\!" begin a pattern with those characters).
bool ReadIgnoreLine(std::string_view line, IgnorePattern& out);

// The patterns of an ignore file's bytes, in order (a UTF-8 byte order mark at the start
// is skipped, a NUL byte ends its line).
std::vector<IgnorePattern> ReadIgnoreFile(std::string_view bytes);

// Whether pattern matches path, a path relative to the folder of the pattern's file
// ("a/b/c", no leading or trailing '/'); isDir tells whether it names a folder.
bool IgnorePatternMatches(const IgnorePattern& pattern, std::string_view path, bool isDir);

// What a list of patterns says of a path: the last pattern that matches decides.
enum class IgnoreVerdict { None, Ignored, Included };
IgnoreVerdict MatchIgnoreList(const std::vector<IgnorePattern>& patterns, std::string_view path, bool isDir);

// The same verdict as MatchIgnoreList, sooner: the patterns are sorted once into names
// looked up whole, name endings looked up by their last byte, and the rest, and only
// patterns after the last one found so far are tried. Immutable once made, so threads
// may share it.
class IgnoreList {
public:
    IgnoreList() = default;
    explicit IgnoreList(std::vector<IgnorePattern> patterns);
    bool empty() const { return patterns_.empty(); }
    const std::vector<IgnorePattern>& patterns() const { return patterns_; }
    // path as for MatchIgnoreList.
    IgnoreVerdict match(std::string_view path, bool isDir) const;

private:
    std::vector<IgnorePattern> patterns_;
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::vector<uint32_t>, NameHash, std::equal_to<>> names_; // whole names
    std::array<std::vector<uint32_t>, 256> endings_;                // "*literal" by its last byte
    std::vector<uint32_t> rest_;
};

// The exclude field: patterns separated by ';', each with blanks around it dropped.
struct ExcludeFieldError {
    enum Kind { None, EmptyPattern, UnterminatedClass } kind = None;
    std::string pattern; // the pattern at fault (empty for EmptyPattern)
};
// Reads field into out. A field of blanks only holds no pattern. An empty pattern (two
// ';' in a row, or one at either end) or a pattern with a "[" that is never closed makes
// the whole field bad: the error names it and out is left empty.
ExcludeFieldError ReadExcludeField(std::string_view field, std::vector<IgnorePattern>& out);

// True when a "[" of glob opens a class that is never closed (git then matches nothing).
bool HasUnterminatedClass(std::string_view glob);

// The git work tree that holds folder (which ends in '/'): its top folder (ending in '/')
// and its git folder (where info/exclude lies), or empty strings when there is none.
struct GitWorkTree {
    std::string top;
    std::string gitDir;
};
GitWorkTree FindGitWorkTree(const std::string& folder);

// The user's global ignore file: core.excludesFile of git's system, global and
// repository configuration (the last one set wins; "~/" is the home folder), by default
// $XDG_CONFIG_HOME/git/ignore (~/.config/git/ignore). gitDir may be empty.
std::string GlobalExcludesFile(const std::string& gitDir);

} // namespace kwerda
