#include "search/unified_diff.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace kwerda {

namespace {

// Lines of bytes, each with its LF; the last one may lack it.
std::vector<std::string_view> Lines(std::string_view bytes) {
    std::vector<std::string_view> out;
    size_t from = 0;
    while (from < bytes.size()) {
        size_t lf = bytes.find('\n', from);
        size_t end = lf == std::string_view::npos ? bytes.size() : lf + 1;
        out.push_back(bytes.substr(from, end - from));
        from = end;
    }
    return out;
}

enum Op : char { Same = ' ', Removed = '-', Added = '+' };

// Past this many differing lines between two texts, the shortest edit is not looked for:
// the differing middle becomes one removal and one addition (still a correct patch).
constexpr int kMaxEdits = 2000;

// The shortest edit from a to b (Myers' greedy algorithm), as a list of operations.
std::vector<Op> ShortestEdit(const std::vector<int>& a, const std::vector<int>& b) {
    const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
    std::vector<Op> ops;
    const int max = std::min(n + m, kMaxEdits);
    const int offset = max + 1;
    std::vector<int> v(2 * static_cast<size_t>(max) + 3, 0);
    // trace[d] holds v[-d..d] as it stood before step d.
    std::vector<std::vector<int>> trace;
    int found = -1;
    for (int d = 0; d <= max && found < 0; ++d) {
        trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1])) ? v[offset + k + 1]
                                                                                   : v[offset + k - 1] + 1;
            int y = x - k;
            while (x < n && y < m && a[x] == b[y]) ++x, ++y;
            v[offset + k] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    if (found < 0) {
        ops.assign(n, Removed);
        ops.insert(ops.end(), m, Added);
        return ops;
    }
    // Back from (n, m) to (0, 0).
    int x = n, y = m;
    for (int d = found; d > 0; --d) {
        const std::vector<int>& pv = trace[d]; // v[-d..d] before step d: the state after d-1
        auto at = [&](int k) { return pv[k + d]; };
        const int k = x - y;
        const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
        const int prevK = down ? k + 1 : k - 1;
        const int prevX = at(prevK);
        const int prevY = prevX - prevK;
        while (x > prevX + (down ? 0 : 1) && y > prevY + (down ? 1 : 0)) {
            ops.push_back(Same);
            --x, --y;
        }
        ops.push_back(down ? Added : Removed);
        x = prevX;
        y = prevY;
    }
    while (x > 0 && y > 0) {
        ops.push_back(Same);
        --x, --y;
    }
    std::reverse(ops.begin(), ops.end());
    return ops;
}

// The name as git writes it: quoted, with C escapes, when it holds a control, quote,
// backslash or non-ASCII byte.
std::string GitName(std::string_view prefix, std::string_view path) {
    bool quote = std::any_of(path.begin(), path.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u >= 0x7f || c == '"' || c == '\\';
    });
    std::string name(prefix);
    if (!quote) return name.append(path);
    static constexpr char kOct[] = "01234567";
    std::string out = "\"";
    for (char c : name.append(path)) {
        auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\v': out += "\\v"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (u < 0x20 || u >= 0x7f) {
                out += '\\';
                out += kOct[u >> 6];
                out += kOct[(u >> 3) & 7];
                out += kOct[u & 7];
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string Range(size_t start, size_t count) {
    // An empty range names the line before it.
    std::string s = std::to_string(count == 0 ? start : start + 1);
    if (count != 1) s += "," + std::to_string(count);
    return s;
}

} // namespace

std::string UnifiedDiff(const std::string& path, std::string_view oldBytes, std::string_view newBytes, int context) {
    if (oldBytes == newBytes) return {};
    const std::vector<std::string_view> a = Lines(oldBytes), b = Lines(newBytes);

    // Equal lines at both ends are passed over; the middle is compared by line numbers
    // that stand for the lines' texts.
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    std::unordered_map<std::string_view, int> ids;
    auto idsOf = [&](const std::vector<std::string_view>& lines) {
        std::vector<int> out;
        out.reserve(lines.size() - head - tail);
        for (size_t i = head; i < lines.size() - tail; ++i)
            out.push_back(ids.emplace(lines[i], static_cast<int>(ids.size())).first->second);
        return out;
    };
    const std::vector<int> ia = idsOf(a), ib = idsOf(b);
    std::vector<Op> ops(head, Same);
    const std::vector<Op> middle = ShortestEdit(ia, ib);
    ops.insert(ops.end(), middle.begin(), middle.end());
    ops.insert(ops.end(), tail, Same);

    std::string name = path;
    while (!name.empty() && name.front() == '/') name.erase(0, 1);
    const char* tab = name.find(' ') != std::string::npos ? "\t" : "";
    std::string out = "--- " + GitName("a/", name) + tab + "\n+++ " + GitName("b/", name) + tab + "\n";

    const size_t n = ops.size();
    const size_t ctx = static_cast<size_t>(std::max(context, 0));
    // Old and new line numbers before each operation.
    std::vector<size_t> oldAt(n + 1), newAt(n + 1);
    for (size_t i = 0; i < n; ++i) {
        oldAt[i + 1] = oldAt[i] + (ops[i] != Added);
        newAt[i + 1] = newAt[i] + (ops[i] != Removed);
    }
    size_t i = 0;
    while (i < n) {
        while (i < n && ops[i] == Same) ++i;
        if (i == n) break;
        // A hunk: from ctx lines before the change to ctx lines after the last change
        // that is no more than 2 * ctx equal lines from the one before it.
        size_t from = i >= ctx ? i - ctx : 0;
        size_t end = i;
        for (;;) {
            while (end < n && ops[end] != Same) ++end;
            size_t same = end;
            while (same < n && ops[same] == Same) ++same;
            if (same == n || same - end > 2 * ctx) {
                end = std::min(end + ctx, n);
                break;
            }
            end = same;
        }
        out += "@@ -" + Range(oldAt[from], oldAt[end] - oldAt[from]) + " +" +
               Range(newAt[from], newAt[end] - newAt[from]) + " @@\n";
        for (size_t j = from; j < end; ++j) {
            std::string_view line = ops[j] == Added ? b[newAt[j]] : a[oldAt[j]];
            out += static_cast<char>(ops[j]);
            out.append(line);
            if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
        }
        i = end;
    }
    return out;
}

} // namespace kwerda
