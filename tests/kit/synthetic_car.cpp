/*
 * Builds a car model in memory as big-endian bytes, packs it for a cartridge image and supplies
 * the game data that the car loader reads with it. Building appends palettes, meshes and display
 * sets behind a fixed header, and notes in the car's map which words hold offsets and which stay
 * null. Placing compresses the result for its cartridge offset and stores the chosen addresses
 * back in the car. Seeding a spec straight into game memory reads those addresses, so placing has
 * to come first. The loader's constants and texts pass through one byte list, whether they end up
 * in an image or in game memory.
 */
#include "tests/kit/synthetic_car.h"

#include <cstring>
#include <utility>

#include "common/game_memory.h"
#include "game/race/car_loader.h"
#include "game/race/relocation.h"
#include "tests/kit/compressed_resource.h"

namespace zrv::test {

namespace {

namespace gm = game::car_model;

constexpr uint32_t kMeshBlockBytes = 0x28;
constexpr uint32_t kJunkWord = 0x5A5A0001u;  // words the relocation must leave alone

uint32_t float_bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// The model as it grows: big-endian words at offsets from its start.
class ModelWriter {
public:
    explicit ModelWriter(uint32_t header_bytes) : bytes_(header_bytes, 0) {}
    // Rounds the end of the model up to `align`, which must be a power of two for the mask to
    // work, and grows it by n zero bytes: at size 0x2A with align 8 the block starts at 0x30.
    // Callers keep offsets, not pointers, because growing may move the buffer.
    uint32_t alloc(uint32_t n, uint32_t align = 8) {
        const uint32_t at = (static_cast<uint32_t>(bytes_.size()) + align - 1) & ~(align - 1);
        bytes_.resize(at + n, 0);
        return at;
    }
    void word(uint32_t at, uint32_t v) { put_be32(bytes_, at, v); }
    void half(uint32_t at, uint16_t v) {
        bytes_[at] = static_cast<uint8_t>(v >> 8);
        bytes_[at + 1] = static_cast<uint8_t>(v);
    }
    // The reference holds only until the next alloc, which may move the bytes.
    uint8_t& byte(uint32_t at) { return bytes_[at]; }
    // Moves the buffer out, so it has to be the last call on a writer.
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// A word holding an offset into the model, recorded for the relocation check.
void offset_word(ModelWriter& m, CarModelMap& map, uint32_t at, uint32_t target) {
    // The target counts from the model's start. A pointer written with plain word() would be
    // missing from the map. Passing m.alloc() as the target works because arguments are evaluated
    // first, so the model has grown before this write.
    m.word(at, target);
    map.offset_words.push_back(at);
}

void write_palette(ModelWriter& m, uint32_t at, const CarPalette& p) {
    for (uint32_t c = 0; c < 16; c++) m.half(at + 2 * c, p[c]);
}

// Eight palettes of 16 colours, high byte first, make 8 * 16 * 2 = 256 bytes; variants are placed
// in this form, uncompressed.
std::vector<uint8_t> palette_bytes(const CarPalettes& palettes) {
    std::vector<uint8_t> out;
    for (const CarPalette& p : palettes) {
        for (uint16_t c : p) {
            out.push_back(static_cast<uint8_t>(c >> 8));
            out.push_back(static_cast<uint8_t>(c));
        }
    }
    return out;
}

// Cuts data into pieces of at most 16,000 bytes: 16,001 bytes give one of 16,000 and one of 1, and
// empty data gives none.
std::vector<std::vector<uint8_t>> in_pieces(const std::vector<uint8_t>& data) {
    std::vector<std::vector<uint8_t>> pieces;
    for (size_t at = 0; at < data.size(); at += 16000) {
        pieces.emplace_back(data.begin() + static_cast<long>(at),
                            data.begin() + static_cast<long>(std::min(data.size(), at + 16000)));
    }
    return pieces;
}

// Fills the part slots in the header and appends each mesh block and vertex array behind what is
// already there. The meshes come from car.design, so it must be set before the call.
void write_meshes(ModelWriter& m, SyntheticCar& car) {
    for (uint32_t i = 0; i < kCarParts; i++) {
        const uint32_t slot = gm::kParts + gm::kPartBytes * i;
        // Only word 0 of a slot is a pointer. The other three get junk that differs by part
        // (0x5A5A0001 for part 0, 0x5A5A0002 for part 1), so a changed or misplaced word can be
        // recognised.
        for (uint32_t w = 1; w < 4; w++) m.word(slot + 4 * w, kJunkWord + i);
        if (i >= gm::kFirstSinglePart && i <= gm::kLastSinglePart) {
            if (car.design.single_parts_present[i - gm::kFirstSinglePart]) {
                offset_word(m, car.map, slot, m.alloc(16));
            } else {
                // The slot's pointer is still zero from the header's allocation, so recording it
                // is enough.
                car.map.null_words.push_back(slot);
            }
            continue;
        }
        const std::vector<CarVertex>& mesh = car.design.meshes[i];
        const uint32_t block = m.alloc(kMeshBlockBytes);
        // Six bytes per vertex. An empty mesh still gets a non-null pointer, with a count of 0,
        // and that offset may be where the next block begins.
        const uint32_t vertices = m.alloc(static_cast<uint32_t>(6 * mesh.size()), 4);
        car.map.mesh_blocks[i] = block;
        car.map.vertex_arrays[i] = vertices;
        offset_word(m, car.map, slot, block);
        offset_word(m, car.map, block + game::car_mesh::kVertices, vertices);
        m.word(block + game::car_mesh::kVertexCount, static_cast<uint32_t>(mesh.size()));
        // These fields are pointers as well; the block itself serves as a target inside the model.
        // The junk words lie between them, so a relocation that takes a whole run of words would
        // change one.
        for (uint32_t field : {0x08u, 0x10u, 0x18u, 0x20u}) offset_word(m, car.map, block + field, block);
        for (uint32_t field : {0x0Cu, 0x14u, 0x1Cu}) m.word(block + field, kJunkWord);
        for (size_t v = 0; v < mesh.size(); v++) {
            const uint32_t at = vertices + static_cast<uint32_t>(6 * v);
            m.half(at, static_cast<uint16_t>(mesh[v].x));
            m.half(at + 2, static_cast<uint16_t>(mesh[v].y));
            m.half(at + 4, static_cast<uint16_t>(mesh[v].z));
        }
    }
}

// The first display set: pointer arrays with a null array and a null element, one display list
// with an address command before its end and one after it, and the texture lists.
void write_display_sets(ModelWriter& m, SyntheticCar& car) {
    namespace ds = game::dl_set;
    CarModelMap& map = car.map;
    const uint32_t set = gm::kDlSetA;
    const uint32_t first = m.alloc(8), third = m.alloc(8);
    offset_word(m, map, set + 0x00, first);
    offset_word(m, map, first, m.alloc(8));
    offset_word(m, map, first + 4, m.alloc(8));
    map.null_words.push_back(set + 0x04);
    offset_word(m, map, set + 0x08, third);
    // Element 0 is null and element 1 is a pointer, so a null has to be skipped and not taken as
    // the array's end.
    map.null_words.push_back(third);
    offset_word(m, map, third + 4, m.alloc(8));
    m.word(set + ds::kPtrCount, 2);

    const uint32_t lists = m.alloc(4), list = m.alloc(32);
    offset_word(m, map, set + 0x10, lists);
    m.word(set + 0x14, 1);
    offset_word(m, map, lists, list);
    m.word(list, 0x04000000u);
    // Each command is two words. This operand is an offset to relocate, while the one after
    // 0xE7000000 is junk and must stay as it is.
    offset_word(m, map, list + 4, m.alloc(8));
    m.word(list + 8, 0xE7000000u);
    m.word(list + 12, kJunkWord);
    m.word(list + 16, 0xDF000000u);
    // Lies behind the end command 0xDF000000. Its operand is not in offset_words, so a walk that
    // runs past the end shows up as altered junk.
    m.word(list + 24, 0xFD100000u);
    m.word(list + 28, kJunkWord);

    const auto& textures = car.design.textures;
    const uint32_t texture_lists = m.alloc(static_cast<uint32_t>(4 * textures.size()), 4);
    offset_word(m, map, set + ds::kTextureLists, texture_lists);
    m.word(set + ds::kTextureListCount, static_cast<uint32_t>(textures.size()));
    for (size_t t = 0; t < textures.size(); t++) {
        // Texels take 2 bytes and the count is stored less one, so a size must be even and at
        // least 2. 64 bytes give n = 31 and a load word of 0x0701F800; 8,192 bytes give 4095, the
        // most its 12 bits can hold.
        const uint32_t n = static_cast<uint32_t>(textures[t].size() / 2 - 1);
        const uint32_t tl = m.alloc(32), image = m.alloc(static_cast<uint32_t>(textures[t].size()));
        // Filler only: the design's image bytes go into the separate texture block, so an area
        // still full of 0xEE has not received them.
        for (uint32_t b = 0; b < textures[t].size(); b++) m.byte(image + b) = 0xEE;
        offset_word(m, map, texture_lists + 4 * static_cast<uint32_t>(t), tl);
        m.word(tl, 0xFD100000u);
        offset_word(m, map, tl + game::car_texture_list::kImage, image);
        m.word(tl + 8, 0xE6000000u);
        m.word(tl + 16, 0xF3000000u);
        // The texel count sits between a tile number above and a step field below.
        m.word(tl + game::car_texture_list::kLoadWord, 0x07000000u | (n << 12) | 0x800u);
        m.word(tl + 24, 0xDF000000u);
        map.texture_lists.push_back(tl);
        map.images.push_back(image);
    }
    map.null_words.push_back(set + 0x20);
    for (uint32_t field : {0x00u, 0x04u, 0x08u, 0x10u, 0x18u, 0x20u}) map.null_words.push_back(gm::kDlSetB + field);
}

// Addresses and bytes of the loader's game data.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> loader_data_bytes(const CarLoaderData& d) {
    namespace cl = game::car_loader;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> out;
    std::vector<uint8_t> table(12 * 24);
    for (uint32_t k = 0; k < 12; k++) {
        // Row 2, value 3 lands at 24 * 2 + 4 * 3 = 60.
        for (uint32_t f = 0; f < 6; f++) put_be32(table, 24 * k + 4 * f, float_bits(d.shadow_table[k][f]));
    }
    out.emplace_back(cl::kShadowTable, table);
    for (auto [addr, value] : {std::pair{cl::kWheelCentreDrop, d.wheel_centre_drop}, std::pair{cl::kInnerBoxC1, d.inner_c1},
                               std::pair{cl::kInnerBoxC2, d.inner_c2}}) {
        std::vector<uint8_t> w(4);
        put_be32(w, 0, float_bits(value));
        out.emplace_back(addr, w);
    }
    for (auto [addr, text] : {std::pair{cl::kGreyProfileName, &d.grey_profile_name},
                              std::pair{cl::kStagedOverlapText, &d.staged_overlap_text},
                              std::pair{cl::kOneShotOverlapText, &d.one_shot_overlap_text}}) {
        std::vector<uint8_t> s(text->begin(), text->end());
        // The string's iterators leave out the terminator, so it is added here; an empty text
        // still yields one byte.
        s.push_back(0);
        out.emplace_back(addr, s);
    }
    return out;
}

}  // namespace

CarDesign default_car_design() {
    CarDesign d;
    d.wheel_mounts = {{{60.0f, 30.0f, 10.5f}, {60.0f, -30.0f, 10.5f}, {-55.0f, 32.0f, 11.0f}, {-55.0f, -32.0f, 11.25f}}};
    const std::vector<CarVertex> tail = {{30000, 30000, 30000}, {-30000, -30000, -30000}, {29000, -29000, 0},
                                         {-29000, 29000, 0}, {7, 7, 7}};
    // Appends the five extreme vertices behind a part's own. If they counted, the box's min x
    // would be -30000 and not -101.
    const auto with_tail = [&](std::vector<CarVertex> v) {
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    d.meshes[0] = with_tail({{-101, 20, 5}, {80, -33, 40}, {10, 10, 2}});
    d.meshes[1] = with_tail({{90, 35, 60}});
    d.meshes[2] = tail;  // five vertices: all of them left out
    d.meshes[3] = {};
    // Spreads one vertex per part by its index: part 4 gets (-32, 21, 19), part 40 gets (40, -15,
    // 55). The loops below overwrite or clear some of these meshes, so they must come after this
    // one.
    for (uint32_t i = 4; i < kCarParts; i++) {
        const int16_t k = static_cast<int16_t>(i);
        d.meshes[i] = with_tail({{static_cast<int16_t>(2 * k - 40), static_cast<int16_t>(25 - k), static_cast<int16_t>(15 + k)}});
    }
    // Wheels and the other parts the box leaves out.
    for (uint32_t i : {23u, 24u, 29u}) d.meshes[i] = with_tail({{-20000, 20000, -20000}});
    for (uint32_t i = 30; i <= 32; i++) d.meshes[i].clear();
    d.single_parts_present = {true, false, true};
    for (uint32_t k = 0; k < 8; k++) {
        // 0x42 * c is even, so bit 0 is exactly c & 1: palette 2, colour 3 is 0x2000 + 0xC6 + 1 =
        // 0x20C7.
        for (uint32_t c = 0; c < 16; c++) d.palettes[k][c] = static_cast<uint16_t>(0x1000 * k + 0x42 * c + (c & 1));
    }
    for (uint32_t t = 0; t < 3; t++) {
        // Packed back to back, these sizes put the images at 0, 64 and 82 in the texture block, so
        // the third is not 8-byte aligned there, though it is in the model.
        std::vector<uint8_t> image(t == 0 ? 64 : t == 1 ? 18 : 200);
        for (size_t i = 0; i < image.size(); i++) image[i] = static_cast<uint8_t>(t * 31 + i * 7 + 1);
        d.textures.push_back(image);
    }
    for (uint32_t v = 0; v < 2; v++) {
        CarPalettes p;
        for (uint32_t k = 0; k < 8; k++) {
            // The sum can pass 16 bits and the cast keeps the low ones: v = 1, k = 7, c = 15 gives
            // 0x10F41, stored as 0x0F41.
            for (uint32_t c = 0; c < 16; c++) p[k][c] = static_cast<uint16_t>(((v + 1) * 0x0842u * (c + 1) + 0x100u * k) | (c & 1));
        }
        d.variants.push_back(p);
    }
    return d;
}

SyntheticCar build_synthetic_car(const CarDesign& design) {
    SyntheticCar car;
    car.design = design;
    // The header reaches to the end of the last part slot, so its fixed fields exist before any
    // appended block is linked into them.
    ModelWriter m(gm::kParts + gm::kPartBytes * kCarParts);
    for (uint32_t w = 0; w < 4; w++) {
        for (uint32_t a = 0; a < 3; a++) m.word(gm::kWheelMounts + 12 * w + 4 * a, float_bits(design.wheel_mounts[w][a]));
    }
    for (uint32_t k = 0; k < 8; k++) {
        const uint32_t palette = m.alloc(gm::kPaletteBytes);
        write_palette(m, palette, design.palettes[k]);
        offset_word(m, car.map, gm::kPalettes + 4 * k, palette);
        car.map.palettes[k] = palette;
    }
    write_meshes(m, car);
    write_display_sets(m, car);
    car.model = m.take();
    for (const auto& t : design.textures) car.texture_block.insert(car.texture_block.end(), t.begin(), t.end());
    return car;
}

uint32_t place_synthetic_car(SyntheticRom& rom, SyntheticCar& car, uint32_t rom_offset, uint32_t car_id) {
    uint32_t at = rom_offset;
    car.model_rom = at;
    car.model_resource = make_compressed_resource(in_pieces(car.model), at).bytes;
    rom.put_bytes(at, car.model_resource);
    // Rounds up to the next multiple of 8: a resource ending at 0x1235 puts the next one at
    // 0x1238.
    at = (at + static_cast<uint32_t>(car.model_resource.size()) + 7) & ~7u;
    car.texture_rom = at;
    car.texture_resource = make_compressed_resource(in_pieces(car.texture_block), at).bytes;
    rom.put_bytes(at, car.texture_resource);
    at = (at + static_cast<uint32_t>(car.texture_resource.size()) + 7) & ~7u;
    // Without this, placing the same car again would keep the old addresses in front, and the spec
    // would get those.
    car.variant_roms.clear();
    for (const CarPalettes& v : car.design.variants) {
        car.variant_roms.push_back(at);
        const std::vector<uint8_t> bytes = palette_bytes(v);
        rom.put_bytes(at, bytes);
        at += static_cast<uint32_t>(bytes.size());
    }
    const uint32_t spec = game::car_data::kCarSpecs + game::car_data::kCarSpecBytes * car_id;
    std::vector<uint8_t> w(4);
    const auto spec_word = [&](uint32_t field, uint32_t value) {
        put_be32(w, 0, value);
        rom.put_game_bytes(spec + field, w);
    };
    spec_word(game::car_spec::kModelRom, car.model_rom);
    spec_word(game::car_spec::kTextureRom, car.texture_rom);
    // Slots without a variant keep what the image held. More than three variants would write past
    // the CarSpec's slots.
    for (uint32_t v = 0; v < car.variant_roms.size(); v++) {
        spec_word(game::car_spec::kVariantRoms + game::car_spec::kVariantStride * v, car.variant_roms[v]);
    }
    return at;
}

// For a car that was never placed this stores 0 as model and texture address and writes no
// variant.
void seed_car_spec(uint8_t* rdram, const SyntheticCar& car, uint32_t car_id) {
    const uint32_t spec = game::car_data::kCarSpecs + game::car_data::kCarSpecBytes * car_id;
    recomp::store_u32(rdram, spec + game::car_spec::kModelRom, car.model_rom);
    recomp::store_u32(rdram, spec + game::car_spec::kTextureRom, car.texture_rom);
    for (uint32_t v = 0; v < car.variant_roms.size(); v++) {
        recomp::store_u32(rdram, spec + game::car_spec::kVariantRoms + game::car_spec::kVariantStride * v, car.variant_roms[v]);
    }
}

CarLoaderData default_car_loader_data() {
    CarLoaderData d;
    for (uint32_t k = 0; k < 12; k++) {
        const float f = static_cast<float>(k);
        // Row 3 is low (-0.3, 0.10, 0.125), high (-0.27, 0.41, 0.875). Signs change with k, so in
        // some rows, such as row 1 (0.08 and -0.09), the low x exceeds the high x.
        d.shadow_table[k] = {(k % 3 == 0 ? -0.1f : 0.08f) * f, 0.25f - 0.05f * f, 0.125f,
                             (k % 2 == 0 ? 0.07f : -0.09f) * f, 0.5f - 0.03f * f, 0.875f};
    }
    d.wheel_centre_drop = 3.5f;
    d.inner_c1 = 0.75f;
    d.inner_c2 = 0.875f;
    d.grey_profile_name = "CINZA";
    d.staged_overlap_text = "carga em etapas: outro carro em curso";
    d.one_shot_overlap_text = "carga direta durante carga em etapas";
    return d;
}

// Writes the same bytes as place_car_loader_data, so seeded memory and a booted image agree.
void seed_car_loader_data(uint8_t* rdram, const CarLoaderData& data) {
    for (const auto& [addr, bytes] : loader_data_bytes(data)) recomp::copy_to_game(rdram, addr, bytes.data(), bytes.size());
}

void place_car_loader_data(SyntheticRom& rom, const CarLoaderData& data) {
    for (const auto& [addr, bytes] : loader_data_bytes(data)) rom.put_game_bytes(addr, bytes);
}

}  // namespace zrv::test
