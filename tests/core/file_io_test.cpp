// Whole-file reading and the safe rewrite, on real files.
#include "as_user.h"
#include "platform/file_io.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace kwerda;
using kwerda::test::AsOrdinaryUser;
using kwerda::test::TempDir;

namespace {

// Letters cycle with a period of 23, which divides none of the power-of-two sizes read below, so
// bytes landing at a wrong offset would not compare equal.
std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + i % 23);
    return s;
}

mode_t ModeOf(const std::string& path) {
    struct stat st{};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // Only the permission, setuid, setgid and sticky bits are kept; the file type bits are masked
    // off.
    return st.st_mode & 07777;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(ReadWholeFile, ReadsEveryByteWhateverTheSizeAndReusesTheBuffer) {
    TempDir t;
    FileBuffer buf;
    // Large first, so that the smaller reads reuse a buffer that holds older bytes.
    for (size_t size : {size_t{1} << 20 | 3, size_t{65537}, size_t{4096}, size_t{4095}, size_t{1}, size_t{0}}) {
        const std::string content = Pattern(size);
        const std::string path = t.write("f" + std::to_string(size), content);
        ASSERT_EQ(ReadWholeFile(path, buf), 0) << size;
        EXPECT_EQ(buf.view(), content) << size;
        // The string target starts out holding other text, which the read must replace rather than
        // append to.
        std::string out = "old text";
        ASSERT_EQ(ReadWholeFile(path, out), 0) << size;
        EXPECT_EQ(out, content) << size;
    }
}

TEST(ReadWholeFile, AFileThatReportsNoSizeIsReadToItsEnd) {
    // Files of /proc say they are empty and are not.
    FileBuffer buf;
    ASSERT_EQ(ReadWholeFile("/proc/self/status", buf), 0);
    EXPECT_NE(buf.view().find("Name:"), std::string_view::npos);
    EXPECT_NE(buf.view().find("VmPeak:"), std::string_view::npos);
}

TEST(ReadWholeFile, WhatIsNoRegularFileIsRefusedWithoutReading) {
    TempDir t;
    const std::string fifo = t / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The cases are a directory, a fifo, a missing path and the endless device /dev/zero. The fifo
    // and the device both give EINVAL, and every case leaves the buffer empty.
    struct Case {
        std::string path;
        int error;
    } cases[] = {{t.path(), EISDIR}, {fifo, EINVAL}, {t / "missing", ENOENT}, {"/dev/zero", EINVAL}};
    for (const Case& c : cases) {
        FileBuffer buf;
        EXPECT_EQ(ReadWholeFile(c.path, buf), c.error) << c.path;
        EXPECT_EQ(buf.size(), 0u) << c.path;
    }
}

TEST(ReadWholeFile, AFileThatMayNotBeReadGivesTheSystemsError) {
    TempDir t;
    const std::string path = t.write("secret", "x");
    // Mode 0 does not stop root, so the read is checked inside AsOrdinaryUser.
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    AsOrdinaryUser(t.path(), [&] {
        FileBuffer buf;
        EXPECT_EQ(ReadWholeFile(path, buf), EACCES);
    });
}

TEST(WriteFileAtomically, ReplacesTheContentKeepsTheModeAndLeavesNoTemporaryFile) {
    TempDir t;
    const std::string path = t.write("f", Pattern(100000));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    // The 100000-byte file is replaced by five bytes, so nothing of the old content may remain
    // after them.
    WriteFileAtomically(path, "new\r\n");
    EXPECT_EQ(TempDir::read(path), "new\r\n");
    EXPECT_EQ(ModeOf(path), 0640u);
    // Only f remains in the folder, so no temporary file is left behind.
    EXPECT_EQ(Names(t.path()), std::vector<std::string>{"f"});
}

TEST(WriteFileAtomically, PiecesAreWrittenInOrder) {
    TempDir t;
    const std::string path = t.write("f", "old");
    // The callback is given a write function. An empty piece and a 70000-byte piece sit between
    // the others, and the result must keep every piece in order.
    WriteFileAtomically(path, [](const std::function<void(std::string_view)>& write) {
        write("one ");
        write("");
        write(Pattern(70000));
        write(" three");
    });
    EXPECT_EQ(TempDir::read(path), "one " + Pattern(70000) + " three");
    EXPECT_EQ(Names(t.path()), std::vector<std::string>{"f"});
}

TEST(WriteFileAtomically, ALinkStaysALinkAndItsTargetIsReplaced) {
    TempDir t;
    const std::string target = t.write("real/f", "old");
    const std::string link = t / "link";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    WriteFileAtomically(link, "new");
    struct stat st{};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    // lstat examines the link itself, which must still be a link and not a regular file put in its
    // place.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(TempDir::read(target), "new");
    // The target's folder holds nothing but f afterwards.
    EXPECT_EQ(Names(t / "real"), std::vector<std::string>{"f"});
}

TEST(WriteFileAtomically, AFileThatMayNotBeWrittenFailsAndStaysAsItWas) {
    TempDir t;
    const std::string path = t.write("f", "old");
    // The file is read-only for everyone. As an ordinary user the write must throw with the
    // system's message, and both the content and the folder must stay as they were.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    AsOrdinaryUser(t.path(), [&] {
        try {
            WriteFileAtomically(path, "new");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos) << e.what();
        }
    });
    EXPECT_EQ(TempDir::read(path), "old");
    EXPECT_EQ(Names(t.path()), std::vector<std::string>{"f"});
}

