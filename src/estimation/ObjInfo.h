// The attribute block a track carries from the detection it last took over:
// 233 bytes, packed, copied whole. Fields sit unaligned; read and write them
// with byte copies at these offsets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZWCF {

constexpr size_t kObjInfoSize = 233;
constexpr size_t kObjInfoLabel = 0;        // int32 label
constexpr size_t kObjInfoId = 4;           // int32 caller's input id
constexpr size_t kObjInfoMass = 8;         // MotPoint (12)
constexpr size_t kObjInfoHeadcenter = 20;  // MotPoint (12)
constexpr size_t kObjInfoHumanKypts = 32;  // 168 bytes, human class only
constexpr size_t kObjInfoUserFlag = 200;   // uint8
constexpr size_t kObjInfoVelocity = 201;   // 4 floats (16)
constexpr size_t kObjInfoReserved = 217;   // 16 bytes following velocity

using ObjInfo = uint8_t[kObjInfoSize];

}  // namespace ZWCF
