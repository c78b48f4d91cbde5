/*
 * Both ways of opening end in parse_central_directory, which finds the end record, walks the
 * central directory and fills members_. Later lookups go by that map and return to the archive
 * only for a member's local header and data. read_at bounds and serves reads from either source,
 * but inflating from memory points zlib straight at the bytes. File reads share one stream
 * position and one set of state bits, so concurrent reads on one reader would disturb each other.
 * An open call has to come before any read.
 */
#include "kit/zip/zip_reader.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace zrv::zip {
namespace {

constexpr uint32_t kEndOfCentralDirSig = 0x06054b50;
constexpr uint32_t kCentralHeaderSig = 0x02014b50;
constexpr uint32_t kLocalHeaderSig = 0x04034b50;
constexpr size_t kEndOfCentralDirSize = 22;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kMaxCommentSize = 0xffff;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kFlagEncrypted = 1;
// Deflate cannot expand its input by more than about 1032 times; a member claiming more is damaged.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr size_t kChunk = 64 * 1024;

// Fields are assembled byte by byte, so little-endian values read the same on any host and at any
// alignment: bytes 50 4b give 0x4b50.
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift, because a byte of 0x80 or more shifted left by 24 would
// not fit a signed int.
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

}  // namespace

OpenResult ZipReader::open_file(const std::filesystem::path& path) {
    file_.open(path, std::ios::binary);
    if (!file_.is_open()) return OpenResult::CannotRead;
    file_.seekg(0, std::ios::end);
    std::streamoff end = file_.tellg();
    // tellg gives -1 on failure, which must not reach the unsigned size.
    if (end < 0) return OpenResult::CannotRead;
    archive_size_ = uint64_t(end);
    return parse_central_directory() ? OpenResult::Ok : OpenResult::InvalidZip;
}

OpenResult ZipReader::open_memory(const uint8_t* data, size_t size) {
    // A null pointer with size 0 gets past this test and is refused by the parser as shorter than
    // an end record.
    if (data == nullptr && size != 0) return OpenResult::InvalidZip;
    memory_ = data;
    archive_size_ = size;
    return parse_central_directory() ? OpenResult::Ok : OpenResult::InvalidZip;
}

bool ZipReader::read_at(uint64_t offset, void* dst, size_t length) {
    // Written as a subtraction because offset + length could wrap. With a size of 100 and offset
    // 90, a length of 10 passes and 11 fails.
    if (offset > archive_size_ || length > archive_size_ - offset) return false;
    // Returns before dst is touched, since the data() of an empty vector may be null.
    if (length == 0) return true;
    if (memory_ != nullptr) {
        std::memcpy(dst, memory_ + offset, length);
        return true;
    }
    // A short or failed read leaves error bits set, and they would make later reads fail too.
    file_.clear();
    file_.seekg(std::streamoff(offset));
    file_.read(static_cast<char*>(dst), std::streamsize(length));
    return file_.good() && size_t(file_.gcount()) == length;
}

bool ZipReader::parse_central_directory() {
    members_.clear();
    if (archive_size_ < kEndOfCentralDirSize) return false;
    // The end record sits at the very end, followed only by its comment.
    size_t tail_size = size_t(std::min<uint64_t>(archive_size_, kEndOfCentralDirSize + kMaxCommentSize));
    uint64_t tail_offset = archive_size_ - tail_size;
    std::vector<uint8_t> tail(tail_size);
    if (!read_at(tail_offset, tail.data(), tail_size)) return false;
    const uint8_t* end_record = nullptr;
    // Searches backwards so that the last matching record wins. The decrement sits in the test, so
    // the unsigned index stops at 0 without wrapping: a 30-byte tail tries positions 8 down to 0.
    for (size_t pos = tail_size - kEndOfCentralDirSize + 1; pos-- > 0;) {
        const uint8_t* p = tail.data() + pos;
        // Signature bytes may also occur inside the comment, so a match counts only if its own
        // comment length fits in the tail.
        if (u32(p) == kEndOfCentralDirSig && pos + kEndOfCentralDirSize + u16(p + 20) <= tail_size) {
            end_record = p;
            break;
        }
    }
    if (end_record == nullptr) return false;
    uint16_t disk = u16(end_record + 4), cd_disk = u16(end_record + 6);
    uint16_t entries_here = u16(end_record + 8), entries = u16(end_record + 10);
    uint32_t cd_size = u32(end_record + 12), cd_offset = u32(end_record + 16);
    // Archives split over several disks and 64-bit archives are not supported.
    if (disk != 0 || cd_disk != 0 || entries_here != entries) return false;
    // All-ones fields are how a 64-bit archive says the real value is stored elsewhere.
    if (entries == 0xffff || cd_size == 0xffffffffu || cd_offset == 0xffffffffu) return false;
    uint64_t end_record_offset = tail_offset + uint64_t(end_record - tail.data());
    // Summed in 64 bits so it cannot wrap. This also bounds cd_size by the archive's size before
    // the buffer is allocated.
    if (uint64_t(cd_offset) + cd_size > end_record_offset) return false;
    // Each entry takes at least 46 bytes, so 3 entries need a directory of 138 or more.
    if (uint64_t(entries) * kCentralHeaderSize > cd_size) return false;

    std::vector<uint8_t> cd(cd_size);
    if (!read_at(cd_offset, cd.data(), cd_size)) return false;
    size_t pos = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        if (cd_size - pos < kCentralHeaderSize) return false;
        const uint8_t* h = cd.data() + pos;
        if (u32(h) != kCentralHeaderSig) return false;
        size_t name_len = u16(h + 28), extra_len = u16(h + 30), comment_len = u16(h + 32);
        size_t record = kCentralHeaderSize + name_len + extra_len + comment_len;
        // Keeps the name inside the buffer and pos at or below cd_size, which the subtractions in
        // this loop rely on.
        if (cd_size - pos < record) return false;
        Member m;
        m.flags = u16(h + 8);
        m.method = u16(h + 10);
        m.crc = u32(h + 16);
        m.compressed_size = u32(h + 20);
        m.size = u32(h + 24);
        m.local_header_offset = u32(h + 42);
        std::string name(reinterpret_cast<const char*>(h + kCentralHeaderSize), name_len);
        // With a repeated name the first entry is the one that counts.
        members_.emplace(std::move(name), m);
        pos += record;
    }
    return true;
}

