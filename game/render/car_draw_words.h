#pragma once
// The car record's words that the car drawing, the model renderer and the deferred car list share:
// the car's bucket, screen extents and block chains in the view being drawn.
#include <cstdint>

#include "game/race/car_record.h"
#include "game/race/surface_tracker.h"

namespace zrv::game::car_draw {

// Read by the car drawing.
constexpr uint32_t kGroundTriangle = car_record::kTracker + surface_tracker::kTriangle;  // 0 = none
constexpr uint32_t kGroundSection = car_record::kTracker + surface_tracker::kSection;
constexpr uint32_t kPlainGround = car_record::kFootprintRef;    // word holding the plain ground model
constexpr uint32_t kDetailedGround = car_record::kOutlineRef;   // word holding the detailed one
constexpr uint32_t kHidden = car_record::kLoading;
constexpr uint32_t kDrawnThisFrame = car_record::kDrawn;  // set by the model renderer
// Written for the view being drawn.
constexpr uint32_t kSize = 0x9B0;          // f32
constexpr uint32_t kLevel = 0x9B4;         // s32, -1 when not drawn in this view
constexpr uint32_t kGroundColour = 0x9B8;  // R, G, B bytes
constexpr uint32_t kBrightness = 0x9BC;    // s32, at most 192
constexpr uint32_t kTint = car_record::kColours;  // RGBA word
constexpr uint32_t kSurfaceEntry = 0xB7C;
// The car model's part table: 16-byte entries, the first word the part's MeshRecord.
constexpr uint32_t kPartTable = 0xF4;
constexpr uint32_t kPartEntryBytes = 16;
constexpr uint32_t kFirstPlacedPart = 29;
constexpr uint32_t kPlacedParts = 8;

constexpr uint32_t kBucket = 0xA00;       // s32: ordering-table bucket, higher is nearer
constexpr uint32_t kLeftX = 0xB80;        // s32 leftmost screen x, then its depth
constexpr uint32_t kLeftDepth = 0xB84;
constexpr uint32_t kRightX = 0xB88;       // s32 rightmost screen x, then its depth
constexpr uint32_t kRightDepth = 0xB8C;
constexpr uint32_t kBodyChain = 0xB90;    // head link word, then the address of the last link word
constexpr uint32_t kBodyChainTail = 0xB94;
constexpr uint32_t kGroundChain = 0xB98;
constexpr uint32_t kGroundChainTail = 0xB9C;

}  // namespace zrv::game::car_draw
