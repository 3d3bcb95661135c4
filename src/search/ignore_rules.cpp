/*
 * Reads gitignore-style patterns from ignore files and the exclude field, classifies each once,
 * and matches them against relative paths. ReadIgnoreFile splits bytes into lines for
 * ReadIgnoreLine, which trims each line and takes off '!' before Classify sets dirOnly, anyDepth,
 * literalPrefix and endsWith. IgnorePatternMatches uses those flags for shortcuts before falling
 * back to the recursive GlobAt matcher. IgnoreList buckets pattern indices by the same flags, so
 * match tries only patterns later than the best one found. FindGitWorkTree and GlobalExcludesFile
 * find the git folder and the global ignore file by climbing folders and reading git configuration
 * files.
 */
#include "search/ignore_rules.h"

#include "platform/file_io.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace kwerda {

namespace {

using uchar = unsigned char;

// The character classes git knows, in ASCII only (git's own tables ignore the locale).
bool InNamedClass(std::string_view name, uchar c, bool& known) {
    // known starts true and is cleared only when no name matches, so a caller can tell an unknown
    // class name from a byte that is simply not a member.
    known = true;
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
    // The four ASCII runs between letters and digits; together they are every graphic byte that is
    // not alnum.
    const bool punct = (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
    if (name == "alnum") return upper || lower || digit;
    if (name == "alpha") return upper || lower;
    if (name == "blank") return c == ' ' || c == '\t';
    if (name == "cntrl") return c < 32 || c == 127;
    if (name == "digit") return digit;
    if (name == "graph") return c >= 33 && c <= 126;
    if (name == "lower") return lower;
    if (name == "print") return c >= 32 && c <= 126;
    if (name == "punct") return punct;
    if (name == "space") return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (name == "upper") return upper;
    if (name == "xdigit") return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    known = false;
    return false;
}

// Classify and HasUnterminatedClass treat these bytes as the end of a pattern's literal part.
bool IsGlobSpecial(uchar c) { return c == '*' || c == '?' || c == '[' || c == '\\'; }

// Reads the class that begins after the "[" at p (the byte after it) against c.
// Returns the position of its closing "]", or nullptr when the class is never closed.
// matched tells whether c is in it; unknown, whether it names an unknown "[:class:]"
// (then nothing matches).
const uchar* ReadClass(const uchar* p, const uchar* pe, uchar c, bool& matched, bool& unknown) {
    matched = false;
    unknown = false;
    // Nothing after the "[" means the class can never close.
    if (p == pe) return nullptr;
    bool negated = false;
    // The negation byte is consumed before first is set, so in "[!]a]" the ']' is still a member.
    if (*p == '!' || *p == '^') {
        negated = true;
        ++p;
    }
    // prev is the last single member byte, or 0 when there is none, so a '-' at the start or right
    // after a range stays literal.
    uchar prev = 0;
    // Only the first member may be a literal ']': "[]a]" holds ']' and 'a'.
    for (bool first = true;; ++p, first = false) {
        if (p == pe) return nullptr;
        uchar pc = *p;
        if (!first && pc == ']') break;
        if (pc == '\\') {
            if (++p == pe) return nullptr;
            pc = *p;
            if (c == pc) matched = true;
        } else if (pc == '-' && prev && p + 1 < pe && p[1] != ']') {
            // pc becomes the range end; a '-' just before ']' never gets here and stays a literal
            // member.
            pc = *++p;
            if (pc == '\\') {
                if (++p == pe) return nullptr;
                pc = *p;
            }
            // Bounds are inclusive unsigned bytes: "[a-c]" against 'b' gives 'b' >= 'a' and 'b' <=
            // 'c'. A reversed range such as "[z-a]" holds nothing.
            if (c <= pc && c >= prev) matched = true;
            pc = 0; // a range is no start of another
        } else if (pc == '[' && p + 1 < pe && p[1] == ':') {
            const uchar* const nameStart = p + 2;
            const uchar* close = nameStart;
            while (close < pe && *close != ']') ++close;
            if (close == pe) return nullptr;
            // In "[[:x]" there is no ":]", so '[' is a member and the scan goes on at ':' as
            // ordinary members.
            if (close == nameStart || close[-1] != ':') {
                // No ":]": the "[" is an ordinary member.
                if (c == '[') matched = true;
            } else {
                bool known = false;
                const std::string_view name(reinterpret_cast<const char*>(nameStart),
                                            static_cast<size_t>(close - 1 - nameStart));
                if (InNamedClass(name, c, known)) matched = true;
                if (!known) unknown = true;
                // p jumps to the ']' of ":]" so the loop's ++p resumes after the named class; pc =
                // 0 keeps it from starting a range.
                p = close;
                pc = 0;
            }
        } else if (c == pc) {
            matched = true;
        }
        prev = pc;
    }
    // Negation applies to the whole class once it is read; unknown is not affected by it.
    if (negated) matched = !matched;
    return p;
}

// Walks pattern [p, pe) against text [t, te), recursing at each run of stars. The result tells an
// enclosing star whether a later start position could still help.
GlobResult GlobAt(const uchar* p, const uchar* const pe, const uchar* t, const uchar* const te, bool pathName) {
    // Lets a "**" at the very start of the pattern count as preceded by a '/'.
    const uchar* const patternStart = p;
    for (; p < pe; ++t, ++p) {
        uchar pc = *p;
        // Text ran out while pattern bytes other than '*' remain; an enclosing star advancing
        // would only shorten the text, so every caller gives up.
        if (t == te && pc != '*') return GlobResult::AbortAll;
        switch (pc) {
        case '\\':
            // A "\" at the very end escapes nothing and matches nothing.
            if (++p == pe) return GlobResult::NoMatch;
            // An escaped byte falls through to the literal comparison below.
            pc = *p;
            [[fallthrough]];
        default:
            if (*t != pc) return GlobResult::NoMatch;
            continue;
        case '?':
            // With pathName a '?' never stands for a '/'.
            if (pathName && *t == '/') return GlobResult::NoMatch;
            continue;
        case '[': {
            bool matched = false, unknown = false;
            const uchar* close = ReadClass(p + 1, pe, *t, matched, unknown);
            // An unclosed class or an unknown class name makes the whole pattern match nothing.
            if (!close || unknown) return GlobResult::AbortAll;
            // Even a negated class such as "[!a]" never matches '/' with pathName.
            if (!matched || (pathName && *t == '/')) return GlobResult::NoMatch;
            p = close;
            continue;
        }
        case '*':
            break;
        }
        // A run of stars. crossSlash: whether it may match across '/'.
        bool crossSlash;
        // After the loop p - stars is the number of stars: "a**b" gives 2.
        const uchar* const stars = p;
        while (p + 1 < pe && p[1] == '*') ++p;
        ++p; // now past the stars
        if (p - stars >= 2) {
            // Without pathName any run of stars crosses '/'.
            if (!pathName) {
                crossSlash = true;
            } else if ((stars == patternStart || stars[-1] == '/') &&
                       (p == pe || *p == '/' || (*p == '\\' && p + 1 < pe && p[1] == '/'))) {
                // "**/" may stand for no folder at all: "a/**/b" matches "a/b".
                if (p < pe && *p == '/' && GlobAt(p + 1, pe, t, te, pathName) == GlobResult::Match)
                    return GlobResult::Match;
                crossSlash = true;
            } else {
                // A "**" not bounded by slashes acts as one star: "a**b" cannot cross '/'.
                crossSlash = false;
            }
        } else {
            // A single star crosses '/' only when pathName is off.
            crossSlash = !pathName;
        }
        // Trailing stars take the rest of the text, unless they cannot cross a '/' that remains.
        if (p == pe) {
            if (!crossSlash && std::find(t, te, '/') != te) return GlobResult::NoMatch;
            return GlobResult::Match;
        }
        if (!crossSlash && *p == '/') {
            // One star before a '/' stands for the rest of one folder name.
            const uchar* slash = std::find(t, te, '/');
            if (slash == te) return GlobResult::NoMatch;
            t = slash;
            continue; // the loop steps over the '/' of both
        }
        // Tries every start position in the text for the rest of the pattern.
        for (;;) {
            if (t == te) break;
            // When the next pattern byte is literal, jumps to its next place; reaching a '/' the
            // star cannot cross ends with NoMatch.
            if (!IsGlobSpecial(*p)) {
                // The star must end where the next literal byte is found.
                const uchar want = *p;
                while (t < te && (crossSlash || *t != '/') && *t != want) ++t;
                if (t == te || *t != want) return GlobResult::NoMatch;
            }
            const GlobResult r = GlobAt(p, pe, t, te, pathName);
            if (r != GlobResult::NoMatch) {
                // A single star passes every result but NoMatch upward; a crossing "**" absorbs
                // AbortToStarStar and keeps advancing.
                if (!crossSlash || r != GlobResult::AbortToStarStar) return r;
            } else if (!crossSlash && *t == '/') {
                // A single star at a '/' can go no further, so it asks an enclosing "**" to try on
                // instead.
                return GlobResult::AbortToStarStar;
            }
            ++t;
        }
        // Every start position was tried without a match.
        return GlobResult::AbortAll;
    }
    // The pattern is used up; the text must be too.
    return t == te ? GlobResult::Match : GlobResult::NoMatch;
}

bool GlobMatches(std::string_view pattern, std::string_view text, bool pathName) {
    return Glob(pattern, text, pathName) == GlobResult::Match;
}

// Drops trailing spaces that no "\" escapes.
void TrimTrailingSpaces(std::string& s) {
    size_t keep = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ' ') continue;
        if (s[i] == '\\') {
            // A lone trailing "\" keeps the whole string.
            if (++i == s.size()) {
                keep = s.size();
                break;
            }
        }
        keep = i + 1;
    }
    s.resize(keep);
}

