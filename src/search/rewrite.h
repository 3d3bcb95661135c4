#pragma once
// What a replacing run writes: a file's new bytes made from its replaced matches, and
// those who see each rewrite before it happens (the undo journal, the preview).
#include "platform/file_io.h"

#include <string>
#include <string_view>
#include <vector>

namespace kwerda {

// A file a replacing run is about to rewrite.
struct FileRewrite {
    std::string_view oldBytes; // the file's whole bytes, as read
    std::string_view newBytes; // the bytes that are to replace them
    // The file's stamp when it was read (null when unknown). The run writes only while
    // the file still has it; an observer that changes the file's status itself (a hard
    // link to it) brings it up to date, so that the run does not take its own change
    // for another writer's.
    FileStamp* readStamp = nullptr;
    // SHA-256 of oldBytes and newBytes, hexadecimal, when the run has them already
    // (made on the searching threads for an observer that wants them); else empty.
    std::string_view oldHash, newHash;
};

// Sees each file a replacing run is about to rewrite (the undo journal, the preview).
class RewriteObserver {
public:
    virtual ~RewriteObserver() = default;
    // Called on the run's thread before path is rewritten. True lets the run write the
    // new bytes; false leaves the file as it is. An exception ends the run as a failed
    // write, the file unwritten.
    virtual bool beforeRewrite(const std::string& path, FileRewrite& file) = 0;
    // True when beforeRewrite wants the hashes of FileRewrite.
    virtual bool wantsHashes() const { return false; }
    // Called before the first rename of the files told of so far: what beforeRewrite
    // kept of them must be on disk when this returns. An exception ends the run as a
    // failed write, those files unwritten.
    virtual void flush() {}
    // Called once path holds the new bytes.
    virtual void afterRewrite(const std::string& path) {}
    // A folder of its own on the file system device where the run may name new contents
    // for the moment before their renames, so that a kill then leaves nothing in the
    // user's folders (see StagingFolders); "" for none.
    virtual std::string stagingFolder(uint64_t device) { return {}; }
};

// One replaced match: the search text's [start, end) and the text put in its place.
struct TextEdit {
    size_t start, end;
    std::string_view text;
};

// The bytes a replacing run writes for a file whose bytes (no NUL) are original, edits
// being its replaced matches in order. With crlfBreaks: the search text with the edits
// made, split into lines again, each followed by CR LF (BuildSearchText). Otherwise
// every byte outside the matches stays as it is (line breaks included; a last line
// without a break stays so), and the line breaks that the edits bring (in replacement
// texts, or half a CR LF left of a matched one) are written in the file's style
// (LineBreakStyle). Either way the result's search text is the edited search text,
// split into lines again; only a file without a final line break whose last line the
// edits leave empty has no empty last line then (it ends as the edits leave it).
void RewrittenFile(std::string_view original, const std::vector<TextEdit>& edits, bool crlfBreaks,
                   std::string& out);

// Asks the run's observer (if any) whether path may get newBytes; the observer may bring
// readAs's stamp up to date.
bool RewriteAllowed(RewriteObserver* observer, const std::string& path, FileBuffer& readAs, std::string_view newBytes,
                    std::string_view oldHash, std::string_view newHash);

} // namespace kwerda
