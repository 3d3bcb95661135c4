#include "search/perl_regex.h"

#include "search/pattern_syntax.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <optional>
#include <utility>
#include <vector>

namespace kwerda {

namespace {

std::string pcreMessage(int code)
{
    PCRE2_UCHAR buf[256];
    const int n = pcre2_get_error_message(code, buf, sizeof buf);
    if (n < 0) return "PCRE2 error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buf), size_t(n));
}

bool jitSupported()
{
    static const bool supported = [] {
        uint32_t jit = 0;
        return pcre2_config(PCRE2_CONFIG_JIT, &jit) >= 0 && jit != 0;
    }();
    return supported;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// What rewritePattern changes in a pattern before it is compiled.
struct Rewrite {
    // Bytes above ASCII that PCRE2's extended syntax would drop but that are
    // characters of the code page, each written as "\xHH" so that it matches itself;
    // nullptr for none.
    const std::array<bool, 256>* keep = nullptr;
    // Each "^" and "$" gets the condition that it does not stand between a CR and an LF.
    bool guardAnchors = false;
};

// PCRE2 takes the position between the CR and the LF of a pair for a line start
// (after the CR) and a line end (before the LF), whatever the newline convention:
// "\s+$" would find the CR of every line, "^\n" the LF. Lines end at CR LF, lone CR
// or lone LF here, so with guardAnchors each "^" and "$" of the pattern gets the
// condition that it does not stand between a CR and an LF.
//
// In a single-byte code page, byte 0x85 (NEL) is a character of the code page (the
// ellipsis in windows-1250), but PCRE2's extended syntax drops it from a pattern as
// white space; keep writes such bytes as escapes where they would be read as pattern
// text (outside quotations, classes and comments, not after a backslash).
//
// *escapedAt, when given, receives the offset in p of every byte written as an escape.
std::string rewritePattern(std::string_view p, bool extended, const Rewrite& r,
                           std::vector<size_t>* escapedAt = nullptr)
{
    const bool anchors = r.guardAnchors && p.find_first_of("^$") != std::string_view::npos;
    bool high = false;
    if (r.keep)
        for (char c : p)
            if ((*r.keep)[static_cast<unsigned char>(c)]) high = true;
    if (!anchors && !high) return std::string(p);
    static constexpr std::string_view kCircumflex = "(?:^(?!(?<=\\r)\\n))";
    static constexpr std::string_view kDollar = "(?:$(?!(?<=\\r)\\n))";

    std::string out;
    out.reserve(p.size() + 64);
    std::vector<bool> scopes; // the extended flag outside each open group
    bool x = extended;
    const size_t n = p.size();
    size_t i = 0;
    auto copyTo = [&](size_t j) {
        j = std::min(j, n);
        out.append(p, i, j - i);
        i = j;
    };
    auto find = [&](std::string_view what, size_t from) {
        const size_t at = p.find(what, from);
        return at == std::string_view::npos ? n : at;
    };

    while (i < n) {
        const char c = p[i];
        if (c == '\\') {
            const char d = i + 1 < n ? p[i + 1] : '\0';
            if (d == 'Q')
                copyTo(find("\\E", i + 2) + 2); // quoted up to \E or the end
            else if (d == 'c')
                copyTo(i + 3); // \c takes any character
            else if (i + 2 < n && p[i + 2] == '{' && std::string_view("pPxoNgk").find(d) != std::string_view::npos)
                copyTo(find("}", i + 3) + 1); // \p{^Lu} and the like
            else
                copyTo(i + 2);
            continue;
        }
        if (c == '[') {
            size_t j = i + 1;
            if (j < n && p[j] == '^') ++j;
            if (j < n && p[j] == ']') ++j; // a leading ] is a member
            while (j < n && p[j] != ']') {
                if (p[j] == '\\' && j + 1 < n && p[j + 1] == 'Q')
                    j = find("\\E", j + 2) + 2;
                else if (p[j] == '\\')
                    j += 2;
                else if (p[j] == '[' && j + 1 < n && (p[j + 1] == ':' || p[j + 1] == '.' || p[j + 1] == '=')) {
                    const size_t close = PosixClassEnd(p, j);
                    j = close ? close : j + 1;
                } else
                    ++j;
            }
            copyTo(j + 1);
            continue;
        }
        if (c == '#' && x) {
            size_t j = i;
            while (j < n && p[j] != '\r' && p[j] != '\n') ++j;
            copyTo(j);
            continue;
        }
        if (c == '(' && i + 1 < n && p[i + 1] == '*') {
            size_t j = i + 2;
            while (j < n && ((p[j] >= 'a' && p[j] <= 'z') || p[j] == '_')) ++j;
            if (j > i + 2 && j < n && p[j] == ':') { // (*atomic: and the other assertions by name
                scopes.push_back(x);
                copyTo(j + 1);
            } else {
                copyTo(find(")", i + 2) + 1); // a verb: (*MARK:name), (*UTF), ...
            }
            continue;
        }
        if (c == '(' && i + 2 < n && p[i + 1] == '?') {
            const char d = p[i + 2];
            if (d == '#') {
                copyTo(find(")", i + 3) + 1);
                continue;
            }
            if (d == 'C') {
                size_t j = i + 3;
                const char delim = j < n ? p[j] : '\0';
                const char close = delim == '{' ? '}' : delim;
                if (delim && std::string_view("`'\"^%#${").find(delim) != std::string_view::npos) {
                    for (++j; j < n; ++j) {
                        if (p[j] != close) continue;
                        if (j + 1 < n && p[j + 1] == close)
                            ++j; // a doubled delimiter stands for itself
                        else
                            break;
                    }
                }
                copyTo(find(")", j) + 1);
                continue;
            }
            // Option settings: (?x) (?-x) (?^) (?x-i: ...
            size_t j = i + 2;
            bool on = true, newX = x;
            while (j < n && (isAsciiLetter(p[j]) || p[j] == '-' || p[j] == '^')) {
                if (p[j] == '^') {
                    newX = false;
                    on = true;
                } else if (p[j] == '-') {
                    on = false;
                } else if (p[j] == 'x') {
                    newX = on;
                }
                ++j;
            }
            if (j < n && p[j] == ')') {
                x = newX;
                copyTo(j + 1);
                continue;
            }
            if (j < n && p[j] == ':') {
                scopes.push_back(x);
                x = newX;
                copyTo(j + 1);
                continue;
            }
        }
        if (c == '(') {
            scopes.push_back(x);
            copyTo(i + 1);
            continue;
        }
        if (c == ')') {
            if (!scopes.empty()) {
                x = scopes.back();
                scopes.pop_back();
            }
            copyTo(i + 1);
            continue;
        }
        if (anchors && (c == '^' || c == '$')) {
            out += c == '^' ? kCircumflex : kDollar;
            ++i;
            continue;
        }
        if (r.keep && (*r.keep)[static_cast<unsigned char>(c)]) {
            static const char digits[] = "0123456789ABCDEF";
            const unsigned char u = static_cast<unsigned char>(c);
            out += "\\x";
            out += digits[u >> 4];
            out += digits[u & 15];
            if (escapedAt) escapedAt->push_back(i);
            ++i;
            continue;
        }
        copyTo(i + 1);
    }
    return out;
}

// The offset in the original pattern of an offset in its rewritten form, where each
// byte at the offsets escapedAt became a four-byte escape.
size_t originalOffset(size_t offset, const std::vector<size_t>& escapedAt)
{
    size_t added = 0;
    for (size_t at : escapedAt) {
        const size_t rewritten = at + added;
        if (offset <= rewritten) break;
        if (offset < rewritten + 4) return at;
        added += 3;
    }
    return offset - added;
}

// The bytes above ASCII that PCRE2's extended syntax drops from a pattern in this
// single-byte code page: NEL (0x85) always, and any byte its character tables call
// white space. Every byte is a character of the code page, so they must stay.
std::array<bool, 256> KeptHighBytes(const CodePage& codePage)
{
    constexpr size_t kCtypesOffset = 832; // PCRE2's table layout: lcc, fcc, cbits, ctypes
    constexpr unsigned char kCtypeSpace = 0x01;
    std::array<bool, 256> keep{};
    keep[0x85] = true;
    if (const unsigned char* tables = codePage.pcreTables())
        for (size_t b = 0x80; b < 256; ++b)
            if (tables[kCtypesOffset + b] & kCtypeSpace) keep[b] = true;
    return keep;
}

} // namespace

struct PerlRegEx::Impl {
    explicit Impl(CodePage cp) : codePage(std::move(cp)) {}