TEST(WriteFileAtomically, AWritableFileInAFolderThatIsNotIsWrittenInPlace) {
    TempDir t;
    const std::string path = t.write("d/f", "old old old");
    // A folder of mode 0555 allows no new file in it, yet f itself is writable, so the write must
    // still succeed and change the content.
    ASSERT_EQ(chmod((t / "d").c_str(), 0555), 0);
    AsOrdinaryUser(t.path(), [&] { EXPECT_NO_THROW(WriteFileAtomically(path, "new")); });
    EXPECT_EQ(TempDir::read(path), "new");
    // Write permission on the folder is given back so that its entries can be removed after the
    // test.
    chmod((t / "d").c_str(), 0755);
    EXPECT_EQ(Names(t / "d"), std::vector<std::string>{"f"});
}

TEST(WriteFileAtomically, AFolderThatDoesNotExistFailsWithItsPath) {
    TempDir t;
    const std::string path = t / "no/such/f";
    try {
        WriteFileAtomically(path, "x");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    // The failure creates none of the missing folders.
    EXPECT_FALSE(std::filesystem::exists(t / "no"));
}

// A file larger than a block is read in overlapping parts first and kept only when the
// test is true of a part: a needle anywhere, also across the border of two parts, keeps
// the file; a file without it is passed over with nothing kept.
TEST(ReadWholeFileIfWanted, KeepsEveryFileWhoseBytesHoldTheNeedle) {
    TempDir t;
    const std::string needle = "XYZ";
    const FilePartTest holds = [&](std::string_view part) { return part.find(needle) != std::string_view::npos; };
    constexpr size_t kBlock = 16, kOverlap = 2;
    const std::string filler(100, '.');
    FileBuffer buf;
    // The needle is placed at every offset of the 100-byte filler, so some placements straddle the
    // end of a 16-byte block, such as offsets 14 and 15.
    for (size_t at = 0; at + needle.size() <= filler.size(); ++at) {
        std::string content = filler;
        content.replace(at, needle.size(), needle);
        const std::string path = t.write("f", content);
        // The flag starts opposite to the expected value, so the call has to write it for the
        // check to pass.
        bool passedOver = true;
        ASSERT_EQ(ReadWholeFileIfWanted(path, buf, SIZE_MAX, kBlock, kOverlap, holds, &passedOver), 0) << at;
        EXPECT_FALSE(passedOver) << at;
        EXPECT_EQ(buf.view(), content) << at;
    }
    struct Case {
        std::string content;
        size_t overlap;
        bool passedOver;
    } cases[] = {
        {filler, kOverlap, true},                       // no needle: passed over
        {filler.substr(0, kBlock), kOverlap, false},    // not larger than a block: read whole
        {filler + "XY", kOverlap, true},                // part of the needle at the end
        {filler, kBlock / 2 + 1, false},                // an overlap over half a block: read whole
    };
    for (const Case& c : cases) {
        const std::string path = t.write("g", c.content);
        // The flag again starts opposite to the expected value, so a flag the call never set fails
        // the check.
        bool passedOver = !c.passedOver;
        ASSERT_EQ(ReadWholeFileIfWanted(path, buf, SIZE_MAX, kBlock, c.overlap, holds, &passedOver), 0);
        EXPECT_EQ(passedOver, c.passedOver) << c.content.size() << " " << c.overlap;
        // A file that is passed over leaves the buffer empty, and any other file is kept whole.
        EXPECT_EQ(buf.view(), c.passedOver ? std::string() : c.content) << c.content.size();
    }
    // Errors are those of ReadWholeFile, before anything is read.
    bool passedOver = false;
    EXPECT_EQ(ReadWholeFileIfWanted(t.path(), buf, SIZE_MAX, kBlock, kOverlap, holds, &passedOver), EISDIR);
    // 100 bytes against a limit of 50 give EFBIG, and passedOver stays false because no part was
    // tested.
    EXPECT_EQ(ReadWholeFileIfWanted(t.write("big", filler), buf, 50, kBlock, kOverlap, holds, &passedOver), EFBIG);
    EXPECT_FALSE(passedOver);
}
