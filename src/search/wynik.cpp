/*
 * Converts result records between their in-memory form and the 1036-byte records of a results
 * file, keeps the result list compactly, and saves and loads whole files. EncodeRecord and
 * DecodeRecord fix the layout: four text fields, each a length byte plus 255 bytes, at offsets 0,
 * 256, 512 and 768. Line, position and length follow as 4-byte little-endian integers at 1024,
 * 1028 and 1032. Wyniki stores a record's three texts back to back in a pool block and refers to
 * them by block, offset and byte lengths. SaveResultsFile encodes from the list, and
 * LoadResultsFile decodes into it through append.
 */
#include "search/wynik.h"

#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace kwerda {

namespace {

void PutText(char* field, std::string_view text, const CodePage& cp) {
    size_t n = cp.cutAtBoundary(text, kTextCapacity);
    field[0] = static_cast<char>(static_cast<unsigned char>(n));
    if (n) std::memcpy(field + 1, text.data(), n);
    // The rest of the field is zeroed, as the file format requires after a text's length.
    std::memset(field + 1 + n, 0, kTextCapacity - n);
}

std::string_view GetText(const char* field) {
    // The length byte is read as unsigned, so lengths 128 to 255 do not turn negative.
    return {field + 1, static_cast<unsigned char>(field[0])};
}

void PutInt(char* p, int32_t v) {
    // The bytes are little-endian whatever the host's byte order: -1 is written as four 0xFF
    // bytes, and 258 as 02 01 00 00.
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

int32_t GetInt(const char* p) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return static_cast<int32_t>(u);
}

} // namespace

void EncodeRecord(const TWynik& w, const CodePage& cp, char out[kRecordSize]) {
    PutText(out + 0, w.TekstPrzed, cp);
    PutText(out + 256, w.TekstPo, cp);
    PutText(out + 512, w.TekstZnaleziony, cp);
    PutText(out + 768, w.NazwaPliku, cp);
    PutInt(out + 1024, w.NumerLinii);
    PutInt(out + 1028, w.Pozycja);
    PutInt(out + 1032, w.Dlugosc);
}

TWynik DecodeRecord(const char in[kRecordSize]) {
    TWynik w;
    w.TekstPrzed = GetText(in + 0);
    w.TekstPo = GetText(in + 256);
    w.TekstZnaleziony = GetText(in + 512);
    w.NazwaPliku = GetText(in + 768);
    w.NumerLinii = GetInt(in + 1024);
    w.Pozycja = GetInt(in + 1028);
    w.Dlugosc = GetInt(in + 1032);
    return w;
}

void Wyniki::append(const TWynik& w) {
    // Cutting here keeps every length within the uint8_t fields of Rec.
    auto cut = [&](std::string_view s) { return s.substr(0, codePage_.cutAtBoundary(s, kTextCapacity)); };
    std::string_view przed = cut(w.TekstPrzed), po = cut(w.TekstPo), zn = cut(w.TekstZnaleziony);
    std::string_view path = cut(w.NazwaPliku);
    // Only a path equal to the previous record's is shared; a path that comes back after a
    // different one is stored again.
    if (paths_.empty() || paths_.back() != path) paths_.emplace_back(path);
    const size_t need = przed.size() + po.size() + zn.size();
    // A record that would not fit the current block's reserved room starts a new block, so no
    // block reallocates and moves texts already in it. At most 765 bytes per record always fit a
    // fresh block.
    if (pool_.empty() || pool_.back().size() + need > pool_.back().capacity()) {
        pool_.emplace_back();
        pool_.back().reserve(kBlockSize);
    }
    std::string& block = pool_.back();
    Rec r;
    r.block = static_cast<uint32_t>(pool_.size() - 1);
    r.text = static_cast<uint32_t>(block.size());
    r.path = static_cast<uint32_t>(paths_.size() - 1);
    r.przed = static_cast<uint8_t>(przed.size());
    r.po = static_cast<uint8_t>(po.size());
    r.znaleziony = static_cast<uint8_t>(zn.size());
    r.line = w.NumerLinii;
    r.pos = w.Pozycja;
    r.len = w.Dlugosc;
    block.append(przed).append(po).append(zn);
    records_.push_back(r);
}

void Wyniki::clear() {
    records_.clear();
    pool_.clear();
    paths_.clear();
}

TWynik Wyniki::operator[](size_t i) const {
    const Rec& r = records_[i];
    std::string_view pool(pool_[r.block]);
    TWynik w;
    w.TekstPrzed = pool.substr(r.text, r.przed);
    w.TekstPo = pool.substr(r.text + r.przed, r.po);
    w.TekstZnaleziony = pool.substr(r.text + r.przed + r.po, r.znaleziony);
    w.NazwaPliku = paths_[r.path];
    w.NumerLinii = r.line;
    w.Pozycja = r.pos;
    w.Dlugosc = r.len;
    return w;
}

size_t Wyniki::fileCount() const {
    size_t n = 0;
    // A linear pass over every record; matchCount pays the same cost through it.
    for (const Rec& r : records_) n += r.line == -1;
    return n;
}

size_t Wyniki::matchCount() const { return records_.size() - fileCount(); }

void SaveResultsFile(const std::string& path, const Wyniki& list) {
    // Written a thousand records at a time: a million records make a gigabyte of file,
    // which is never held whole.
    WriteFileAtomically(path, [&list](const std::function<void(std::string_view)>& write) {
        // One buffer of 1024 records, about 1 MB, is reused. The last chunk writes only its n
        // records, and an empty list writes nothing.
        constexpr size_t kChunk = 1024;
        std::string bytes(kChunk * kRecordSize, '\0');
        for (size_t from = 0; from < list.size(); from += kChunk) {
            const size_t n = std::min(kChunk, list.size() - from);
            for (size_t i = 0; i < n; ++i)
                EncodeRecord(list[from + i], list.codePage(), bytes.data() + i * kRecordSize);
            write(std::string_view(bytes.data(), n * kRecordSize));
        }
    });
}

void LoadResultsFile(const std::string& path, Wyniki& list) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("Cannot open file \"" + path + "\". " + std::strerror(errno));
    // Closes the descriptor on every exit, including each throw.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    off_t size = lseek(fd, 0, SEEK_END);
    if (size < 0 || lseek(fd, 0, SEEK_SET) != 0)
        throw std::runtime_error("Cannot read file \"" + path + "\". " + std::strerror(errno));
    // The list is cleared only after the file has opened and its size is known.
    list.clear();
    // A remainder shorter than one record is never read.
    size_t whole = static_cast<size_t>(size) / kRecordSize;
    if (whole == 0)
        throw std::runtime_error("Read beyond end of file \"" + path +
                                 "\": a results file holds records of 1036 bytes.");
    char rec[kRecordSize];
    for (size_t i = 0; i < whole; ++i) {
        size_t got = 0;
        // read may return fewer bytes than asked, or fail with EINTR, so each record is gathered
        // in a loop.
        while (got < kRecordSize) {
            ssize_t n = read(fd, rec + got, kRecordSize - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0)
                throw std::runtime_error("Cannot read file \"" + path + "\". " + std::strerror(errno));
            if (n == 0)
                throw std::runtime_error("Read beyond end of file \"" + path + "\".");
            got += static_cast<size_t>(n);
        }
        // append copies the texts out of rec, so the views DecodeRecord returns into rec are not
        // kept past this record.
        list.append(DecodeRecord(rec));
    }
}

} // namespace kwerda
