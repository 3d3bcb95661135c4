// The preview's unified diff: its exact form on small cases, and "patch" applying it to
// the old bytes gives the new bytes over many generated pairs of texts.
#include "search/unified_diff.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <random>

using kwerda::UnifiedDiff;
using kwerda::test::TempDir;

namespace {

// Builds one line per number from `from` to `to`, inclusive, each ending in "\n". For example,
// Numbered(1, 3) gives "1\n2\n3\n". It gives an empty string when from > to.
std::string Numbered(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += std::to_string(i) + "\n";
    return s;
}

// One exact expectation: UnifiedDiff(path, before, after) must equal `diff`. The `name` is printed
// only when the case fails.
struct Case {
    const char* name;
    std::string path, before, after, diff;
};

} // namespace

TEST(UnifiedDiff, GivesGitsForm) {
    const Case cases[] = {
        {"equal texts give nothing", "/d/f", "a\n", "a\n", ""},
        {"one changed line with three lines of context", "/d/f", Numbered(1, 9),
         Numbered(1, 4) + "five\n" + Numbered(6, 9),
         "--- a/d/f\n+++ b/d/f\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
        {"changes six equal lines apart share a hunk", "d/f", Numbered(1, 8), "one\n" + Numbered(2, 7) + "eight\n",
         "--- a/d/f\n+++ b/d/f\n@@ -1,8 +1,8 @@\n-1\n+one\n 2\n 3\n 4\n 5\n 6\n 7\n-8\n+eight\n"},
        {"changes seven equal lines apart make two hunks", "d/f", Numbered(1, 9), "one\n" + Numbered(2, 8) + "nine\n",
         "--- a/d/f\n+++ b/d/f\n@@ -1,4 +1,4 @@\n-1\n+one\n 2\n 3\n 4\n@@ -6,4 +6,4 @@\n 6\n 7\n 8\n-9\n+nine\n"},
        {"a last line without a break", "f", "a\nb", "a\nc",
         "--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n\\ No newline at end of file\n"},
        {"an emptied file", "f", "a\n", "", "--- a/f\n+++ b/f\n@@ -1 +0,0 @@\n-a\n"},
        {"CR LF stays in the lines", "f", "a\r\nb\r\n", "a\r\nc\r\n",
         "--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n a\r\n-b\r\n+c\r\n"},
        {"a name with a space ends in a tab", "/d/a b", "x\n", "y\n", "--- a/d/a b\t\n+++ b/d/a b\t\n@@ -1 +1 @@\n-x\n+y\n"},
        {"a name with other bytes is quoted", "/d/\xc5\xbc\"", "x\n", "y\n",
         "--- \"a/d/\\305\\274\\\"\"\n+++ \"b/d/\\305\\274\\\"\"\n@@ -1 +1 @@\n-x\n+y\n"},
    };
    // Streaming c.name labels a failing case, since all cases run in one test.
    for (const Case& c : cases) EXPECT_EQ(UnifiedDiff(c.path, c.before, c.after), c.diff) << c.name;
}

// Texts of a few distinct lines (some CR LF, the last one perhaps without a break) and
// random edits of them: "patch" turns the first into the second by the diff alone.
TEST(UnifiedDiff, PatchMakesTheNewBytesFromTheOld) {
    // The folder holds f, diff and out for each run of patch.
    TempDir t;
    // The fixed seed makes every round, and so every failure, repeat exactly.
    std::mt19937 random(13);
    // The lines are few and repeat often, so the diff has many equal lines to align ambiguously.
    // "c\r\n" puts a CR inside a line.
    const char* const kLines[] = {"a\n", "b\n", "c\r\n", "{\n", "}\n", "\n", "x y\n"};
    // Picks `lines` random lines. One time in four it drops the final newline byte, so the last
    // line ends without a break. An empty text is left as it is.
    auto text = [&](size_t lines) {
        std::string s;
        for (size_t i = 0; i < lines; ++i) s += kLines[random() % std::size(kLines)];
        if (!s.empty() && random() % 4 == 0) s.pop_back();
        return s;
    };
    // Runs sixty rounds, each with a text of 0 to 39 lines.
    for (int round = 0; round < 60; ++round) {
        std::string before = text(random() % 40);
        std::string after;
        // Mostly the same lines, some removed, changed or added.
        size_t from = 0;
        while (from < before.size()) {
            size_t end = before.find('\n', from);
            // Here `end` is one past the line's newline, or the text's end when the last line has
            // no break.
            end = end == std::string::npos ? before.size() : end + 1;
            // With odds out of 8: 0 drops the line; 1 puts one to three random lines in its place;
            // 2 keeps it and adds a line after it; 3 to 7 keep it unchanged.
            switch (random() % 8) {
            case 0: break;
            case 1: after += text(1 + random() % 3); break;
            case 2: after += before.substr(from, end - from) + text(1); break;
            default: after += before.substr(from, end - from);
            }
            from = end;
        }
        // Every tenth round adds up to four lines at the end, so additions after the last old line
        // are also covered.
        if (round % 10 == 0) after += text(random() % 5);
        const std::string diff = UnifiedDiff("/f", before, after);
        // Equal texts must give an empty diff, and there is nothing to patch.
        if (before == after) {
            EXPECT_EQ(diff, "");
            continue;
        }
        t.write("f", before);
        t.write("diff", diff);
        // The -p1 option strips the "a/" and "b/" prefixes so the name resolves to f inside the
        // folder. The -o option writes the result to out and leaves f untouched, -s quiets normal
        // output, and 2>&1 brings errors into the pipe for the failure message.
        const std::string cmd = "cd '" + t.path() + "' && patch -s -p1 -o out f < diff 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string said;
        char buf[256];
        while (size_t n = fread(buf, 1, sizeof buf, p)) said.append(buf, n);
        // pclose returns patch's exit status, so a diff that patch rejects fails here, showing
        // patch's words and the diff.
        EXPECT_EQ(pclose(p), 0) << said << diff;
        EXPECT_EQ(TempDir::read(t / "out"), after) << diff;
        // Removing out means each round starts without the previous round's output.
        std::filesystem::remove(t / "out");
    }
}