// Fills the parts of out that follow from its text (with '!' already taken off).
void Classify(std::string text, IgnorePattern& out) {
    // The trailing '/' is taken off before anyDepth is decided, so "build/" still matches at any
    // depth.
    if (!text.empty() && text.back() == '/') {
        text.pop_back();
        out.dirOnly = true;
    }
    // A leading '/' counts too, so "/a" is anchored to the file's folder.
    out.anyDepth = text.find('/') == std::string::npos;
    size_t literal = 0;
    while (literal < text.size() && !IsGlobSpecial(static_cast<uchar>(text[literal]))) ++literal;
    // "foo*.c" gives 3; a pattern with no special byte gives its full size, which callers read as
    // "compare whole".
    out.literalPrefix = literal;
    // "*.o" qualifies; a lone "*" does too, with an empty suffix, and IgnoreList keeps it out of
    // endings_ through its size check.
    out.endsWith = text.size() >= 1 && text[0] == '*' &&
                   std::none_of(text.begin() + 1, text.end(), [](char c) { return IsGlobSpecial(static_cast<uchar>(c)); });
    out.glob = std::move(text);
}

// Strips blanks and tabs at both ends, with no regard for escapes.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

} // namespace

// Unsigned bytes make class ranges compare bytes as 0 to 255.
GlobResult Glob(std::string_view pattern, std::string_view text, bool pathName) {
    const auto* p = reinterpret_cast<const uchar*>(pattern.data());
    const auto* t = reinterpret_cast<const uchar*>(text.data());
    return GlobAt(p, p + pattern.size(), t, t + text.size(), pathName);
}

