// The car loader on the test kit's synthetic car, run on a game thread beside the kernel's DMA relay
// (each case in a child process: the scheduler lives as long as the process).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "common/game_memory.h"
#include "game/career/career_cheats.h"
#include "game/kernel/fault_report.h"
#include "game/kernel/math_types.h"
#include "game/race/car_loader.h"
#include "game/race/race_services.h"
#include "tests/game/kernel_case.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/synthetic_car.h"

using namespace zrv::game;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using zrv::test::CarDesign;
using zrv::test::SyntheticCar;

namespace {

constexpr uint32_t kTransformList = 0x80600000u;
// The two model buffers start 0x10000 bytes apart, so a model loaded into the first must stay
// within 64 KiB or it runs into the second.
constexpr uint32_t kModelA = 0x80300000u;
constexpr uint32_t kModelB = 0x80310000u;
// make_case numbers its cars upwards from this id, so kOtherCarId has to stay one above it to name
// the second design.
constexpr uint32_t kCarId = 5;
constexpr uint32_t kOtherCarId = 6;
constexpr uint32_t kCarRomOffset = 0x120000u;

// Reads a word stored with its high byte first, whatever the host's byte order. There is no bounds
// check: at + 3 must lie inside the vector.
uint32_t be32(const std::vector<uint8_t>& b, uint32_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

struct LoaderCase {
    std::vector<SyntheticCar> cars;  // car i is car id kCarId + i
    std::vector<uint8_t> rom;
};

LoaderCase make_case(const std::vector<CarDesign>& designs) {
    LoaderCase c;
    zrv::test::SyntheticRom rom;
    uint32_t at = kCarRomOffset;
    for (size_t i = 0; i < designs.size(); i++) {
        // The car is stored before it is placed, and the stored copy is the one handed on, so that
        // the ROM offsets settled by the placing stay with the case. The offset returned is where
        // the next car starts, which keeps cars from overlapping.
        c.cars.push_back(zrv::test::build_synthetic_car(designs[i]));
        at = zrv::test::place_synthetic_car(rom, c.cars.back(), at, kCarId + static_cast<uint32_t>(i));
    }
    c.rom = rom.big_endian();
    return c;
}

using CarBody = std::function<void(uint8_t* rdram, recomp::CpuContext* ctx, const LoaderCase& c)>;

// Runs `body` on a game thread with the loader prepared, the cars' specs and the loader's data seeded
// and car records 0 and 1 given their model buffers.
void run_loader_case(const LoaderCase& c, const CarBody& body) {
    zrv::test::run_kernel_case(c.rom, [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        // The geometry checks compare floats for exact equality, so the thread's float mode is set
        // before either the loader or the expected values compute anything.
        zrv::test::set_game_float_mode();
        zrv::test::prepare_compressed_loader(rdram, ctx, kTransformList);
        for (size_t i = 0; i < c.cars.size(); i++) zrv::test::seed_car_spec(rdram, c.cars[i], kCarId + static_cast<uint32_t>(i));
        zrv::test::seed_car_loader_data(rdram, zrv::test::default_car_loader_data());
        // car_load writes to the buffer named in the car's record, so both records need theirs
        // before the body runs.
        recomp::store_u32(rdram, car_record_at(0) + car_record::kModel, kModelA);
        recomp::store_u32(rdram, car_record_at(1) + car_record::kModel, kModelB);
        body(rdram, ctx, c);
    });
}

// Returns 1 when the model is complete. A 0 means either that stages remain or that the load was
// refused because another is in progress, so tests look at the stage and the message as well.
int32_t load_car(uint8_t* rdram, recomp::CpuContext* ctx, uint32_t car, uint32_t id, uint32_t variant, uint32_t staged) {
    // The call gets a stack pointer 0x400 bytes below the current one. The stack grows downwards,
    // so the callee's frames stay clear of what the game thread already keeps there.
    zrv::test::Call call(rdram, static_cast<uint32_t>(ctx->r29) - 0x400u);
    return static_cast<int32_t>(call.arg(car).arg(id).arg(variant).arg(staged).run(car_load).v0());
}

// Every offset word of the model holds base + its stored offset, every null word still 0, and each
// texture's bytes are in its image buffer.
void expect_loaded_model(const uint8_t* rdram, uint32_t model, const SyntheticCar& car) {
    // The check also catches a second relocation: a stored offset of 0x40 in a model at 0x80300000
    // must read 0x80300040, and adding the base again would give another value. A null word must
    // not receive the base at all, or it would point at the model's start.
    for (uint32_t at : car.map.offset_words) EXPECT_EQ(load_u32(rdram, model + at), model + be32(car.model, at)) << std::hex << at;
    for (uint32_t at : car.map.null_words) EXPECT_EQ(load_u32(rdram, model + at), 0u) << std::hex << at;
    for (size_t t = 0; t < car.design.textures.size(); t++) {
        std::vector<uint8_t> image(car.design.textures[t].size());
        recomp::copy_from_game(rdram, model + car.map.images[t], image.data(), image.size());
        EXPECT_EQ(image, car.design.textures[t]) << t;
    }
}

// The first call runs stages 0 and 1 and leaves the loader at stage 2, the second leaves it at 3,
// and the third finishes and returns 1. In between, kCurrent and the car's loading flag mark the
// loader as busy, which is what makes it turn other loads away.
TEST(CarLoader, StagedLoadTakesThreeCallsAndRelocatesEveryPointerOnce) {
    const LoaderCase c = make_case({zrv::test::default_car_design(), zrv::test::default_car_design()});
    run_loader_case(c, [](uint8_t* rdram, recomp::CpuContext* ctx, const LoaderCase& c) {
        const uint32_t car = car_record_at(0), other = car_record_at(1);
        // A marker at the start of the other car's buffer: if a refused load wrote its model
        // there, the value would be gone.
        recomp::store_u32(rdram, kModelB, 0xABCD0123u);
        EXPECT_EQ(load_car(rdram, ctx, car, kCarId, 1, 1), 0);
        EXPECT_EQ(load_s32(rdram, car + car_record::kLoading), 1);
        EXPECT_EQ(load_u32(rdram, car_loader::kCurrent), car);
        EXPECT_EQ(load_s32(rdram, car_loader::kStage), 2);

        // Another car's staged load, and a one-shot load, during this one: each records its message
        // and leaves everything as it was.
        for (uint32_t staged : {1u, 0u}) {
            EXPECT_EQ(load_car(rdram, ctx, other, kOtherCarId, 0, staged), 0);
            EXPECT_EQ(load_u32(rdram, kFaultMessage), staged ? car_loader::kStagedOverlapText : car_loader::kOneShotOverlapText);
            EXPECT_EQ(load_u32(rdram, car_loader::kCurrent), car);
            EXPECT_EQ(load_s32(rdram, car_loader::kStage), 2);
            EXPECT_EQ(load_s32(rdram, other + car_record::kLoading), 0);
            EXPECT_EQ(load_u32(rdram, kModelB), 0xABCD0123u);
            EXPECT_EQ(load_u32(rdram, other + car_record::kSpec), 0u);
        }

        EXPECT_EQ(load_car(rdram, ctx, car, kCarId, 1, 1), 0);
        EXPECT_EQ(load_s32(rdram, car + car_record::kLoading), 1);
        EXPECT_EQ(load_s32(rdram, car_loader::kStage), 3);
        EXPECT_EQ(load_car(rdram, ctx, car, kCarId, 1, 1), 1);
        EXPECT_EQ(load_s32(rdram, car + car_record::kLoading), 0);
        EXPECT_EQ(load_u32(rdram, car_loader::kCurrent), 0u);
        EXPECT_EQ(load_s32(rdram, car_loader::kStage), car_loader::kStageDone);
        EXPECT_EQ(load_u32(rdram, car + car_record::kSpec), car_data::kCarSpecs + car_data::kCarSpecBytes * kCarId);
        EXPECT_EQ(load_s32(rdram, car + car_record::kVariant), 1);
        expect_loaded_model(rdram, kModelA, c.cars[0]);

        // A fourth call starts the car over: stages 0 and 1 again.
        EXPECT_EQ(load_car(rdram, ctx, car, kCarId, 1, 1), 0);
        EXPECT_EQ(load_s32(rdram, car_loader::kStage), 2);
        EXPECT_EQ(load_s32(rdram, car + car_record::kLoading), 1);
        EXPECT_EQ(load_car(rdram, ctx, car, kCarId, 1, 1), 0);
        EXPECT_EQ(load_car(rdram, ctx, car, kCarId, 1, 1), 1);
        // The reload goes into a buffer whose pointers were already relocated. They still hold
        // base plus offset, so the offsets were read afresh and not relocated on top of the old
        // ones.
        expect_loaded_model(rdram, kModelA, c.cars[0]);

        // With no load in progress the other car loads in one call.
        EXPECT_EQ(load_car(rdram, ctx, other, kOtherCarId, 0, 0), 1);
        EXPECT_EQ(load_s32(rdram, car_loader::kStage), car_loader::kStageDone);
        expect_loaded_model(rdram, kModelB, c.cars[1]);
    });
}

// The measurements as the loader must derive them, computed here from the design.
struct ExpectedGeometry {
    // The starting values take part in the result. The x and y ranges and the upper z include 0
    // even if no vertex reaches it, and the lower z cannot rise above 127.
    int32_t min_x = 0, min_y = 0, min_z = 127, max_x = 0, max_y = 0, max_z = 0;
};

ExpectedGeometry expected_box(const CarDesign& d) {
    ExpectedGeometry g;
    for (uint32_t part = 0; part < zrv::test::kCarParts; part++) {
        // These parts do not count towards the box, so a vertex of theirs may lie outside it.
        if (part == 23 || part == 24 || (part >= 29 && part <= 32)) continue;
        const auto& mesh = d.meshes[part];
        // The last five vertices of a mesh are left out: with nine, only 0 to 3 are measured.
        // Writing v + 5 < size, and not v < size - 5, keeps the unsigned subtraction from wrapping
        // on a mesh of fewer than five.
        for (size_t v = 0; v + 5 < mesh.size(); v++) {
            g.min_x = std::min<int32_t>(g.min_x, mesh[v].x), g.max_x = std::max<int32_t>(g.max_x, mesh[v].x);
            g.min_y = std::min<int32_t>(g.min_y, mesh[v].y), g.max_y = std::max<int32_t>(g.max_y, mesh[v].y);
            g.min_z = std::min<int32_t>(g.min_z, mesh[v].z), g.max_z = std::max<int32_t>(g.max_z, mesh[v].z);
        }
    }
    return g;
}

void expect_vec3(const Vec3& v, float x, float y, float z, const char* what) {
    EXPECT_EQ(v.x, x) << what;
    EXPECT_EQ(v.y, y) << what;
    EXPECT_EQ(v.z, z) << what;
}

void expect_geometry(const uint8_t* rdram, uint32_t car, const CarDesign& d) {
    namespace cr = car_record;
    const zrv::test::CarLoaderData data = zrv::test::default_car_loader_data();
    const auto& w = d.wheel_mounts;
    // The brackets fix the order of the additions. Float sums depend on it, and the result is
    // compared exactly, so regrouping the terms could break the test. The drop applies to z alone.
    expect_vec3(load_vec3(rdram, car + cr::kWheelCentre), (((w[0][0] + w[1][0]) + w[2][0]) + w[3][0]) * 0.25f,
                (((w[0][1] + w[1][1]) + w[2][1]) + w[3][1]) * 0.25f,
                (((w[0][2] + w[1][2]) + w[2][2]) + w[3][2]) * 0.25f - data.wheel_centre_drop, "wheel centre");

    const ExpectedGeometry g = expected_box(d);
    // The stored box stands on z 0 and is as high as the measured range, so the lowest z affects
    // its height but not its position.
    const float height = static_cast<float>(g.max_z - g.min_z);
    // Model units become world units by 1/256: min x -101 gives -0.39453125, which a float holds
    // exactly.
    const float k = 1.0f / 256.0f;
    const Vec3 box_min = {static_cast<float>(g.min_x) * k, static_cast<float>(g.min_y) * k, 0.0f};
    const Vec3 box_max = {static_cast<float>(g.max_x) * k, static_cast<float>(g.max_y) * k, height * k};
    expect_vec3(load_vec3(rdram, car + cr::kBoxMin), box_min.x, box_min.y, box_min.z, "box min");
    expect_vec3(load_vec3(rdram, car + cr::kBoxMax), box_max.x, box_max.y, box_max.z, "box max");
    expect_vec3(load_vec3(rdram, car + cr::kInnerMin), box_min.x * 0.5f, box_min.y * data.inner_c1, 0.0f, "inner min");
    expect_vec3(load_vec3(rdram, car + cr::kInnerMax), box_max.x * data.inner_c2, box_max.y * data.inner_c1,
                box_max.z * data.inner_c1, "inner max");

    // A rectangle with its corners cut: x is drawn in to 9/10 where y is full, and y to 4/5 where
    // x is full. Integer division rounds towards zero, and the multiplication comes first so that
    // no precision is lost before it. The order of the points is checked too.
    const int32_t footprint[8][2] = {{g.min_x * 9 / 10, g.max_y}, {g.min_x, g.max_y * 4 / 5}, {g.min_x, g.min_y * 4 / 5},
                                     {g.min_x * 9 / 10, g.min_y}, {g.max_x * 9 / 10, g.min_y}, {g.max_x, g.min_y * 4 / 5},
                                     {g.max_x, g.max_y * 4 / 5}, {g.max_x * 9 / 10, g.max_y}};
    for (uint32_t p = 0; p < 8; p++) {
        const uint32_t at = car + cr::kFootprint + 6 * p;
        EXPECT_EQ(load_s16(rdram, at), footprint[p][0]) << p;
        EXPECT_EQ(load_s16(rdram, at + 2), footprint[p][1]) << p;
        EXPECT_EQ(load_s16(rdram, at + 4), 0) << p;
    }
    for (uint32_t e = 0; e < 12; e++) {
        for (uint32_t p = 0; p < 2; p++) {
            const float* t = &data.shadow_table[e][3 * p];
            // The sign of the table's x picks the end of the car. With min x -101, an entry of -1
            // gives 1 x -101 = -101, while a positive entry scales max x. The points stay in model
            // units, without the 1/256.
            const float x = t[0] >= 0.0f ? t[0] * static_cast<float>(g.max_x) : -t[0] * static_cast<float>(g.min_x);
            const float y = t[1] * static_cast<float>(g.max_y), z = t[2] * height;
            expect_vec3(load_vec3(rdram, car + cr::kShadowPoints + 24 * e + 12 * p), x, y, z, "shadow point");
            // Entries 12 to 23 repeat the first twelve with y negated. An entry holds two points
            // of 12 bytes, hence the stride of 24.
            expect_vec3(load_vec3(rdram, car + cr::kShadowPoints + 24 * (e + 12) + 12 * p), x, -y, z, "mirrored shadow point");
        }
    }
    for (uint32_t p = 0; p < 24; p++) EXPECT_EQ(load_s16(rdram, car + cr::kShadowOutline + 6 * p + 4), 0) << p;
}

TEST(CarLoader, MeasuresTheBodyBoxFootprintShadowAndGroundRectangle) {
    // A second car whose measured vertices all lie above z 127: min z stays 127.
    CarDesign high = zrv::test::default_car_design();
    for (auto& mesh : high.meshes) {
        // The last five vertices keep their heights, as they are not measured; the others start at
        // 130, above the limit of 127.
        for (size_t v = 0; v + 5 < mesh.size(); v++) mesh[v].z = static_cast<int16_t>(130 + v);
    }
    const LoaderCase c = make_case({zrv::test::default_car_design(), high});
    run_loader_case(c, [](uint8_t* rdram, recomp::CpuContext* ctx, const LoaderCase& c) {
        const uint32_t car = car_record_at(0);
        ASSERT_EQ(load_car(rdram, ctx, car, kCarId, 0, 0), 1);
        expect_geometry(rdram, car, c.cars[0].design);
        // Worked by hand: min x -101 gives footprint x -90 (towards zero) and rectangle x -95 (down).
        const ExpectedGeometry g = expected_box(c.cars[0].design);
        // The numbers worked by hand hold for this value alone, so the test stops here if the
        // default design changes.
        ASSERT_EQ(g.min_x, -101);
        EXPECT_EQ(load_s16(rdram, car + car_record::kFootprint), -90);
        const uint32_t mesh0 = kModelA + c.cars[0].map.vertex_arrays[0];
        const int32_t count = static_cast<int32_t>(c.cars[0].design.meshes[0].size());
        // A shift rounds down where a division would round towards zero: -101 x 15 = -1515, and
        // -1515 / 16 = -94.7 becomes -95, not -94. The y values are drawn in to 7/8 in the same
        // way.
        const int32_t rect[4][2] = {{(g.max_x * 15) >> 4, (g.max_y * 7) >> 3}, {(g.max_x * 15) >> 4, (g.min_y * 7) >> 3},
                                    {-95, (g.max_y * 7) >> 3}, {-95, (g.min_y * 7) >> 3}};
        for (int32_t k = 0; k < 4; k++) {
            const uint32_t v = mesh0 + 6 * static_cast<uint32_t>(count - 5 + k);
            EXPECT_EQ(load_s16(rdram, v), rect[k][0]) << k;
            EXPECT_EQ(load_s16(rdram, v + 2), rect[k][1]) << k;
            EXPECT_EQ(load_s16(rdram, v + 4), 0) << k;
        }
        // The rectangle replaces four of the five spare vertices; the last one must keep its x
        // from the design.
        const auto& fifth = c.cars[0].design.meshes[0][static_cast<size_t>(count - 1)];
        EXPECT_EQ(load_s16(rdram, mesh0 + 6 * static_cast<uint32_t>(count - 1)), fifth.x);

        const uint32_t high_car = car_record_at(1);
        ASSERT_EQ(load_car(rdram, ctx, high_car, kOtherCarId, 0, 0), 1);
        ASSERT_EQ(expected_box(c.cars[1].design).min_z, 127);
        expect_geometry(rdram, high_car, c.cars[1].design);
    });
}

// A slot takes 32 bytes: 16 colours of two bytes each.
uint16_t car_colour(const uint8_t* rdram, uint32_t car, uint32_t slot, uint32_t c) {
    return load_u16(rdram, car + car_record::kPalettes + 32 * slot + 2 * c);
}

TEST(CarLoader, VariantPalettesAndTheirRecolouring) {
    const LoaderCase c = make_case({zrv::test::default_car_design()});
    run_loader_case(c, [](uint8_t* rdram, recomp::CpuContext* ctx, const LoaderCase& c) {
        const uint32_t car = car_record_at(0);
        ASSERT_EQ(load_car(rdram, ctx, car, kCarId, 1, 0), 1);
        const zrv::test::CarPalettes& variant = c.cars[0].design.variants[1];
        // The model's palettes are the variant's, colour 0 see-through; the car's slots 1..6 copy
        // model palettes 0, 1, 4, 6, 2, 3.
        const uint32_t source[7] = {0, 0, 1, 4, 6, 2, 3};
        for (uint32_t slot = 1; slot <= 6; slot++) {
            for (uint32_t col = 0; col < 16; col++) {
                EXPECT_EQ(car_colour(rdram, car, slot, col), col == 0 ? 0 : variant[source[slot]][col]) << slot << " " << col;
            }
        }
        // No slot among 1 to 6 copies palette 7, so it is checked in the model itself.
        EXPECT_EQ(load_u16(rdram, kModelA + c.cars[0].map.palettes[7] + 2), variant[7][1]);
        EXPECT_EQ(load_u16(rdram, kModelA + c.cars[0].map.palettes[7]), 0);

        // A refresh must raise the appearance counter by exactly one, whichever colouring applies.
        const auto refresh = [&] {
            const int32_t before = load_s32(rdram, car + car_record::kAppearanceCounter);
            zrv::test::Call(rdram, static_cast<uint32_t>(ctx->r29) - 0x400u).arg(car).run(car_refresh_palettes);
            EXPECT_EQ(load_s32(rdram, car + car_record::kAppearanceCounter), before + 1);
        };
        // The black switch: slots 1, 2 and 6 keep only their alpha bits, 3, 4 and 5 their colours.
        recomp::store_u32(rdram, car_loader::kBlackCarsSwitch, 1);
        refresh();
        for (uint32_t slot = 1; slot <= 6; slot++) {
            const bool black = slot == 1 || slot == 2 || slot == 6;
            for (uint32_t col = 1; col < 16; col++) {
                const uint16_t want = variant[source[slot]][col];
                EXPECT_EQ(car_colour(rdram, car, slot, col), black ? (want & 1) : want) << slot << " " << col;
            }
        }

        // The profile name of the game data greys them; worked by hand for 0x2109 (variant 1, palette
        // 0, colour 1): r = g = b = 4, L = (344 + 504 + 176) >> 8 = 4, G = 4 x 31 / 24 = 5, so
        // ((155 >> 5) << 11) | ((5 >> 2) << 6) | ((60 >> 5) << 1) | 1 = 0x2043.
        recomp::store_u32(rdram, car_loader::kBlackCarsSwitch, 0);
        // The plain colours return after the black pass, so a refresh starts from the model's
        // palettes and not from the car's already darkened copies.
        refresh();
        EXPECT_EQ(car_colour(rdram, car, 1, 1), variant[0][1]) << "no switch, no name: the plain colours";
        zrv::test::poke_string(rdram, kCareerState, "CINZA");
        refresh();
        ASSERT_EQ(variant[0][1], 0x2109);
        EXPECT_EQ(car_colour(rdram, car, 1, 1), 0x2043);
        EXPECT_EQ(car_colour(rdram, car, 3, 1), variant[4][1]);

        // cars_refresh_palettes runs it for each car of the race.
        recomp::store_u32(rdram, kCarCount, 1);
        const int32_t before = load_s32(rdram, car + car_record::kAppearanceCounter);
        zrv::test::Call(rdram, static_cast<uint32_t>(ctx->r29) - 0x400u).run(cars_refresh_palettes);
        EXPECT_EQ(load_s32(rdram, car + car_record::kAppearanceCounter), before + 1);
        // With a car count of 1 the second record must be left alone.
        EXPECT_EQ(load_s32(rdram, car_record_at(1) + car_record::kAppearanceCounter), 0);
    });
}

}  // namespace

namespace {

// What a boot copies from the image's data to game memory: the car's CarSpec words and the loader's
// data, at the image places of their game addresses.
TEST(SyntheticCar, PlacesItsSpecAndTheLoaderDataInTheImagesData) {
    zrv::test::SyntheticRom rom;
    SyntheticCar car = zrv::test::build_synthetic_car(zrv::test::default_car_design());
    const uint32_t end = zrv::test::place_synthetic_car(rom, car, kCarRomOffset, 9);
    zrv::test::place_car_loader_data(rom, zrv::test::default_car_loader_data());
    const std::vector<uint8_t>& image = rom.big_endian();
    const uint32_t spec = car_data::kCarSpecs + car_data::kCarSpecBytes * 9;
    // Turns a game address into its place in the ROM image, so the checks can name the same
    // addresses the loader reads.
    const auto image_word = [&](uint32_t addr) { return be32(image, static_cast<uint32_t>(zrv::test::SyntheticRom::image_offset_of(addr))); };
    EXPECT_EQ(image_word(spec + car_spec::kModelRom), kCarRomOffset);
    EXPECT_EQ(image_word(spec + car_spec::kTextureRom), car.texture_rom);
    EXPECT_EQ(image_word(spec + car_spec::kVariantRoms + car_spec::kVariantStride), car.variant_roms[1]);
    // The second variant is placed last, and its eight palettes of 16 two-byte colours take 8 x 32
    // = 256 bytes.
    EXPECT_EQ(end, car.variant_roms[1] + 256);
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + kCarRomOffset, image.begin() + kCarRomOffset + car.model_resource.size()),
              car.model_resource);
    EXPECT_EQ(image_word(car_loader::kGreyProfileName), 0x43494E5Au);  // "CINZ"
}

}  // namespace
