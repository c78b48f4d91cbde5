#pragma once
// The test kit's synthetic track: a TrackData model (part tables, layout lists, markers, shots, start
// grids, the light) compressed as the cartridge stores it, followed by one compressed resource per
// part item (collision-mesh sections, view sets, track sections, racing-line nodes, paths) with their
// per-layout blocks, placed in a synthetic cartridge image with the track's TrackDef. Values of our
// own; nothing here comes from a real game.
#include <array>
#include <cstdint>
#include <vector>

#include "tests/kit/synthetic_rom.h"

namespace zrv::test {

struct TrackPoint {
    float x, y, z;
};

struct MeshTriangle {
    std::array<uint16_t, 3> corners;
    std::array<uint8_t, 3> neighbours{};  // 0 = border edge of an ordinary triangle
    bool border = false;                  // a border triangle: its edges go through link `link`
    int16_t link = 0;
};
struct MeshVertex {
    TrackPoint position;
    uint16_t section, segment;  // section 0xFFFF: segment indexes the per-layout reference table
};
struct MeshSection {
    std::vector<MeshTriangle> triangles;
    std::vector<MeshVertex> vertices;
    std::vector<std::array<std::array<int16_t, 2>, 3>> links;  // per link, per edge: section, triangle
    std::vector<std::vector<std::array<uint16_t, 2>>> layout_refs;  // per layout: (section, segment) entries
};

struct TrackSectionSpec {
    std::vector<TrackPoint> points;               // n + 1 points
    std::vector<std::vector<uint16_t>> view_sets;  // per layout: the per-layout block (all the same size)
};
struct RacingLineSpec {
    std::vector<std::array<float, 2>> points;
    float speed = 1.0f, other = 2.0f;
};
struct PathSpec {
    uint32_t flags = 0;
    std::vector<TrackPoint> points;
};
struct MarkerSpec {
    TrackPoint a, b;
    uint32_t flags = 0;
    uint16_t excluded_layouts = 0;
};

// A drawn track segment (a view-set item): a mesh in 1/32 world units about its centre, whose last
// eight vertices (the box the view test reads) are added from the extent of the others; faces of
// three or four corners shaded by colour words (RGBA), drawn with the state blocks of the track.
struct SegmentFace {
    std::vector<uint16_t> corners;  // three or four vertex numbers
    uint16_t colour = 0;            // colour word of every corner
    uint8_t state = 0;              // entry of the state tables
};
struct SegmentModel {
    TrackPoint centre;
    std::vector<std::array<int16_t, 3>> vertices;
    std::vector<SegmentFace> faces;
    std::vector<uint32_t> colours;
};

struct TrackDesign {
    int32_t layouts = 2;
    std::vector<MeshSection> meshes;
    int32_t view_sets = 0;
    std::vector<SegmentModel> segments;  // the first view sets' meshes; the others have none
    // Blocks of display-processor command pairs (first word, second word) that the faces' state
    // numbers name, the same in the near and far state tables.
    std::vector<std::vector<std::array<uint32_t, 2>>> state_blocks;
    std::vector<TrackSectionSpec> sections;
    std::array<std::vector<RacingLineSpec>, 4> racing_lines;
    std::vector<PathSpec> paths;
    // Per part (0 mesh, 1 view sets, 2 sections, 3..6 racing lines, 7 paths), per layout: item numbers.
    std::array<std::vector<std::vector<uint16_t>>, 8> layout_lists;
    std::vector<MarkerSpec> markers;
    int32_t shots = 2;
    TrackPoint light{0.0f, 0.6f, 0.8f};
    // Points A and B of the start grid's slots (both grids alike); none: both grids filled with a
    // running count of halves, slot by slot.
    std::vector<std::array<TrackPoint, 2>> start_grid;
};

// Three layouts (the third as the first) over three sections of lengths 10, 20 and 30 (a ring), two mesh sections, one racing
// line of one node and one of two, a view set, a path that follows the track and three markers whose
// middle one does not exist in layout 1.
TrackDesign default_track_design();

struct SyntheticTrack {
    TrackDesign design;
    std::vector<uint8_t> model;  // unpacked TrackData
    uint32_t model_rom = 0;      // set by place_synthetic_track
};

SyntheticTrack build_synthetic_track(const TrackDesign& design);
// Places the model and the items from `rom_offset` on and the TrackDef of `track`; returns the first
// free offset behind them.
uint32_t place_synthetic_track(SyntheticRom& rom, SyntheticTrack& track, uint32_t rom_offset, uint32_t track_number);
// The TrackDef's model address, written straight into game memory (for cases that do not boot).
void seed_track_def(uint8_t* rdram, const SyntheticTrack& track, uint32_t track_number);

}  // namespace zrv::test
