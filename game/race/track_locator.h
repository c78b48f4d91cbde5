#pragma once
// Where a car is on the track, as the nearest-path search reads it: the car's track locator, the
// track's section and fallback tables, and the racing path's node table in the loaded track data.
#include <cstdint>

namespace zrv::game {

// The track locator (a sub-record of the car record, at CarRecord + 0x2F4).
namespace track_locator {
constexpr uint32_t section_number = 0x00;  // address of the u16 number of the car's current section
constexpr uint32_t section_record = 0x04;  // address of the track's section record
constexpr uint32_t position = 0x78;        // Vec3: the car's position
}  // namespace track_locator

// The track's section record.
namespace section_record {
constexpr uint32_t sections = 0x08;   // address of the section entries
constexpr uint32_t fallbacks = 0x18;  // address of the fallback entries
}  // namespace section_record

namespace section_entry {
constexpr uint32_t size = 20;
constexpr uint32_t path_node = 0x10;  // u16 path node number; kNoPathNode: use the fallback table
constexpr uint32_t segment = 0x12;    // u16 segment index, or the fallback entry's number
constexpr uint16_t kNoPathNode = 0xFFFF;
}  // namespace section_entry

namespace fallback_entry {
constexpr uint32_t size = 4;
constexpr uint32_t path_node = 0x00;  // u16
constexpr uint32_t segment = 0x02;    // u16
}  // namespace fallback_entry

// track_state's first word is the address of the loaded TrackData.
constexpr uint32_t track_state = 0x800821B0u;
namespace track_data {
constexpr uint32_t path_nodes = 0x4C;  // address of the table of PathNode addresses, by node number
}  // namespace track_data

}  // namespace zrv::game