    CodePage codePage;
    std::string pattern;
    unsigned options = DefaultOptions;

    pcre2_code* code = nullptr;
    // Owns code; objects made with ShareCompiled hold the same compiled pattern.
    std::shared_ptr<pcre2_code> sharedCode;
    pcre2_match_data* matchData = nullptr; // made once per compiled pattern
    bool jit = false;
    pcre2_match_context* matchContext = nullptr; // made with the JIT stack
    pcre2_jit_stack* jitStack = nullptr;

    std::string subject;
    std::string replacement;

    // Where MatchAgain searches from.
    size_t next = 0;
    bool matched = false;
    size_t start = 0;
    size_t end = 0;
    // The return of the last successful match: one more than the highest group that
    // took part. After Replace only the inserted text (group 0) is left.
    int groupTop = 0;

    ~Impl()
    {
        discard();
        if (matchContext) pcre2_match_context_free(matchContext);
        if (jitStack) pcre2_jit_stack_free(jitStack);
    }

    void discard()
    {
        if (matchData) pcre2_match_data_free(matchData);
        matchData = nullptr;
        sharedCode.reset();
        code = nullptr;
        jit = false;
        matched = false;
        groupTop = 0;
    }

    void forgetMatch()
    {
        matched = false;
        groupTop = 0;
    }