bool ReadIgnoreLine(std::string_view line, IgnorePattern& out) {
    // A comment is recognised only by a '#' as the very first byte.
    if (line.empty() || line[0] == '#') return false;
    if (const size_t nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
    // The CR goes before trailing spaces are trimmed, so "a \r" ends as "a".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string text(line);
    TrimTrailingSpaces(text);
    // Resets every field, since ReadIgnoreFile reuses one pattern object across lines.
    out = IgnorePattern{};
    // "\!" does not negate: its first byte is '\', which stays in the glob and escapes the '!'.
    if (!text.empty() && text[0] == '!') {
        out.negated = true;
        text.erase(0, 1);
    }
    Classify(std::move(text), out);
    return true;
}

std::vector<IgnorePattern> ReadIgnoreFile(std::string_view bytes) {
    // The byte order mark is skipped only at the start of the bytes.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::vector<IgnorePattern> out;
    IgnorePattern p;
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        if (ReadIgnoreLine(bytes.substr(0, end), p)) out.push_back(std::move(p));
        // A last line with no '\n' is still read.
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
    return out;
}

bool IgnorePatternMatches(const IgnorePattern& pattern, std::string_view path, bool isDir) {
    // A folder-only pattern never matches a file.
    if (pattern.dirOnly && !isDir) return false;
    const std::string_view glob = pattern.glob;
    // Patterns without '/' see only the last path component.
    if (pattern.anyDepth) {
        const size_t slash = path.rfind('/');
        const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (pattern.literalPrefix == glob.size()) return name == glob;
        // "*.o" against "x.o": glob.size() - 1 is 2, and the name's last two bytes ".o" equal
        // glob.substr(1).
        if (pattern.endsWith)
            return name.size() >= glob.size() - 1 && name.substr(name.size() - (glob.size() - 1)) == glob.substr(1);
        return GlobMatches(glob, name, false);
    }
    // A pattern with a '/' matches the whole path; one leading '/' only anchors it.
    std::string_view rest = glob;
    size_t literal = pattern.literalPrefix;
    // The anchoring '/' was counted in literalPrefix, so the count drops with it: "/doc/x" gives
    // 6, then 5.
    if (!rest.empty() && rest[0] == '/') {
        rest.remove_prefix(1);
        if (literal) --literal;
    }
    // The literal start is compared first; what follows it is globbed on its own, as git
    // does (so that "a**/b" reads its "**" as the start of a glob).
    if (literal) {
        if (literal > path.size() || path.substr(0, literal) != rest.substr(0, literal)) return false;
        rest.remove_prefix(literal);
        path.remove_prefix(literal);
        // A wholly literal pattern equal to the path; otherwise the glob of what is left decides.
        if (rest.empty() && path.empty()) return true;
    }
    return GlobMatches(rest, path, true);
}

IgnoreVerdict MatchIgnoreList(const std::vector<IgnorePattern>& patterns, std::string_view path, bool isDir) {
    // Scanning from the end, the first match found is the last one listed, which decides.
    for (auto it = patterns.rbegin(); it != patterns.rend(); ++it) {
        if (IgnorePatternMatches(*it, path, isDir))
            return it->negated ? IgnoreVerdict::Included : IgnoreVerdict::Ignored;
    }
    return IgnoreVerdict::None;
}

IgnoreList::IgnoreList(std::vector<IgnorePattern> patterns) : patterns_(std::move(patterns)) {
    // Indices go into the buckets in rising order, which match relies on when it scans each bucket
    // from its end.
    for (uint32_t i = 0; i < patterns_.size(); ++i) {
        const IgnorePattern& p = patterns_[i];
        // Fully literal name patterns are keyed by their whole glob.
        if (p.anyDepth && p.literalPrefix == p.glob.size())
            names_[p.glob].push_back(i);
        else if (p.anyDepth && p.endsWith && p.glob.size() > 1)
            endings_[static_cast<uchar>(p.glob.back())].push_back(i);
        else
            rest_.push_back(i);
    }
}

IgnoreVerdict IgnoreList::match(std::string_view path, bool isDir) const {
    if (patterns_.empty()) return IgnoreVerdict::None;
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // best holds a pattern index, or -1 while nothing has matched.
    long best = -1; // the last pattern found to match so far
    if (!names_.empty()) {
        // The transparent hash looks up the string_view without building a string.
        if (const auto it = names_.find(name); it != names_.end()) {
            for (auto i = it->second.rbegin(); i != it->second.rend(); ++i) {
                // The key already equals the name, so only the folder-only rule is left to check;
                // the newest pattern that passes wins.
                if (!patterns_[*i].dirOnly || isDir) {
                    best = *i;
                    break;
                }
            }
        }
    }
    auto tryFromTheEnd = [&](const std::vector<uint32_t>& candidates) {
        // Stops at indices not above best: an earlier pattern can never override a later match.
        for (auto i = candidates.rbegin(); i != candidates.rend() && static_cast<long>(*i) > best; ++i) {
            if (IgnorePatternMatches(patterns_[*i], path, isDir)) {
                best = *i;
                return;
            }
        }
    };
    // Only "*literal" patterns whose last byte is the name's last byte can match; an empty name
    // skips them.
    if (!name.empty()) tryFromTheEnd(endings_[static_cast<uchar>(name.back())]);
    tryFromTheEnd(rest_);
    if (best < 0) return IgnoreVerdict::None;
    return patterns_[static_cast<size_t>(best)].negated ? IgnoreVerdict::Included : IgnoreVerdict::Ignored;
}

bool HasUnterminatedClass(std::string_view glob) {
    const auto* p = reinterpret_cast<const uchar*>(glob.data());
    const uchar* const pe = p + glob.size();
    for (; p < pe; ++p) {
        if (*p == '\\') {
            if (++p == pe) break;
            continue;
        }
        if (*p != '[') continue;
        // Whatever byte is tried, a class closes at the same place.
        bool matched = false, unknown = false;
        const uchar* close = ReadClass(p + 1, pe, 'a', matched, unknown);
        // Only an unclosed class counts here; unknown class names are not reported.
        if (!close) return true;
        p = close;
    }
    return false;
}

ExcludeFieldError ReadExcludeField(std::string_view field, std::vector<IgnorePattern>& out) {
    // Cleared first, so every error return leaves out empty.
    out.clear();
    if (Trim(field).empty()) return {};
    std::vector<IgnorePattern> patterns;
    for (;;) {
        // ';' always separates; there is no escape for it.
        const size_t sep = field.find(';');
        std::string_view item = field.substr(0, sep);
        // Blanks around a pattern separate it from the ';' only; "\ " keeps a blank.
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
        std::string text(item);
        // Trailing spaces go unless escaped, then trailing tabs.
        TrimTrailingSpaces(text);
        while (!text.empty() && text.back() == '\t') text.pop_back();
        IgnorePattern p;
        if (!text.empty() && text[0] == '!') {
            p.negated = true;
            text.erase(0, 1);
        }
        // A lone "/" would be empty once Classify takes off its trailing slash, and a lone "!" is
        // empty as well.
        if (text.empty() || text == "/") return {ExcludeFieldError::EmptyPattern, {}};
        // The error names the item trimmed of blanks, its '!' kept.
        if (HasUnterminatedClass(text)) return {ExcludeFieldError::UnterminatedClass, std::string(Trim(item))};
        Classify(std::move(text), p);
        patterns.push_back(std::move(p));
        if (sep == std::string_view::npos) break;
        field.remove_prefix(sep + 1);
    }
    // out is set only after every item passed.
    out = std::move(patterns);
    return {};
}

GitWorkTree FindGitWorkTree(const std::string& folder) {
    // realpath resolves relative parts and symbolic links; an empty folder means the current one.
    char* real = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (!real) return {};
    std::string dir = real;
    free(real);
    // dir ends in '/' so that dir + ".git" and the upward step both work.
    if (dir.back() != '/') dir += '/';
    for (;;) {
        const std::string dotGit = dir + ".git";
        struct stat st{};
        // With lstat, a symbolic link named ".git" is neither folder nor file, and the climb goes
        // on.
        if (lstat(dotGit.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) return {dir, dotGit + '/'};
            if (S_ISREG(st.st_mode)) {
                // A linked work tree or a submodule: ".git" names the git folder.
                std::string text;
                if (ReadWholeFile(dotGit, text) == 0 && text.rfind("gitdir:", 0) == 0) {
                    std::string gitDir(Trim(std::string_view(text).substr(7)));
                    while (!gitDir.empty() && (gitDir.back() == '\n' || gitDir.back() == '\r')) gitDir.pop_back();
                    // A relative gitdir is resolved against the folder holding ".git".
                    if (!gitDir.empty() && gitDir[0] != '/') gitDir = dir + gitDir;
                    if (!gitDir.empty() && gitDir.back() != '/') gitDir += '/';
                    // info/exclude lies in the common git folder of linked work trees.
                    std::string common;
                    // A readable commondir, relative to gitDir unless absolute, replaces gitDir.
                    if (ReadWholeFile(gitDir + "commondir", common) == 0) {
                        while (!common.empty() && (common.back() == '\n' || common.back() == '\r')) common.pop_back();
                        if (!common.empty() && common[0] != '/') common = gitDir + common;
                        if (!common.empty() && common.back() != '/') common += '/';
                        if (!common.empty()) gitDir = common;
                    }
                    return {dir, gitDir};
                }
            }
        }
        if (dir == "/") return {};
        // "/a/b/" becomes "/a/b" and then "/a/".
        dir.pop_back();
        dir.erase(dir.rfind('/') + 1);
    }
}

namespace {

// The value of core.excludesFile in one git configuration file, if it sets it.
bool ExcludesFileIn(const std::string& path, std::string& value) {
    std::string text;
    if (path.empty() || ReadWholeFile(path, text) != 0) return false;
    // found stays true once any assignment is seen; later ones overwrite value, so the last in the
    // file wins.
    bool inCore = false, found = false;
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = Trim(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // Section names are compared lowercased; a subsection such as [core "x"] gives a
            // different name.
            std::string name(Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1)));
            std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<uchar>(c))); });
            inCore = name == "core";
            // Text after ']' on the same line is read as a key.
            line = close == std::string_view::npos ? std::string_view{} : Trim(line.substr(close + 1));
            if (line.empty()) continue;
        }
        if (!inCore) continue;
        const size_t eq = line.find('=');
        std::string key(Trim(line.substr(0, eq)));
        std::transform(key.begin(), key.end(), key.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<uchar>(c))); });
        // Keys compare case-insensitively; a key with no '=' is skipped.
        if (key != "excludesfile" || eq == std::string_view::npos) continue;
        std::string v;
        bool quoted = false;
        // Quotes toggle, "\t" and "\n" decode and other escapes keep their byte, and an unquoted
        // '#' or ';' starts a comment: "a b" # c yields a b.
        for (size_t i = eq + 1; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '"') {
                quoted = !quoted;
            } else if (c == '\\' && i + 1 < line.size()) {
                const char n = line[++i];
                v += n == 't' ? '\t' : n == 'n' ? '\n' : n;
            } else if (!quoted && (c == '#' || c == ';')) {
                break;
            } else {
                v += c;
            }
        }
        value = std::string(Trim(v));
        found = true;
    }
    return found;
}

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    // An empty variable counts as unset.
    return v && *v ? std::string(v) : fallback;
}

} // namespace