bool ZipReader::contains(const std::string& name) const { return members_.count(name) != 0; }

ReadResult ZipReader::read(const std::string& name, std::vector<uint8_t>& out, uint64_t limit) {
    out.clear();
    auto it = members_.find(name);
    ReadResult result = it == members_.end() ? ReadResult::Absent : read_member(it->second, limit, out);
    if (result != ReadResult::Ok) {
        // read_member can fail after filling part of the buffer, so unverified bytes are dropped
        // here.
        out.clear();
        out.shrink_to_fit();
    }
    return result;
}

ReadResult ZipReader::read_member(const Member& m, uint64_t limit, std::vector<uint8_t>& out) {
    // The limit is settled on the recorded size before a byte is inflated: the output buffer is that
    // size, and inflating ends with it.
    if (m.size > std::min(limit, kMaxMemberSize)) return ReadResult::TooLarge;
    if (m.flags & kFlagEncrypted) return ReadResult::Damaged;
    if (m.method == kMethodStored) {
        // The copy below reads m.size bytes while the bounds check uses compressed_size, so the
        // two must agree.
        if (m.compressed_size != m.size) return ReadResult::Damaged;
    } else if (m.method == kMethodDeflate) {
        // Ten compressed bytes may claim up to 10320. The product fits in 64 bits because the
        // archive's size fields are 32-bit.
        if (m.size > m.compressed_size * kMaxDeflateRatio) return ReadResult::Damaged;
    } else {
        return ReadResult::Damaged;
    }
    uint8_t local[kLocalHeaderSize];
    if (!read_at(m.local_header_offset, local, sizeof local) || u32(local) != kLocalHeaderSig)
        return ReadResult::Damaged;
    // The local header has its own name and extra lengths, which may differ from the central
    // entry's. With a header at 0, a 5-byte name and no extra field, data starts at 35.
    uint64_t data_offset = m.local_header_offset + kLocalHeaderSize + u16(local + 26) + u16(local + 28);
    // The in-memory path below bypasses read_at and depends on this check.
    if (data_offset > archive_size_ || m.compressed_size > archive_size_ - data_offset) return ReadResult::Damaged;

    out.resize(size_t(m.size));
    if (m.method == kMethodStored) {
        if (!read_at(data_offset, out.data(), out.size())) return ReadResult::Damaged;
    } else {
        z_stream zs{};
        // Negative window bits select raw deflate, as zip members carry no zlib header or trailer.
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return ReadResult::Damaged;
        std::vector<uint8_t> chunk(memory_ != nullptr ? 0 : kChunk);
        uint8_t spare = 0;  // lets inflate show output beyond the declared size
        // An empty member still has a stream to finish, and inflate needs a non-null output
        // pointer for it.
        zs.next_out = out.empty() ? &spare : out.data();
        zs.avail_out = out.empty() ? 1 : uInt(out.size());
        uint64_t consumed = 0;
        int status = Z_OK;
        while (status == Z_OK) {
            if (zs.avail_in == 0) {
                // A 150000-byte member in a file is fed as 65536, 65536 and 18928 bytes.
                size_t n = size_t(std::min<uint64_t>(kChunk, m.compressed_size - consumed));
                // Input ran out before the stream ended; status is still Z_OK, so the member
                // counts as damaged.
                if (n == 0) break;
                if (memory_ != nullptr) {
                    zs.next_in = const_cast<Bytef*>(memory_ + data_offset + consumed);
                } else {
                    if (!read_at(data_offset + consumed, chunk.data(), n)) break;
                    zs.next_in = chunk.data();
                }
                zs.avail_in = uInt(n);
                consumed += n;
            }
            if (zs.avail_out == 0) {
                // True only while output still goes to out; once spare is full as well, the loop
                // gives up. A member recorded as 5 bytes that has a sixth to give puts it in
                // spare, and total_out no longer matches.
                if (!out.empty() && zs.next_out == out.data() + out.size()) {
                    // Declared size reached: only a stream that ends here is sound.
                    zs.next_out = &spare;
                    zs.avail_out = 1;
                } else {
                    break;
                }
            }
            status = inflate(&zs, Z_NO_FLUSH);
        }
        bool whole = status == Z_STREAM_END && zs.total_out == m.size;
        // Every break above leads here, so zlib's state is released before the damaged return.
        inflateEnd(&zs);
        if (!whole) return ReadResult::Damaged;
    }
    return crc32(0, out.data(), uInt(out.size())) == m.crc ? ReadResult::Ok : ReadResult::Damaged;
}

}  // namespace zrv::zip
