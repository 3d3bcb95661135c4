#pragma once
// Which folders a run searches, which files of a folder the mask selects, and the test
// that tells text files from binary ones. Paths are bytes and are never converted; a
// folder path always ends in '/'.
#include "platform/codepage.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kwerda {

// Appends to out the maximal runs of characters other than sep, in order. Runs of
// separators are skipped, so no element is ever empty; blanks are kept.
void PodzielTekst(std::string_view text, char sep, std::vector<std::string>& out);

// Appends folder (with '/' added when missing) and, breadth-first, every folder below
// it: the direct subfolders in name order, then theirs, level by level. Links to folders
// are followed, but never into a folder that is already on the walk's own path (no
// cycles). A folder that cannot be listed contributes only itself.
void ListaKatalogow(std::string_view folder, std::vector<std::string>& out);

// The folder list of a run: the folder field split at ';', each element walked with
// ListaKatalogow (subfolders) or taken alone with '/' appended. A folder named twice
// stands twice.
std::vector<std::string> BuildFolderList(std::string_view folderField, bool subfolders);

// A folder of a run and the files of it that the run searches.
struct FolderFiles {
    std::string path;  // ends in '/'
    int error = 0;     // the errno of a listing that failed (no names then), or 0
    std::string names; // what ListFiles gives, each name followed by a NUL byte
    // The index of an earlier folder of the walk that is this very folder, reached again
    // (through a link, or a folder named twice), in the same mount: a name means the same
    // file in both, so what one gives the other gives. -1 when there is none.
    long sameAs = -1;
    unsigned copies = 0; // how many later folders are sameAs this one
};

// Calls f(name) for each name of names, a list of FolderFiles::names, in order.
template <class F>
void ForEachFileName(std::string_view names, F&& f) {
    while (!names.empty()) {
        const size_t end = names.find('\0');
        f(names.substr(0, end));
        names.remove_prefix(end + 1);
    }
}

// What a walk leaves out, decided from each folder's listing alone: a folder left out is
// never entered, a file left out never opened. All off by default, when a walk takes
// every folder and file.
struct WalkExclusions {
    // gitignore patterns separated by ';' (ReadExcludeField), relative to the folder of
    // the folder field they are met under; a pattern that matches decides, ahead of any
    // ignore file ("!" takes a name back that an ignore file leaves out).
    std::string patterns;
    // .gitignore and .ignore files of the searched folder, the folders below it and, in a
    // git work tree, the folders above it up to its top; there also .git/info/exclude and
    // core.excludesFile. The ".git" entry itself is left out then.
    bool ignoreFiles = false;
    // Names beginning with '.'.
    bool skipHidden = false;

    bool any() const { return !patterns.empty() || ignoreFiles || skipHidden; }
};

// An ignore file that a walk could not read (it goes on without it).
struct UnreadIgnoreFile {
    std::string path;
    int error = 0; // errno
};

// The folders of BuildFolderList, each with what ListFiles gives for it, every folder
// read once. The folders of a level of the walk are read by up to threads threads at
// once; the result is the same whatever their number. Folders met again are marked
// (FolderFiles::sameAs, copies). exclusions leave folders and files out (an exclude
// field that ReadExcludeField refuses leaves nothing out: callers check it first);
// unread, when given, receives the ignore files that could not be read, each once.
std::vector<FolderFiles> WalkFolders(std::string_view folderField, bool subfolders, std::string_view mask,
                                     const CodePage& codePage, unsigned threads,
                                     const WalkExclusions& exclusions = {},
                                     std::vector<UnreadIgnoreFile>* unread = nullptr);

// True when name matches mask: '*' any run of characters, '?' one character of the code
// page (a byte of a single-byte code page; one UTF-8 character, an invalid byte counting
// as one), letter case counts. "*.*" selects every name. An empty mask selects nothing.
bool MaskMatches(std::string_view mask, std::string_view name, const CodePage& codePage);

// The names of the files of folder that the mask selects, in name (byte) order. A file
// is anything that is not a folder and reads as a regular file (links followed);
// devices, pipes and sockets are left out, since reading them could block or never end.
// A link in a loop is listed, so that the run names it when it cannot be read.
// The temporary files of a rewrite (IsRewriteTemporaryName) are left out too, and those
// that a killed rewrite left behind are removed (RemoveLeftoverTemporary).
// A folder that cannot be listed gives no names; *error, when given, then receives the
// errno of the failure (0 otherwise).
std::vector<std::string> ListFiles(const std::string& folder, std::string_view mask, const CodePage& codePage,
                                   int* error = nullptr);

// Binary-file test: 0 text, 1 binary (a byte 0-8, 11 or 14-31 anywhere), -1 no such
// file (or a folder), -2 cannot be opened.
int SprawdzPlik(const std::string& path);
// The same test on bytes already read.
bool IsBinaryContent(std::string_view bytes);

} // namespace kwerda