    void compile();
    // The match context with this object's own JIT stack; false when there is none.
    bool makeJitStack();
    // One match attempt on text from byte from: pcre2_match's return. A JIT match that
    // runs out of its stack is tried again by the interpreter.
    int run(std::string_view text, size_t from);
    // The heap the interpreter may take for one match attempt when the JIT gave up.
    static constexpr uint32_t kInterpreterHeapKiB = 128 * 1024;
    bool search(size_t from);

    long groupCount() const { return matched && groupTop > 0 ? groupTop - 1 : 0; }
    std::string_view group(long n) const;
    // The named group's text; nothing when the pattern defines no such name.
    std::optional<std::string_view> namedGroup(std::string_view name) const;
    void appendReplacement(std::string& out) const;
    void appendCased(std::string& out, char how, std::string_view text) const;
};

void PerlRegEx::Impl::compile()
{
    discard();
    if (pattern.empty()) throw RegexError(RegexError::Empty, "the pattern is empty");

    uint32_t opts = 0;
    if (options & preCaseLess) opts |= PCRE2_CASELESS;
    if (options & preMultiLine) opts |= PCRE2_MULTILINE;
    if (options & preSingleLine) opts |= PCRE2_DOTALL;
    if (options & preExtended) opts |= PCRE2_EXTENDED;
    if (options & preAnchored) opts |= PCRE2_ANCHORED;
    if (options & preDollarEndOnly) opts |= PCRE2_DOLLAR_ENDONLY;
    if (options & preUnGreedy) opts |= PCRE2_UNGREEDY;
    // preExtra asked the old library to refuse unknown escapes such as "\q"; PCRE2
    // always refuses them, so it needs no option of its own.
    if (codePage.isUtf8()) opts |= PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;

    pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
    if (!cc) throw std::bad_alloc();
    pcre2_set_newline(cc, PCRE2_NEWLINE_ANYCRLF);
    if (const unsigned char* tables = codePage.pcreTables()) pcre2_set_character_tables(cc, tables);

    const bool extended = (options & preExtended) != 0;
    Rewrite rewrite;
    std::array<bool, 256> keep{};
    if (!codePage.isUtf8()) {
        keep = KeptHighBytes(codePage);
        rewrite.keep = &keep;
    }
    std::vector<size_t> escapedAt;
    const std::string base = rewritePattern(pattern, extended, rewrite, &escapedAt);

    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(base.data()), base.size(), opts, &error,
                         &errorOffset, cc);
    if (!code) {
        pcre2_compile_context_free(cc);
        throw RegexError(RegexError::Syntax, pcreMessage(error), long(originalOffset(errorOffset, escapedAt)));
    }
    rewrite.guardAnchors = true;
    const std::string guarded = rewritePattern(pattern, extended, rewrite);
    if (guarded != base) {
        // Should the guarded form ever fail where the original compiled, the original
        // serves: only the CR LF rule of its anchors is lost.
        if (pcre2_code* g = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(guarded.data()), guarded.size(), opts,
                                          &error, &errorOffset, cc)) {
            pcre2_code_free(code);
            code = g;
        }
    }
    pcre2_compile_context_free(cc);
    sharedCode.reset(code, pcre2_code_free);

