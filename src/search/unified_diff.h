#pragma once
// The preview of a replacing run: a unified diff of every file the run would rewrite,
// in the files' own bytes, in the form "git diff" prints (--- a/PATH, +++ b/PATH, three
// lines of context, hunks whose context meets merged into one), so that "patch -p1"
// in the folder the run started from (the root folder for absolute paths) makes exactly
// the files the run would write.
#include "search/search_run.h"

#include <functional>
#include <string>
#include <string_view>

namespace kwerda {

// The diff of one file from oldBytes to newBytes under the name path (a leading '/' is
// dropped; a name with control, quote, backslash or non-ASCII bytes is quoted as git
// quotes it). Lines end at LF; a last line without one is marked "\ No newline at end
// of file". Empty when the two are equal.
std::string UnifiedDiff(const std::string& path, std::string_view oldBytes, std::string_view newBytes,
                        int context = 3);

// Lets a replacing run write nothing and hands the diff of each file it would rewrite
// to out, file after file.
class DiffPreview : public RewriteObserver {
public:
    explicit DiffPreview(std::function<void(std::string_view)> out) : out_(std::move(out)) {}
    bool beforeRewrite(const std::string& path, FileRewrite& file) override {
        const std::string diff = UnifiedDiff(path, file.oldBytes, file.newBytes);
        if (!diff.empty()) out_(diff);
        return false;
    }

private:
    std::function<void(std::string_view)> out_;
};

} // namespace kwerda
