#pragma once
// Read-only access to the members of a zip archive, held in a file or in memory. Stored and deflated
// members are read whole, within a size limit the caller gives, and checked against their recorded size
// and CRC-32. Member names are looked up exactly as stored (path and letter case included) and are never
// turned into file-system paths.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace zrv::zip {

// A member bigger than this is refused whatever the archive declares, so a damaged or hostile archive
// cannot make the reader allocate without bound.
constexpr uint64_t kMaxMemberSize = 256ull * 1024 * 1024;

enum class OpenResult { Ok, CannotRead, InvalidZip };

// Absent: no member of that name. TooLarge: it records more bytes than the limit (nothing is inflated).
// Damaged: encrypted, of an unknown compression method, or not matching its recorded size and CRC-32.
enum class ReadResult { Ok, Absent, TooLarge, Damaged };

class ZipReader {
public:
    ZipReader() = default;
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    OpenResult open_file(const std::filesystem::path& path);
    // The bytes are not copied: they must outlive the reader.
    OpenResult open_memory(const uint8_t* data, size_t size);

    bool contains(const std::string& name) const;
    // The whole member when it holds at most `limit` bytes (never more than kMaxMemberSize); otherwise
    // `out` is left empty. Inflating stops at the recorded size, so a member that inflates to more than
    // it records costs no more than what it records.
    ReadResult read(const std::string& name, std::vector<uint8_t>& out, uint64_t limit = kMaxMemberSize);

private:
    struct Member {
        uint16_t flags = 0;
        uint16_t method = 0;
        uint32_t crc = 0;
        uint64_t compressed_size = 0;
        uint64_t size = 0;
        uint64_t local_header_offset = 0;
    };

    bool read_at(uint64_t offset, void* dst, size_t length);
    bool parse_central_directory();
    ReadResult read_member(const Member& member, uint64_t limit, std::vector<uint8_t>& out);

    std::ifstream file_;
    const uint8_t* memory_ = nullptr;
    uint64_t archive_size_ = 0;
    std::unordered_map<std::string, Member> members_;
};

}  // namespace zrv::zip
