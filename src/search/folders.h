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

// An entry of a folder as its listing gives it: the name and the kind (a DT_ value).
struct FolderEntry {
    std::string name;
    unsigned char type = 0;
};

// What a walk read of a folder, kept so that its files are listed without reading the
// folder again: its entries in name order, or the errno of a failed listing.
struct FolderListing {
    bool read = false; // false: the walk did not list this folder
    int error = 0;
    std::vector<FolderEntry> entries;
};

// Appends folder (with '/' added when missing) and, breadth-first, every folder below
// it: the direct subfolders in name order, then theirs, level by level. Links to folders
// are followed, but never into a folder that is already on the walk's own path (no
// cycles). A folder that cannot be listed contributes only itself. With listings, each
// folder appended to out gets the listing the walk read of it at the same index.
void ListaKatalogow(std::string_view folder, std::vector<std::string>& out,
                    std::vector<FolderListing>* listings = nullptr);

// The folder list of a run: the folder field split at ';', each element walked with
// ListaKatalogow (subfolders) or taken alone with '/' appended. A folder named twice
// stands twice. With listings, the walk's listing of each folder at its index.
std::vector<std::string> BuildFolderList(std::string_view folderField, bool subfolders,
                                         std::vector<FolderListing>* listings = nullptr);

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
// The same from a listing already read (FolderListing::read); a listing not read makes
// this read the folder. The listing's entries are used up.
std::vector<std::string> ListFiles(const std::string& folder, FolderListing&& listing, std::string_view mask,
                                   const CodePage& codePage, int* error = nullptr);

// Binary-file test: 0 text, 1 binary (a byte 0-8, 11 or 14-31 anywhere), -1 no such
// file (or a folder), -2 cannot be opened.
int SprawdzPlik(const std::string& path);
// The same test on bytes already read.
bool IsBinaryContent(std::string_view bytes);

} // namespace kwerda
