/*
 * Lays out each member as a local header, name and body while collecting the central directory on
 * the side, then appends that directory and the end record. An ordinary compressed member gets its
 * body from raw_deflate, whereas zero_bomb prepares its own body with the CRC and size that belong
 * to it. The overrides in a ZipMember reach both of its headers alike, so the two copies agree
 * even when they are false.
 */
#pragma once
// Builds small zip archives in memory for tests: stored or deflated members, with the recorded CRC-32
// and sizes open to tampering so tests can make damaged archives.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

namespace zrv::test {

struct ZipMember {
    ZipMember(std::string member_name, std::vector<uint8_t> bytes, bool deflated = true,
              std::optional<uint32_t> crc = {}, std::optional<uint32_t> size = {})
        : name(std::move(member_name)), data(std::move(bytes)), deflate(deflated), recorded_crc(crc),
          recorded_size(size) {}
    std::string name;
    std::vector<uint8_t> data;
    bool deflate = true;
    std::optional<uint32_t> recorded_crc;   // default: the true CRC-32
    std::optional<uint32_t> recorded_size;  // default: the true size
    std::optional<std::vector<uint8_t>> stored_body;  // default: the data, deflated when `deflate`
};

inline std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

inline std::vector<uint8_t> raw_deflate(const std::vector<uint8_t>& data) {
    z_stream zs{};
    // Negative window bits ask zlib for a bare deflate stream, without the zlib header and
    // checksum that a zip member must not carry.
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so the single Z_FINISH call below has room to
    // complete.
    std::vector<uint8_t> out(deflateBound(&zs, uLong(data.size())));
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = uInt(data.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// A deflated member of `size` zero bytes that never holds them: one deflated run of zeros that ends on
// a byte boundary, repeated, then an empty final block; about a thousandth of `size`.
inline ZipMember zero_bomb(std::string name, uint32_t size) {
    constexpr uint32_t kRun = 1u << 16;
    const std::vector<uint8_t> zeros(kRun);
    auto deflated_run = [&](uint32_t n) {
        z_stream zs{};
        deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        // The bound is meant for a stream finished in one call; the 16 spare bytes leave room for
        // the marker that a full flush adds.
        std::vector<uint8_t> out(deflateBound(&zs, n) + 16);
        zs.next_in = const_cast<Bytef*>(zeros.data());
        zs.avail_in = n;
        zs.next_out = out.data();
        zs.avail_out = uInt(out.size());
        deflate(&zs, Z_FULL_FLUSH);  // byte-aligned, and no match reaches into the run before
        out.resize(zs.total_out);
        deflateEnd(&zs);
        return out;
    };
    const std::vector<uint8_t> run = deflated_run(kRun);
    const uLong run_crc = crc32(0, zeros.data(), kRun);
    std::vector<uint8_t> body;
    uLong crc = crc32(0, nullptr, 0);
    // Full runs reuse the one compressed above, and only a shorter tail is compressed anew:
    // 150,000 bytes become two runs of 65,536 and a tail of 18,928.
    for (uint32_t left = size; left > 0;) {
        const uint32_t n = std::min(left, kRun);
        const std::vector<uint8_t> part = n == kRun ? run : deflated_run(n);
        body.insert(body.end(), part.begin(), part.end());
        // Joins the two checksums from their values and the length of the second part, so the
        // zeros of a repeated run are not read again.
        crc = crc32_combine(crc, n == kRun ? run_crc : crc32(0, zeros.data(), n), n);
        left -= n;
    }
    body.push_back(0x03);  // final block, fixed codes, holding only its end code
    body.push_back(0x00);
    // The member's data is empty, so the CRC and size have to be recorded here; make_zip would
    // otherwise compute them from no bytes at all.
    ZipMember member(std::move(name), {}, true, uint32_t(crc), size);
    member.stored_body = std::move(body);
    return member;
}

inline std::vector<uint8_t> make_zip(const std::vector<ZipMember>& members) {
    std::vector<uint8_t> zip, cd;
    // Zip fields are little-endian: 0x0102 is written as 02 01.
    auto put16 = [](std::vector<uint8_t>& v, uint32_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); };
    auto put32 = [&](std::vector<uint8_t>& v, uint32_t x) { put16(v, x & 0xffff); put16(v, x >> 16); };
    for (const ZipMember& m : members) {
        // A ready-made body wins over the deflate flag, which then only selects the method number
        // written in the headers.
        std::vector<uint8_t> body = m.stored_body ? *m.stored_body : m.deflate ? raw_deflate(m.data) : m.data;
        uint32_t crc = m.recorded_crc.value_or(uint32_t(crc32(0, m.data.data(), uInt(m.data.size()))));
        uint32_t size = m.recorded_size.value_or(uint32_t(m.data.size()));
        // Taken before the local header is appended, since the central directory entry must point
        // at that header's first byte.
        uint32_t offset = uint32_t(zip.size());
        // The run of fields that both headers share, from the version needed to the extra field's
        // length. The compressed size is the body's real length, while the CRC and full size may
        // be overridden.
        auto common = [&](std::vector<uint8_t>& v) {
            put16(v, 20); put16(v, 0); put16(v, m.deflate ? 8 : 0); put16(v, 0); put16(v, 0x21);
            put32(v, crc); put32(v, uint32_t(body.size())); put32(v, size);
            put16(v, uint32_t(m.name.size())); put16(v, 0);
        };
        put32(zip, 0x04034b50);
        common(zip);
        zip.insert(zip.end(), m.name.begin(), m.name.end());
        zip.insert(zip.end(), body.begin(), body.end());
        put32(cd, 0x02014b50);
        put16(cd, 20);
        common(cd);
        put16(cd, 0); put16(cd, 0); put16(cd, 0); put32(cd, 0); put32(cd, offset);
        cd.insert(cd.end(), m.name.begin(), m.name.end());
    }
    uint32_t cd_offset = uint32_t(zip.size());
    zip.insert(zip.end(), cd.begin(), cd.end());
    put32(zip, 0x06054b50);
    put16(zip, 0); put16(zip, 0);
    put16(zip, uint32_t(members.size())); put16(zip, uint32_t(members.size()));
    put32(zip, uint32_t(cd.size())); put32(zip, cd_offset); put16(zip, 0);
    return zip;
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    // Binary mode keeps Windows from turning each 0x0A byte into two.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void write_text(const std::filesystem::path& path, const std::string& text) { write_bytes(path, bytes_of(text)); }

}  // namespace zrv::test