    matchData = pcre2_match_data_create_from_pattern(code, nullptr);
    if (!matchData) {
        discard();
        throw std::bad_alloc();
    }
}

bool PerlRegEx::Impl::search(size_t from)
{
    if (!code) compile();
    forgetMatch();
    if (from >= subject.size()) {
        next = subject.size();
        return false; // nothing left: an empty string is never a match
    }
    const int rc = run(subject, from);
    if (rc == PCRE2_ERROR_NOMATCH) {
        next = subject.size();
        return false;
    }
    if (rc < 0) {
        next = subject.size();
        throw RegexError(RegexError::Limit, pcreMessage(rc));
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(matchData);
    start = ov[0];
    end = ov[1];
    // The ovector is sized for every group of the pattern, so rc is never 0.
    groupTop = rc;
    matched = true;
    next = end;
    return true;
}

std::string_view PerlRegEx::Impl::group(long n) const
{
    if (!matched || n < 0 || n >= groupTop) return {};
    if (n == 0) return std::string_view(subject).substr(start, end - start);
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(matchData);
    if (ov[2 * n] == PCRE2_UNSET || ov[2 * n + 1] < ov[2 * n]) return {};
    return std::string_view(subject).substr(ov[2 * n], ov[2 * n + 1] - ov[2 * n]);
}

std::optional<std::string_view> PerlRegEx::Impl::namedGroup(std::string_view name) const
{
    if (!code) return std::nullopt;
    const std::string key(name);
    PCRE2_SPTR first = nullptr, last = nullptr;
    const int entrySize = pcre2_substring_nametable_scan(code, reinterpret_cast<PCRE2_SPTR>(key.c_str()),
                                                         &first, &last);
    if (entrySize <= 0) return std::nullopt;
    // A name given to several groups ((?J)) stands for the first of them that took part.
    for (PCRE2_SPTR e = first; e <= last; e += entrySize) {
        const long n = (long(e[0]) << 8) | e[1];
        const std::string_view text = group(n);
        if (!text.empty()) return text;
    }
    return std::string_view();
}

void PerlRegEx::Impl::appendCased(std::string& out, char how, std::string_view text) const
{
    if (text.empty()) return;
    switch (how) {
    case 'U':
        out += codePage.upper(text);
        return;
    case 'L':
        out += codePage.lower(text);
        return;
    case 'F': {
        const size_t n = codePage.charLen(text.data(), text.data() + text.size());
        out += codePage.upper(text.substr(0, n));
        out += codePage.lower(text.substr(n));
        return;
    }
    default: { // 'I': first letter of every word raised
        const std::string lowered = codePage.lower(text);
        const char* p = lowered.data();
        const char* e = p + lowered.size();
        bool wordStart = true;
        while (p < e) {
            const size_t n = codePage.charLen(p, e);
            const int32_t c = codePage.codePointAt(p, e);
            const bool separator = (c >= 0 && c <= 0x20) || c == 0xB7 ||
                                   (c >= 0 && c < 0x80 && std::string_view("!\"#$%&()*+,-.<?[{").find(char(c)) !=
                                                              std::string_view::npos);
            if (separator) {
                out.append(p, n);
                wordStart = true;
            } else if (wordStart && c == '\'') {
                out.append(p, n); // the letter after a leading apostrophe is raised instead
            } else if (wordStart) {
                out += codePage.upper(std::string_view(p, n));
                wordStart = false;
            } else {
                out.append(p, n);
            }
            p += n;
        }
        return;
    }
    }
}

void PerlRegEx::Impl::appendReplacement(std::string& out) const
{
    const std::string& r = replacement;
    const size_t n = r.size();
    const long count = groupCount();

    // The digit rule: one digit, or two when that group exists.
    auto groupNumber = [&](size_t j, size_t* len) -> long {
        long g = r[j] - '0';
        *len = 1;
        if (j + 1 < n && isDigit(r[j + 1])) {
            const long two = g * 10 + (r[j + 1] - '0');
            if (two <= count) {
                g = two;
                *len = 2;
            }
        }
        return g;
    };
    auto isNameChar = [&](size_t j, bool first) {
        const char c = r[j];
        if (c == '_' || isAsciiLetter(c)) return true;
        if (!first && isDigit(c)) return true;
        return static_cast<unsigned char>(c) >= 0x80 && codePage.isLetterAt(r.data() + j, r.data() + n);
    };
    // Length of the name starting at j, followed by the closing character; 0 if none.
    auto scanName = [&](size_t j, char close) -> size_t {
        size_t k = j;
        while (k < n && isNameChar(k, k == j)) k += codePage.charLen(r.data() + k, r.data() + n);
        if (k == j || k >= n || r[k] != close) return 0;
        return k - j;
    };

    size_t i = 0;
    while (i < n) {
        const char c = r[i];
        if ((c != '\\' && c != '$') || i + 1 >= n) {
            // Copy the run up to the next possible sequence in one go.
            size_t j = i + 1;
            while (j < n && r[j] != '\\' && r[j] != '$') ++j;
            out.append(r, i, j - i);
            i = j;
            continue;
        }
        const char d = r[i + 1];
        if ((c == '\\' && d == '\\') || d == '$') {
            // "\\" and "\$" and "$$"
            out += d;
            i += 2;
            continue;
        }
        if (isDigit(d)) {
            size_t len;
            const long g = groupNumber(i + 1, &len);
            out += group(g);
            i += 1 + len;
            continue;
        }
        if (c == '$' && d == '{') {
            size_t k = i + 2;
            while (k < n && isDigit(r[k])) ++k;
            if (k > i + 2 && k < n && r[k] == '}') {
                long g = 0;
                for (size_t j = i + 2; j < k && g <= count; ++j) g = g * 10 + (r[j] - '0');
                out += group(g);
                i = k + 1;
                continue;
            }
            if (const size_t len = scanName(i + 2, '}')) {
                if (auto text = namedGroup(std::string_view(r).substr(i + 2, len)))
                    out += *text;
                else
                    out.append(r, i, len + 3); // an unknown name stays as written
                i += len + 3;
                continue;
            }
        }
        if (c == '\\' && (d == 'g' || d == 'G') && i + 2 < n && r[i + 2] == '<') {
            if (const size_t len = scanName(i + 3, '>')) {
                if (auto text = namedGroup(std::string_view(r).substr(i + 3, len))) out += *text;
                i += len + 4; // an unknown name takes the whole sequence away
                continue;
            }
        }
        if (c == '\\' && i + 2 < n && isDigit(r[i + 2])) {
            const char how = char(d & ~0x20);
            if (how == 'U' || how == 'L' || how == 'F' || how == 'I') {
                size_t len;
                const long g = groupNumber(i + 2, &len);
                appendCased(out, how, group(g));
                i += 2 + len;
                continue;
            }
        }
        // Any other "\" or "$" stays; the next character is read normally.
        out += c;
        ++i;
    }
}

PerlRegEx::PerlRegEx(CodePage codePage) : d(new Impl(std::move(codePage))) {}

PerlRegEx::~PerlRegEx() { delete d; }

void PerlRegEx::setRegEx(std::string_view pattern)
{
    if (pattern == d->pattern) return;
    d->pattern.assign(pattern);
    d->discard();
}

const std::string& PerlRegEx::regEx() const { return d->pattern; }

void PerlRegEx::setOptions(unsigned options)
{
    if (options == d->options) return;
    d->options = options;
    d->discard();
}

unsigned PerlRegEx::options() const { return d->options; }

void PerlRegEx::setCodePage(CodePage codePage)
{
    if (codePage.name() == d->codePage.name()) return;
    d->codePage = std::move(codePage);
    d->discard();
}

const CodePage& PerlRegEx::codePage() const { return d->codePage; }

bool PerlRegEx::compiled() const { return d->code != nullptr; }

void PerlRegEx::Compile() { d->compile(); }

void PerlRegEx::Study()
{
    if (!d->code) d->compile();
    if (d->jit || !jitSupported()) return;
    const int rc = pcre2_jit_compile(d->code, PCRE2_JIT_COMPLETE);
    if (rc == PCRE2_ERROR_JIT_BADOPTION || rc == PCRE2_ERROR_NOMEMORY)
        return; // no JIT here (or no executable memory): match without it
    if (rc < 0) throw RegexError(RegexError::Study, pcreMessage(rc));
    if (!d->makeJitStack()) return; // the interpreter will do
    d->jit = true;
}

int PerlRegEx::Impl::run(std::string_view text, size_t from)
{
    const auto s = reinterpret_cast<PCRE2_SPTR>(text.data());
    if (!jit) return pcre2_match(code, s, text.size(), from, PCRE2_NOTEMPTY, matchData, nullptr);
    const int rc = pcre2_jit_match(code, s, text.size(), from, PCRE2_NOTEMPTY, matchData, matchContext);
    if (rc != PCRE2_ERROR_JIT_STACKLIMIT) return rc;
    // An expression that recurses once per character runs out of even a large machine
    // stack on a long line; the interpreter keeps its backtracking on the heap, under the
    // context's heap limit, and finds the same matches, only slower.
    return pcre2_match(code, s, text.size(), from, PCRE2_NOTEMPTY | PCRE2_NO_JIT, matchData, matchContext);
}

bool PerlRegEx::Impl::makeJitStack()
{
    if (matchContext) return true;
    matchContext = pcre2_match_context_create(nullptr);
    jitStack = pcre2_jit_stack_create(32 * 1024, 8 * 1024 * 1024, nullptr);
    if (!matchContext || !jitStack) {
        if (matchContext) pcre2_match_context_free(matchContext);
        if (jitStack) pcre2_jit_stack_free(jitStack);
        matchContext = nullptr;
        jitStack = nullptr;
        return false;
    }
    pcre2_jit_stack_assign(matchContext, nullptr, jitStack);
    pcre2_set_heap_limit(matchContext, kInterpreterHeapKiB);
    return true;
}

void PerlRegEx::ShareCompiled(const PerlRegEx& other)
{
    if (!other.d->code) throw std::logic_error("ShareCompiled: the pattern is not compiled");
    d->discard();
    d->codePage = other.d->codePage;
    d->pattern = other.d->pattern;
    d->options = other.d->options;
    d->sharedCode = other.d->sharedCode;
    d->code = d->sharedCode.get();
    d->matchData = pcre2_match_data_create_from_pattern(d->code, nullptr);
    if (!d->matchData) {
        d->discard();
        throw std::bad_alloc();
    }
    d->jit = other.d->jit && d->makeJitStack();
}

void PerlRegEx::setSubject(std::string subject)
{
    d->subject = std::move(subject);
    d->next = 0;
    d->forgetMatch();
}

const std::string& PerlRegEx::subject() const { return d->subject; }

std::string PerlRegEx::takeSubject()
{
    std::string s = std::move(d->subject);
    d->subject.clear();
    d->next = 0;
    d->forgetMatch();
    return s;
}

bool PerlRegEx::Match() { return d->search(0); }

bool PerlRegEx::MatchAgain() { return d->search(d->next); }

bool PerlRegEx::MatchFrom(size_t from) { return d->search(from); }

bool PerlRegEx::MatchesIn(std::string_view text, size_t* at)
{
    size_t start = 0, end = 0;
    const bool found = MatchIn(text, 0, &start, &end);
    if (found && at) *at = start;
    return found;
}

bool PerlRegEx::MatchIn(std::string_view text, size_t from, size_t* start, size_t* end)
{
    if (!d->code) d->compile();
    d->forgetMatch();
    d->next = d->subject.size();
    if (from >= text.size()) return false;
    const int rc = d->run(text, from);
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) throw RegexError(RegexError::Limit, pcreMessage(rc));
    if (rc < 0) return false;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(d->matchData);
    *start = ov[0];
    *end = ov[1];
    return true;
}

