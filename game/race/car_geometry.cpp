// The measurements a freshly loaded car model gives its record: where the wheels sit, the body box
// with its octagonal footprint, the ground rectangle of the shadow mesh and the shadow outline points.
#include <algorithm>

#include "game/kernel/math_types.h"
#include "game/race/car_loader.h"

namespace zrv::game {

using recomp::load_f32;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_s16;

namespace {

// Body box in model units. It starts at the origin in x and y, and at z 127 from below.
struct CarModelBox {
    int32_t min_x = 0, min_y = 0, min_z = 127;
    int32_t max_x = 0, max_y = 0, max_z = 0;
};

// Parts that are not the body: the wheels' and the single pointers.
bool car_part_outside_box(uint32_t part) { return part == 23 || part == 24 || (part >= 29 && part <= 32); }

uint32_t car_part_mesh(const uint8_t* rdram, uint32_t model, uint32_t part) {
    return load_u32(rdram, model + car_model::kParts + car_model::kPartBytes * part);
}

uint32_t car_mesh_vertex(const uint8_t* rdram, uint32_t mesh, int32_t index) {
    return load_u32(rdram, mesh + car_mesh::kVertices) + car_mesh::kVertexBytes * static_cast<uint32_t>(index);
}

CarModelBox measure_body_box(const uint8_t* rdram, uint32_t model) {
    CarModelBox box;
    for (uint32_t part = 0; part < car_model::kPartCount; part++) {
        if (car_part_outside_box(part)) continue;
        const uint32_t mesh = car_part_mesh(rdram, model, part);
        const int32_t measured = load_s32(rdram, mesh + car_mesh::kVertexCount) - car_mesh::kUnmeasuredTail;
        for (int32_t v = 0; v < measured; v++) {
            const uint32_t vertex = car_mesh_vertex(rdram, mesh, v);
            const int32_t x = load_s16(rdram, vertex), y = load_s16(rdram, vertex + 2), z = load_s16(rdram, vertex + 4);
            box.min_x = std::min(box.min_x, x), box.max_x = std::max(box.max_x, x);
            box.min_y = std::min(box.min_y, y), box.max_y = std::max(box.max_y, y);
            box.min_z = std::min(box.min_z, z), box.max_z = std::max(box.max_z, z);
        }
    }
    return box;
}

void store_s16_point(uint8_t* rdram, uint32_t at, int32_t x, int32_t y, int32_t z) {
    store_s16(rdram, at, static_cast<int16_t>(x));
    store_s16(rdram, at + 2, static_cast<int16_t>(y));
    store_s16(rdram, at + 4, static_cast<int16_t>(z));
}

// The first four of mesh 0's last five vertices: the ground rectangle under the body, a little
// inside the box (the shifts round towards minus infinity).
void place_ground_rectangle(uint8_t* rdram, uint32_t model, const CarModelBox& b) {
    const uint32_t mesh = car_part_mesh(rdram, model, 0);
    const int32_t first = load_s32(rdram, mesh + car_mesh::kVertexCount) - car_mesh::kUnmeasuredTail;
    const int32_t xs[2] = {(b.max_x * 15) >> 4, (b.min_x * 15) >> 4};
    const int32_t ys[2] = {(b.max_y * 7) >> 3, (b.min_y * 7) >> 3};
    for (int32_t k = 0; k < 4; k++) store_s16_point(rdram, car_mesh_vertex(rdram, mesh, first + k), xs[k / 2], ys[k % 2], 0);
}

// Eight points round the box, corners cut (these divisions truncate towards zero).
void store_footprint(uint8_t* rdram, uint32_t car, const CarModelBox& b) {
    const int32_t points[8][2] = {
        {b.min_x * 9 / 10, b.max_y}, {b.min_x, b.max_y * 4 / 5}, {b.min_x, b.min_y * 4 / 5}, {b.min_x * 9 / 10, b.min_y},
        {b.max_x * 9 / 10, b.min_y}, {b.max_x, b.min_y * 4 / 5}, {b.max_x, b.max_y * 4 / 5}, {b.max_x * 9 / 10, b.max_y},
    };
    for (uint32_t k = 0; k < car_record::kFootprintPoints; k++) {
        store_s16_point(rdram, car + car_record::kFootprint + car_record::kOutlinePointBytes * k, points[k][0], points[k][1], 0);
    }
}

// Each table point is a fraction of the box; entries 12..23 mirror 0..11 across the car's y axis.
void store_shadow_points(uint8_t* rdram, uint32_t car, const Vec3& box_min, const Vec3& box_max) {
    for (uint32_t k = 0; k < car_loader::kShadowTableEntries; k++) {
        for (uint32_t p = 0; p < 2; p++) {
            const Vec3 t = load_vec3(rdram, car_loader::kShadowTable + car_record::kShadowPointBytes * k + 12 * p);
            const float x = t.x >= 0.0f ? t.x * box_max.x : -t.x * box_min.x;
            const float y = t.y * box_max.y;
            const float z = t.z * box_max.z;
            const uint32_t entry = car + car_record::kShadowPoints + car_record::kShadowPointBytes * k + 12 * p;
            store_vec3(rdram, entry, {x, y, z});
            store_vec3(rdram, entry + car_record::kShadowPointBytes * car_loader::kShadowTableEntries, {x, -y, z});
        }
    }
}

}  // namespace

void measure_car_model(uint8_t* rdram, CpuContext*, uint32_t car) {
    namespace cr = car_record;
    const uint32_t model = load_u32(rdram, car + cr::kModel);

    Vec3 mounts[4];
    for (uint32_t w = 0; w < 4; w++) mounts[w] = load_vec3(rdram, model + car_model::kWheelMounts + car_model::kWheelMountBytes * w);
    Vec3 centre = {((mounts[0].x + mounts[1].x) + mounts[2].x) + mounts[3].x,
                   ((mounts[0].y + mounts[1].y) + mounts[2].y) + mounts[3].y,
                   ((mounts[0].z + mounts[1].z) + mounts[2].z) + mounts[3].z};
    centre = {centre.x * 0.25f, centre.y * 0.25f, centre.z * 0.25f};
    centre.z = centre.z - load_f32(rdram, car_loader::kWheelCentreDrop);
    store_vec3(rdram, car + cr::kWheelCentre, centre);

    const CarModelBox box = measure_body_box(rdram, model);
    place_ground_rectangle(rdram, model, box);
    store_footprint(rdram, car, box);
    Vec3 box_min = {static_cast<float>(box.min_x), static_cast<float>(box.min_y), 0.0f};
    Vec3 box_max = {static_cast<float>(box.max_x), static_cast<float>(box.max_y), static_cast<float>(box.max_z - box.min_z)};
    store_shadow_points(rdram, car, box_min, box_max);
    for (uint32_t k = 0; k < cr::kShadowPointCount; k++) store_s16(rdram, car + cr::kShadowOutline + cr::kOutlinePointBytes * k + 4, 0);

    constexpr float kModelToCar = 0.00390625f;  // 1/256
    box_min = {box_min.x * kModelToCar, box_min.y * kModelToCar, box_min.z * kModelToCar};
    box_max = {box_max.x * kModelToCar, box_max.y * kModelToCar, box_max.z * kModelToCar};
    store_vec3(rdram, car + cr::kBoxMin, box_min);
    store_vec3(rdram, car + cr::kBoxMax, box_max);
    const float c1 = load_f32(rdram, car_loader::kInnerBoxC1), c2 = load_f32(rdram, car_loader::kInnerBoxC2);
    store_vec3(rdram, car + cr::kInnerMin, {box_min.x * 0.5f, box_min.y * c1, box_min.z * c1});
    store_vec3(rdram, car + cr::kInnerMax, {box_max.x * c2, box_max.y * c1, box_max.z * c1});
}

}  // namespace zrv::game
