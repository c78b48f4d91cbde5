// A drawn car's parts into block chains: the parts in an order chosen by where the camera stands,
// each with a state block holding only what differs from the part drawn before, a reflection pass
// over the body, and lead and tail blocks that load the palettes and set the translucency once per
// car. The chains wait in the car record for the deferred car list.
#include <bitset>
#include <cmath>

#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/frame_allocators.h"
#include "game/kernel/math_types.h"
#include "game/kernel/vec3.h"
#include "game/module_lists.h"
#include "game/race/body_axes.h"
#include "game/render/car_drawing.h"
#include "game/render/deferred_cars.h"
#include "game/render/display_list_format.h"
#include "game/render/lamp_markers.h"
#include "game/render/mesh_layout.h"
#include "game/render/model_emitters.h"
#include "game/render/ordering_chains.h"
#include "game/render/prim_blocks.h"
#include "game/render/rsp_signals.h"
#include "game/render/transform_queue.h"
#include "game/render/view_passes.h"
#include "game/render/view_records.h"
#include "game/render/view_words.h"
#include "runtime/src/capped_warning.h"

namespace zrv::game {

namespace cdw = car_draw;
namespace cmd = car_model_draw;
namespace me = model_emit;
namespace sv = screen_vertex;
using recomp::load_f32;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u16;
using recomp::store_u32;

namespace {

// Game data of the renderer: part orders, materials, mode commands, fixed state blocks.
constexpr uint32_t kPartOrderFull = 0x8007EF60, kPartOrderFullBytes = 96;
// Sixteen bytes hold eight entries per camera region, end word included; the full orders have 48.
constexpr uint32_t kPartOrderReduced = 0x8007F628, kPartOrderReducedBytes = 16;
constexpr uint32_t kPartMaterials = 0x8007F754, kMaterialBytes = 8;
constexpr uint32_t kPartMaterialIndex = 0x8007F7AC;
constexpr uint32_t kModeCommandsA[2] = {0x8007F7D8, 0x8007F808};  // opaque, translucent
constexpr uint32_t kModeCommandsB[2] = {0x8007F838, 0x8007F878};
constexpr uint32_t kSlotLoadBlocks = 0x8007F8B8, kSlotLoadBlockBytes = 32;
constexpr uint32_t kCarLeadBlock = 0x8007F9A0;
constexpr uint32_t kGroundLeadBlock = 0x8007FA08;
constexpr uint32_t kWheelSpeedTable = 0x8007FA30, kWheelSpeedEntryBytes = 8;
constexpr uint32_t kCarTailBlock = 0x8007FA58;
// (0x8007FA58 - 0x8007FA30) / 8 = 5 entries. The count rests on the tail block lying directly
// after the table.
constexpr uint32_t kWheelSpeedEntries = (kCarTailBlock - kWheelSpeedTable) / kWheelSpeedEntryBytes;

// Car model and record words.
constexpr uint32_t kTextureSet = 0x9C, kWheelTextureSet = 0xC4, kTextureBlocks = 0x04;
constexpr uint32_t kBoundsMinX = 0x2BC, kBoundsMinY = 0x2C0, kBoundsMaxX = 0x2C8, kBoundsMaxY = 0x2CC, kBoundsMaxZ = 0x2D0;
// A palette is 32 bytes, sixteen 16-bit colours, so palette 6 starts 192 bytes in.
constexpr uint32_t kAllPalettes = car_record::kPalettes, kPalette6 = car_record::kPalettes + 6 * 32;
constexpr uint32_t kOpacity = car_record::kDrawWord;
constexpr uint32_t kRoadSpeed = 0x3A0;  // f32: its magnitude picks the wheel texture
constexpr uint32_t kCarPosition = car_record::kPosition;

// Compared against the whole entry before its flag bits are masked off, so these two values cannot
// serve as part numbers.
constexpr uint16_t kListEnd = 0x1000, kReflectionMarker = 0x1001;
constexpr uint16_t kPartBits = 0x1FFF, kNoReflection = 0x8000;
constexpr uint32_t kHighlightBit = 0x4000;
// Opacities of 252 and up are drawn as opaque; anything lower takes the translucent commands and
// the depth shift.
constexpr int32_t kOpaque = 252;
constexpr uint32_t kBucketOffset = 33;
constexpr int32_t kTranslucentDepthShift = 8;
// A starting state for the comparisons in draw_part. Colour 1 has alpha 0, while the part colours
// have alpha 0xFF, so the first part is sure to write its colour.
constexpr uint32_t kInitialMode = 0x00000200, kNoColour = 1;
constexpr uint32_t kReflectionMode = 0x00040600;
constexpr uint32_t kWheelMode = 0x01020400, kDetailMode = 0x01020200;
constexpr uint32_t kTranslucentKind1Mode = 0x01000000;

// Display-processor words of the blocks the renderer writes.
constexpr uint32_t kTileSync = 0xE8000000;
constexpr uint32_t kReflectionTile0 = 0xF54004C0, kReflectionTile1 = 0x000D4150;
constexpr uint32_t kSetTileSize = 0xF2000000;
constexpr uint32_t kPrimColour = 0xFA001700;
constexpr uint32_t kCycleTwo = 0x00100000;
constexpr uint32_t kSetImage16 = 0xFD100000;
constexpr uint32_t kLoadBlock7 = 0x070FF000;
constexpr uint32_t kEnvColour = 0xFB000000;
constexpr uint32_t kTranslucentRender = 0xC81041C8;
constexpr uint32_t kCombineWord0 = 0xFCFFFFFF, kCombineWord1 = 0xFFFFFA38;
constexpr uint32_t kTile6 = 0xF5000160, kTile6Back = 0xF5000100, kTile6Word = 0x06000000;
constexpr uint32_t kLoadPalette = 0xF0000000, kPalette16 = 0x0603C000, kPalette112 = 0x061BC000;
constexpr uint32_t kTile7 = 0xF5100000, kTile7Word = 0x07000000;
constexpr uint32_t kStateBlockBytes = 64, kReflectionBlockBytes = 32;
constexpr uint32_t kLeadWords = 20, kGroundLeadWords = 12;

recomp::CappedWarning warn_wheel_speed(2);

// A mode word packs three selectors: the cycle type in bits 24 to 31 and the indices into the two
// command tables in bits 16 to 23 and 8 to 15. 0x01020400 reads as cycle 1, index 2 and index 4.
uint32_t car_byte_field(uint32_t mode, unsigned shift) { return mode >> shift & 0xFF; }

// Commands written one after another into a block of game memory.
struct CommandWriter {
    uint8_t* rdram;
    uint32_t at;
    void put(uint32_t w0, uint32_t w1) {
        store_u32(rdram, at, w0);
        store_u32(rdram, at + 4, w1);
        at += 8;
    }
    // Copies a ready-made two-word command from game data.
    void copy(uint32_t command) { put(load_u32(rdram, command), load_u32(rdram, command + 4)); }
};

// Blocks below the context's allocation pointer, refused once one would start below the main list.
struct ContextBlocks {
    uint8_t* rdram;
    bool full = false;
    // Lowers the context's allocation pointer and returns the new top as the block's address, or 0
    // on refusal. A refusal is remembered, so a smaller request afterwards is refused too and the
    // car stops as a whole.
    uint32_t take(uint32_t bytes) {
        const uint32_t top = load_u32(rdram, me::kContext + me::kAllocation);
        if (full || top - bytes < load_u32(rdram, display_list_words::kMainListHead)) {
            full = true;
            return 0;
        }
        store_u32(rdram, me::kContext + me::kAllocation, top - bytes);
        return top - bytes;
    }
};

// The fog colour, environment colour and translucency that every lead block of the car starts with.
void put_car_colours(uint8_t* rdram, CommandWriter& w, uint32_t shading, int32_t opacity) {
    const uint32_t view = load_u32(rdram, view_words::kCurrentView);
    const uint32_t fog = view + view_words::kFogColour;
    // The shading intensity, reduced by the opacity, becomes the fog alpha: 31 at opacity 255
    // gives 31 * 255 >> 8 = 30.
    const uint32_t j = shading >> 24;
    w.put(dl::kFogColor, load_u8(rdram, fog) << 24 | load_u8(rdram, fog + 1) << 16 | load_u8(rdram, fog + 2) << 8 |
                             ((j * static_cast<uint32_t>(opacity)) >> 8 & 0xFF));
    w.put(kEnvColour, static_cast<uint32_t>(opacity) & 0xFF);
    // A translucent car needs three more commands, which switch to two-cycle mode and set its
    // blending and combiner.
    if (opacity < kOpaque) {
        w.put(dl::kCycleType, kCycleTwo);
        w.put(dl::kRenderMode, kTranslucentRender);
        w.put(kCombineWord0, kCombineWord1);
    }
}

// The chain that ends at the context's last link: terminated, its tail kept in the car record.
void close_chain(uint8_t* rdram, uint32_t car, uint32_t tail_word) {
    // The last link is the address of a link word, not of a block. For a chain without blocks it
    // is the head word itself, so the same code closes both.
    const uint32_t last = load_u32(rdram, me::kContext + me::kLastLink);
    store_u32(rdram, car + tail_word, last);
    store_u32(rdram, last, dl::kEmptyChain);
}

void commit_block_top(uint8_t* rdram) {
    // Block allocation moved just the context's copy of the pointer; this hands it back to the
    // frame pool, rounded down to 16 bytes. It has to run before something else allocates from the
    // pool.
    store_u32(rdram, frame_pool::kDlBlockTop, load_u32(rdram, me::kContext + me::kAllocation) & ~15u);
}

void empty_ground_chain(uint8_t* rdram, uint32_t car) {
    store_u32(rdram, car + cdw::kGroundChain, dl::kEmptyChain);
    // The tail points at the head word, the same form close_chain leaves for a chain with no
    // links, so code that joins chains by their tail needs no special case.
    store_u32(rdram, car + cdw::kGroundChainTail, car + cdw::kGroundChain);
}

// Without room in the block area for its lead or tail block the ground model is left out: the car
// keeps an empty ground chain.
void draw_ground_model(uint8_t* rdram, CpuContext* ctx, uint32_t car, uint32_t ground, uint32_t shading, int32_t opacity) {
    // The lead block is reserved first because the faces' state words refer to its address. Its
    // commands are written near the end, once the block is linked in.
    call_game(rdram, ctx, dl_alloc_words, kGroundLeadWords);
    const uint32_t w2 = result_u32(ctx);
    if (w2 == 0) return empty_ground_chain(rdram, car);
    const uint32_t c = me::kContext;
    // Two loads: the instance gives the address of a word in the car record, and that word gives
    // the mesh.
    const uint32_t mesh = load_u32(rdram, load_u32(rdram, ground + model_instance::kMeshWord));
    const uint32_t faces = load_u32(rdram, mesh + mesh_record::kFaces);
    store_u32(rdram, car + cdw::kGroundChain, dl::kEmptyChain);
    store_u32(rdram, c + me::kLastLink, car + cdw::kGroundChain);
    store_u32(rdram, c + me::kStateWords, kGroundLeadBlock);
    store_u32(rdram, c + me::kStateWords + 4, 0);
    store_u32(rdram, c + me::kStateWords + 8, w2);
    store_u32(rdram, c + me::kFirstFace, faces);
    // One past the last face, so a mesh without faces has equal start and end.
    store_u32(rdram, c + me::kFacesEnd, faces + mesh_face::kBytes * load_u32(rdram, mesh + mesh_record::kFaceCount));
    store_u32(rdram, c + me::kVertices, load_u32(rdram, ground + model_instance::kScreenVertices));
    store_u32(rdram, c + me::kCoordinates, load_u32(rdram, mesh + mesh_record::kTextureWords));
    store_u32(rdram, c + me::kAllocation, load_u32(rdram, frame_pool::kDlBlockTop));
    call_game(rdram, ctx, emit_textured_faces, c);
    commit_block_top(rdram);
    close_chain(rdram, car, cdw::kGroundChainTail);
    // Puts the lead state at the head of a chain whose faces are already linked, so it takes
    // effect before them. The three state words match those the faces were given.
    call_game(rdram, ctx, ot_insert_state, car + cdw::kGroundChain, kGroundLeadBlock, 0u, w2);
    if (result_u32(ctx) == 0) return empty_ground_chain(rdram, car);
    CommandWriter w{rdram, w2};
    put_car_colours(rdram, w, shading, opacity);
    w.put(dl::kEndBlock, 0);
    call_game(rdram, ctx, ot_append_state, car + cdw::kGroundChainTail, kCarTailBlock, 0u, 0u);
    // A chain that could not get its tail block is emptied, not kept half finished.
    if (result_u32(ctx) == 0) empty_ground_chain(rdram, car);
}

// What a part is drawn with; kinds 1 and 5 and up take some or all of it from the part before.
struct PartSetup {
    // drawn is the index into the car model's part table whose mesh is used, and kind 4 makes it
    // differ from the part number in the list. A texture_set of 0 means no texture.
    uint32_t mode, texture_set, texture, slot, colour, drawn;
};

}  // namespace

// Turns the camera position into the car's own axes and sorts it into one of 18 regions around the
// bounding box, then copies that region's part order to the caller's list.
void select_part_order(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0), list = arg_word(rdram, ctx, 1);
    const uint32_t camera = arg_word(rdram, ctx, 2);
    const int32_t level = arg_s32(rdram, ctx, 3);
    Vec3 d;
    {
        // The vector sits at 0x10, above the argument area of the calls made here, and is read out
        // before the frame is released.
        GameStackFrame frame(ctx, 0x20);
        const uint32_t v = frame.at(0x10);
        call_game(rdram, ctx, vec3_sub, v, camera + camera::kPosition, car + kCarPosition);
        call_game(rdram, ctx, vec3_unrotate_by_mtx, v, v, car + car_record::kMatrix);
        d = load_vec3(rdram, v);
    }
    // The x side adds 0, 3 or 6, the y side 0, 1 or 2, and a camera above the box 9. A camera
    // beyond the maximum x, between the y bounds and above the box gives 0 + 1 + 9 = 10.
    uint32_t r = d.x < load_f32(rdram, car + kBoundsMinX) ? 6 : (d.x < load_f32(rdram, car + kBoundsMaxX) ? 3 : 0);
    if (d.y < load_f32(rdram, car + kBoundsMaxY)) r += d.y < load_f32(rdram, car + kBoundsMinY) ? 2 : 1;
    if (d.z > load_f32(rdram, car + kBoundsMaxZ)) r += 9;
    const uint32_t from = level == 0 ? kPartOrderFull + kPartOrderFullBytes * r : kPartOrderReduced + kPartOrderReducedBytes * r;
    // The copy includes the end word and has no other limit, so each order in the tables must be
    // terminated and the list must have room for 48 entries.
    for (uint32_t k = 0;; k++) {
        const uint16_t e = load_u16(rdram, from + 2 * k);
        store_u16(rdram, list + 2 * k, e);
        if (e == kListEnd) break;
    }
}