std::string PerlRegEx::MatchedExpression() const { return std::string(MatchedExpressionView()); }

std::string_view PerlRegEx::MatchedExpressionView() const
{
    if (!d->matched) return {};
    return std::string_view(d->subject).substr(d->start, d->end - d->start);
}

int64_t PerlRegEx::MatchedExpressionOffset() const { return d->matched ? int64_t(d->start) + 1 : 0; }

int64_t PerlRegEx::MatchedExpressionLength() const { return d->matched ? int64_t(d->end - d->start) : 0; }

size_t PerlRegEx::matchStart() const { return d->matched ? d->start : 0; }

size_t PerlRegEx::matchEnd() const { return d->matched ? d->end : 0; }

void PerlRegEx::setReplacement(std::string_view replacement) { d->replacement.assign(replacement); }

const std::string& PerlRegEx::replacement() const { return d->replacement; }

std::string PerlRegEx::ComputeReplacement() const
{
    std::string out;
    d->appendReplacement(out);
    return out;
}

std::string PerlRegEx::Replace()
{
    if (!d->matched) return {};
    std::string inserted = ComputeReplacement();
    d->subject.replace(d->start, d->end - d->start, inserted);
    d->end = d->start + inserted.size();
    d->groupTop = 1;
    d->next = d->end;
    return inserted;
}

size_t PerlRegEx::ReplaceAll()
{
    // The matches of the old text, left to right, each replaced once: the new text is
    // built alongside and the search goes on in the old one.
    size_t count = 0;
    std::string out;
    size_t copied = 0;
    for (bool found = Match(); found; found = MatchAgain()) {
        if (count == 0) out.reserve(d->subject.size());
        out.append(d->subject, copied, d->start - copied);
        d->appendReplacement(out);
        copied = d->end;
        ++count;
    }
    if (count > 0) {
        out.append(d->subject, copied, std::string::npos);
        d->subject = std::move(out);
    }
    d->forgetMatch();
    d->next = d->subject.size();
    return count;
}

std::string PerlRegEx::EscapeRegExChars(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        switch (c) {
        case '\0':
            // "\0" takes up to two more octal digits: before one, spell all three out
            // so that the digit stays itself.
            out += (i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7') ? "\\000" : "\\0";
            break;
        case '$': case '(': case ')': case '*': case '+': case '.': case '?':
        case '[': case '\\': case ']': case '^': case '{': case '}': case '|':
            out += '\\';
            out += c;
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace kwerda