std::string GlobalExcludesFile(const std::string& gitDir) {
    const std::string home = EnvOr("HOME", {});
    // The default is $HOME/.config; with no HOME both stay empty.
    const std::string xdg = EnvOr("XDG_CONFIG_HOME", home.empty() ? std::string() : home + "/.config");
    std::vector<std::string> configs;
    // Setting GIT_CONFIG_NOSYSTEM at all, even to empty, skips the system file.
    if (!std::getenv("GIT_CONFIG_NOSYSTEM")) configs.push_back(EnvOr("GIT_CONFIG_SYSTEM", "/etc/gitconfig"));
    // GIT_CONFIG_GLOBAL stands in for both per-user files.
    if (const char* global = std::getenv("GIT_CONFIG_GLOBAL")) {
        configs.emplace_back(global);
    } else {
        if (!xdg.empty()) configs.push_back(xdg + "/git/config");
        if (!home.empty()) configs.push_back(home + "/.gitconfig");
    }
    // The repository's config is read last, so its setting wins.
    if (!gitDir.empty()) configs.push_back(gitDir + "config");
    std::string value;
    bool set = false;
    // ExcludesFileIn runs first in the expression, so every file is read even after one has set
    // the value.
    for (const std::string& c : configs) set = ExcludesFileIn(c, value) || set;
    if (!set) return xdg.empty() ? std::string() : xdg + "/git/ignore";
    // "~/x" becomes HOME + "/x".
    if (value.rfind("~/", 0) == 0 && !home.empty()) value = home + value.substr(1);
    return value;
}

} // namespace kwerda