// Entry point for a queued draw item: the item carries just the payload, and the car is taken from
// it.
void draw_car_model_node(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t payload = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, draw_car_model, load_u32(rdram, payload + cmd::kCar), payload);
}

// Waits for the car's transforms, derives its bucket and extents, emits the parts into a chain and
// wraps that chain in lead and tail blocks. The car joins the deferred list at the very end, so
// every early return leaves it undrawn in this view and without the drawn mark.
void draw_car_model(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0), payload = arg_word(rdram, ctx, 1);
    const uint32_t c = me::kContext;
    // The screen vertices read below are written by the signal processor; draw_car queued that
    // work and its closing signal.
    wait_rsp_signal(rdram, ctx);

    const uint32_t body = load_u32(rdram, payload + cmd::kBody);
    const uint32_t body_mesh = load_u32(rdram, load_u32(rdram, body + model_instance::kMeshWord));
    const uint32_t n = load_u32(rdram, body_mesh + mesh_record::kVertexCount);
    const uint32_t screen = load_u32(rdram, body + model_instance::kScreenVertices);
    auto vertex = [&](uint32_t k) { return screen + sv::kBytes * k; };
    const int32_t buckets = load_s32(rdram, display_list_words::kOtableBucketCount);
    // The mesh's last vertex is the car's centre, and its depth picks the bucket: depth 320 gives
    // 3 * 320 / 32 + 33 = 63. A result past the table drops the car; a negative one is held at 0.
    const int32_t b = div_s32(3 * load_s16(rdram, vertex(n - 1) + sv::kViewZ), 32) + static_cast<int32_t>(kBucketOffset);
    if (b >= buckets) return;
    const int32_t bucket = b < 0 ? 0 : b;
    const uint32_t alpha = load_u8(rdram, vertex(n - 1) + sv::kAlpha);
    store_u32(rdram, c + me::kAlpha, alpha);

    // Sideways extents from the four reference points before the centre; ties keep the first.
    int32_t left_x = load_s16(rdram, vertex(n - 2) + sv::kXY), left_z = load_s16(rdram, vertex(n - 2) + sv::kViewZ);
    int32_t right_x = left_x, right_z = left_z;
    // Reads the vertices n - 3 to n - 5, so a body mesh must end with these reference points and
    // have at least five vertices.
    for (uint32_t back = 3; back <= 5; back++) {
        const uint32_t k = n - back;
        const int32_t x = load_s16(rdram, vertex(k) + sv::kXY), z = load_s16(rdram, vertex(k) + sv::kViewZ);
        if (x < left_x) left_x = x, left_z = z;
        if (x > right_x) right_x = x, right_z = z;
    }
    const int32_t opacity = load_s32(rdram, car + kOpacity);
    // Both depths are lowered by the same amount, so the slope between the two sides does not
    // change.
    if (opacity < kOpaque) left_z -= kTranslucentDepthShift, right_z -= kTranslucentDepthShift;
    store_s32(rdram, car + cdw::kLeftX, left_x);
    store_s32(rdram, car + cdw::kLeftDepth, left_z);
    store_s32(rdram, car + cdw::kRightX, right_x);
    store_s32(rdram, car + cdw::kRightDepth, right_z);

    const uint32_t old_shading = load_u32(rdram, payload + cmd::kShading);
    // Fades the shading by the centre vertex's alpha: 63 at alpha 128 gives 63 * 128 >> 8 = 31.
    // The low byte is kept, so a shaded car still has a non-zero word when the intensity fades to
    // 0.
    const uint32_t j = ((old_shading >> 24) * (256 - alpha)) >> 8;
    const uint32_t shading = j * 0x01010100u | (old_shading & 0xFF);
    store_u32(rdram, payload + cmd::kShading, shading);
    // Turns the depth order round: with 512 buckets, 63 is stored as 448.
    store_s32(rdram, car + cdw::kBucket, buckets - bucket - 1);

    store_u32(rdram, c + me::kAllocation, load_u32(rdram, frame_pool::kDlBlockTop));
    store_u32(rdram, car + cdw::kBodyChain, dl::kEmptyChain);
    // The head word serves as the first link, so the first block emitted attaches to it without a
    // special case.
    store_u32(rdram, c + me::kLastLink, car + cdw::kBodyChain);

    uint32_t flags = load_u32(rdram, payload + cmd::kFlags);
    int32_t level = 0;
    if (load_u32(rdram, car_drawing::kDrawModeWord) != 0) {
        // The highest of the three low bits wins. The view's minimum can then raise the level but
        // not lower it.
        level = (flags & 4) ? 3 : (flags & 2) ? 2 : (flags & 1) ? 1 : 0;
        const int32_t lowest = load_s32(rdram, view_pass::kModelLodMin);
        if (level < lowest) level = lowest;
        // A car raised to level 3 also takes on that level's flag, because the material masks
        // below test the flags and not the level.
        if (level == 3) flags |= 4;
    }
    GameStackFrame frame(ctx, 0x70);
    // 0x10 + 96 bytes fill the 0x70 frame exactly, which is the room a full part order needs.
    const uint32_t list = frame.at(0x10);
    call_game(rdram, ctx, select_part_order, car, list, load_u32(rdram, view_pass::kDrawCamera), level);

    ContextBlocks blocks{rdram};
    const uint32_t reflection_coords = load_u32(rdram, body + model_instance::kReflection);
    uint32_t reflection_block = 0;
    if (reflection_coords != 0) {
        reflection_block = blocks.take(kReflectionBlockBytes);
        if (reflection_block != 0) {
            const uint32_t s = load_u32(rdram, view_pass::kSkyScroll);
            CommandWriter w{rdram, reflection_block};
            w.put(kTileSync, 0);
            w.put(kReflectionTile0, kReflectionTile1);
            // The tile window slides with the sky's scroll, each edge wrapped to 12 bits: a scroll
            // of 10 puts the edges at 12 and 136. In quarter texels that spans a 32-texel tile.
            w.put(kSetTileSize | ((s + 2) & 0xFFF) << 12 | 0x102, ((s + 0x7E) & 0xFFF) << 12 | 0x202);
            w.put(dl::kEndBlock, 0);
            call_game(rdram, ctx, prepare_reflection_coords, body);
        }
    }

    const uint32_t model = load_u32(rdram, car + car_record::kModel);
    uint32_t wheel_set = 0, wheel_texture = 0;
    // Other levels leave wheel_set at 0, which draw_part takes as untextured.
    if (level == 0 && (flags & car_draw_flags::kNoPlacedParts) == 0) {
        // The magnitude makes reversing pick the same wheel texture as driving forward. The search
        // stops at the first threshold not below it: with thresholds 5 and 20, a speed of 12 takes
        // the second entry.
        const float s = std::fabs(load_f32(rdram, car + kRoadSpeed));
        uint32_t e = kWheelSpeedTable;
        uint32_t k = 0;
        while (load_f32(rdram, e) < s && k + 1 < kWheelSpeedEntries) e += kWheelSpeedEntryBytes, k++;
        if (load_f32(rdram, e) < s) {
            // The table ends with a threshold above every speed; a speed past it keeps the last entry.
            warn_wheel_speed("[desenho] velocidade %g alem da tabela de rodas; ultima entrada usada\n", static_cast<double>(s));
        }
        // The half-word at +4 chooses which texture set is used, the one at +6 the texture within
        // it.
        wheel_set = model + (load_u16(rdram, e + 4) != 0 ? kWheelTextureSet : kTextureSet);
        wheel_texture = load_u16(rdram, e + 6);
    }
    const int translucent = opacity < kOpaque ? 1 : 0;
    const uint32_t kind1_mode = translucent ? kTranslucentKind1Mode : 0;
    uint32_t palette_slots = 0;
    const uint32_t highlight = load_u32(rdram, view_pass::kModelDrawSwitch) != 0 && shading != 0 ? kHighlightBit : 0;
    const uint32_t base_colour = load_u32(rdram, payload + cmd::kBaseColour);
    const uint32_t part_entries = load_u32(rdram, payload + cmd::kParts);

    // The cur_ values describe the state last linked into the chain, while prev below is the last
    // part taken from the list. They differ when a part emits no faces. pending is a block that
    // was taken but not yet referenced, kept for the next part.
    uint32_t cur_mode = kInitialMode, cur_colour = kNoColour, cur_block = 0, pending = 0;
    // Before the first part, "the part before" has texture block 0, slot 0 and the base colour.
    PartSetup prev{kind1_mode, 0, 0, 0, base_colour, 0};
    bool have_prev = false;
    std::bitset<kPartBits + 1> hidden;

    // One part with its state block; false when the block area is full.
    auto draw_part = [&](const PartSetup& part, bool reflection) {
        // Collected for the lead block, which loads the palettes according to the slots the car
        // used.
        palette_slots |= 1u << part.slot;
        uint32_t block = pending;
        if (block == 0) block = blocks.take(kStateBlockBytes);
        if (block == 0) return false;
        pending = 0;
        CommandWriter w{rdram, block};
        // Only differences are written. The longest case is colour, sync, cycle type, two mode
        // commands and the end, 48 of the block's 64 bytes.
        if (part.colour != cur_colour) w.put(kPrimColour, part.colour);
        if (part.mode != cur_mode) {
            w.put(dl::kPipeSync, 0);
            const uint32_t cycle = car_byte_field(part.mode, 24);
            if (cycle != car_byte_field(cur_mode, 24)) w.put(dl::kCycleType, cycle != 0 ? kCycleTwo : 0);
            if (car_byte_field(part.mode, 16) != car_byte_field(cur_mode, 16)) {
                // The tables hold one-cycle and two-cycle variants side by side, so the cycle bit
                // completes the index: 0x01020400 takes entry 2 | 1 = 3 here and 1 | 4 = 5 in the
                // second table.
                w.copy(kModeCommandsA[translucent] + 8 * (car_byte_field(part.mode, 16) | cycle));
            }
            if (car_byte_field(part.mode, 8) != car_byte_field(cur_mode, 8)) {
                w.copy(kModeCommandsB[translucent] + 8 * (cycle | car_byte_field(part.mode, 8)));
            }
        }
        // When nothing differs, the part shares the state block of the last part that was linked,
        // and its own block stays pending.
        uint32_t state = cur_block;
        if (w.at != block) {
            w.put(dl::kEndBlock, 0);
            state = block;
        } else {
            pending = block;
        }
        const uint32_t mesh = load_u32(rdram, model + cdw::kPartTable + cdw::kPartEntryBytes * part.drawn);
        const uint32_t faces = load_u32(rdram, mesh + mesh_record::kFaces);
        store_u32(rdram, c + me::kFirstFace, faces);
        store_u32(rdram, c + me::kFacesEnd, faces + mesh_face::kBytes * load_u32(rdram, mesh + mesh_record::kFaceCount));
        store_u32(rdram, c + me::kStateWords, state);
        store_u32(rdram, c + me::kVertices, load_u32(rdram, body + model_instance::kScreenVertices));
        // Remembered to tell afterwards whether the emitter linked anything.
        const uint32_t last = load_u32(rdram, c + me::kLastLink);
        if (reflection) {
            store_u32(rdram, c + me::kStateWords + 8, reflection_block);
            store_u32(rdram, c + me::kCoordinates, reflection_coords);
            call_game(rdram, ctx, emit_reflection_faces, c);
        } else {
            // Placed parts have their own screen vertices in the second word of their 8-byte
            // instance: part 31 reads entry 2, at offset 20. Without that list the body's vertices
            // stay in use.
            if (part.drawn >= cdw::kFirstPlacedPart && part_entries != 0) {
                store_u32(rdram, c + me::kVertices, load_u32(rdram, part_entries + 8 * (part.drawn - cdw::kFirstPlacedPart) + 4));
            }
            store_u32(rdram, c + me::kCoordinates, load_u32(rdram, mesh + mesh_record::kTextureWords));
            // A missing texture set or block table gives state word 0 instead of a load through a
            // null address.
            const uint32_t texture_blocks = part.texture_set == 0 ? 0 : load_u32(rdram, part.texture_set + kTextureBlocks);
            store_u32(rdram, c + me::kStateWords + 4, texture_blocks == 0 ? 0 : load_u32(rdram, texture_blocks + 4 * part.texture));
            store_u32(rdram, c + me::kStateWords + 8, kSlotLoadBlocks + kSlotLoadBlockBytes * part.slot);
            call_game(rdram, ctx, emit_textured_faces, c);
        }
        // A non-zero result from the emitter ends the car just as a refused block does.
        if (result_u32(ctx) != 0) blocks.full = true;
        // No new link means that no face was emitted, so the state block is unreferenced and can
        // be rewritten. The cur_ values stay as they are, because the display processor will not
        // see this state.
        if (load_u32(rdram, c + me::kLastLink) == last) {
            if (state == block) pending = block;
        } else {
            cur_mode = part.mode;
            cur_colour = part.colour;
            cur_block = state;
        }
        return !blocks.full;
    };

    // The first list entry not yet covered by a reflection pass.
    uint32_t j_cursor = 0;
    for (uint32_t idx = 0; !blocks.full; idx++) {
        const uint16_t e = load_u16(rdram, list + 2 * idx);
        if (e == kListEnd) break;
        if (e == kReflectionMarker) {
            if (reflection_coords == 0 || reflection_block == 0) continue;
            // Goes back over the parts listed since the previous marker and draws them again with
            // the reflection coordinates. Hidden parts and those marked as non-reflecting are
            // skipped. The result is ignored here because both loops test blocks.full.
            for (; j_cursor < idx && !blocks.full; j_cursor++) {
                const uint16_t r = load_u16(rdram, list + 2 * j_cursor);
                if ((r & kNoReflection) != 0 || hidden[r & kPartBits]) continue;
                draw_part({kReflectionMode, prev.texture_set, prev.texture, 0, prev.colour, static_cast<uint32_t>(r & kPartBits)}, true);
            }
            j_cursor = idx + 1;
            continue;
        }
        const uint32_t p = e & kPartBits;
        const uint32_t material = kPartMaterials + kMaterialBytes * load_u8(rdram, kPartMaterialIndex + p);
        const uint32_t kind = load_u16(rdram, material);
        // The material's mask byte hides the part when it shares a bit with the draw flags: a mask
        // of 4 hides it at level 3. The reflection pass reads hidden, so the mark must be set
        // before the next marker is reached.
        if ((load_u8(rdram, material + 2) & flags) != 0) {
            hidden[p] = true;
            continue;
        }
        hidden[p] = false;
        const uint32_t slot = load_u8(rdram, material + 3);
        const uint32_t index = p & 0xFF;
        PartSetup part = prev;
        switch (kind) {
            case 0: {
                uint32_t mode = load_u32(rdram, material + 4);
                // A highlighted entry changes the second table's index from 2 to 0, so 0x01020200
                // becomes 0x01020000; other modes are left alone.
                if ((e & highlight) != 0 && car_byte_field(mode, 8) == 2) mode &= ~0xFF00u;
                part = {mode, model + kTextureSet, index, slot, base_colour, p};
                break;
            }
            // Takes the texture, slot and colour of the part before, changing just the mesh and
            // the mode.
            case 1: part = {kind1_mode, prev.texture_set, prev.texture, prev.slot, prev.colour, p}; break;
            case 2: part = {kWheelMode, wheel_set, wheel_texture, slot, base_colour, p}; break;
            case 3: part = {kWheelMode, model + kTextureSet, index, slot, 0xFFFFFFFFu, p}; break;
            case 4: {
                // The level picks both mesh and texture: for p = 10, level 1 gives part 10 and
                // level 3 gives part 12.
                const uint32_t detail = (p + static_cast<uint32_t>(level) - 1) & 0xFF;
                part = {kDetailMode, model + kTextureSet, detail, slot, base_colour, detail};
                break;
            }
            default:
                if (!have_prev) continue;  // nothing earlier to repeat
                break;
        }
        // Updated even if the part emits no faces, so kinds that build on the part before follow
        // the list and not what was visible.
        prev = part;
        have_prev = true;
        draw_part(part, false);
    }

    if (blocks.full) {
        // The block area ran into the main list: the car stops here, as a car without parts does.
        commit_block_top(rdram);
        report_block_area_full(rdram, ctx);
        return;
    }
    commit_block_top(rdram);
    // A car whose parts produced no faces is not deferred and gets no lead block.
    if (load_u32(rdram, car + cdw::kBodyChain) == dl::kEmptyChain) return;

    // The chain must be closed before the lead and tail are added, since the tail state is
    // appended through the tail word set here.
    close_chain(rdram, car, cdw::kBodyChainTail);
    // A body that fits may still leave no room for its lead and tail blocks: the car is then
    // dropped as one that does not fit, not deferred and without lamp markers.
    call_game(rdram, ctx, dl_alloc_words, kLeadWords);
    const uint32_t lead = result_u32(ctx);
    if (lead == 0) return;
    // Inserted at the head after the parts were emitted, because the palettes to load are known
    // only now. Linking needs just the block's address, so its commands can follow.
    call_game(rdram, ctx, ot_insert_state, car + cdw::kBodyChain, kCarLeadBlock, 0u, lead);
    if (result_u32(ctx) == 0) return;
    CommandWriter w{rdram, lead};
    const uint32_t surface = load_u32(rdram, car + cdw::kSurfaceEntry);
    // The surface entry that draw_car chose by the ground's class supplies the reflection image
    // here and its palette further down.
    if (reflection_coords != 0) {
        w.put(kSetImage16, load_u32(rdram, surface));
        w.put(dl::kLoadBlock, kLoadBlock7);
    }
    put_car_colours(rdram, w, shading, opacity);
    // Tests slots 1 to 5. If none was used, sixteen colours are enough; slots 0 and 3 give mask
    // 0x09, which has bit 3 set and loads all seven palettes, 112 colours.
    if ((palette_slots & 0x3E) == 0) {
        w.put(kSetImage16, car + kPalette6);
        // Points the tile at palette 6's own place, 6 * 16 = 96 entries past the start of palette
        // memory. After the load, the last command of this branch points it back at the start.
        w.put(kTile6, kTile6Word);
        w.put(dl::kLoadSync, 0);
        w.put(kLoadPalette, kPalette16);
        w.put(kTileSync, 0);
        w.put(kTile6Back, kTile6Word);
    } else {
        w.put(kSetImage16, car + kAllPalettes);
        w.put(dl::kLoadSync, 0);
        w.put(kLoadPalette, kPalette112);
        if (reflection_coords != 0) {
            // Comes after the full palette load, which would otherwise overwrite the reflection's
            // sixteen colours.
            w.put(kSetImage16, load_u32(rdram, surface + 4));
            w.put(dl::kLoadSync, 0);
            w.put(kLoadPalette, kPalette16);
        }
        w.put(kTileSync, 0);
    }
    w.put(kTile7, kTile7Word);
    w.put(dl::kEndBlock, 0);
    // The tail state runs after the car's last face.
    call_game(rdram, ctx, ot_append_state, car + cdw::kBodyChainTail, kCarTailBlock, 0u, 0u);
    if (result_u32(ctx) == 0) return;
    call_game(rdram, ctx, draw_car_lamp_markers, car);

    const uint32_t ground = load_u32(rdram, payload + cmd::kGround);
    if (ground != 0) {
        draw_ground_model(rdram, ctx, car, ground, shading, opacity);
    } else {
        // The ground words would otherwise still hold the chain of an earlier drawing.
        empty_ground_chain(rdram, car);
    }
    // Added after both chains are complete, since the deferred list works from the car record.
    call_game(rdram, ctx, deferred_car_add, car);
    // Lets car_ground_colour reuse the stored colour when the car is drawn again in the same
    // frame.
    store_u32(rdram, car + cdw::kDrawnThisFrame, 1);
}

namespace {
// Game addresses of the routines implemented here; the node entry and the renderer are listed
// separately because both can be called by address.
const GameFunction kCarModelRendererFunctions[] = {
    {0x800281B0, select_part_order},
    {0x800282F0, draw_car_model_node},
    {0x80028314, draw_car_model},
};
}  // namespace

FunctionList car_model_renderer_functions() { return kCarModelRendererFunctions; }

}  // namespace zrv::game
