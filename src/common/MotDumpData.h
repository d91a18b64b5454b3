// Byte layout of one frame dump file (946900 bytes, little-endian): the first
// detections that went in, the first tracks that came out, the frame keys and
// the camera image. Shared by the library, which writes it, and the dump
// inspector, which reads it; both copy the records to and from the file as
// they lie in memory, so the checks below hold for every reader and writer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZwMotV2.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "dump files are little-endian, and so must be the host");

namespace zw {

constexpr int kDumpMaxEntries = 15;  // entries written per section
constexpr size_t kDumpPixelCapacity = 921600;

#pragma pack(push, 4)
struct MotDumpBox {
    int32_t xmin;
    int32_t ymin;
    int32_t xmax;
    int32_t ymax;
    float conf;
};

struct MotDumpSection {
    int32_t count;
    MotDumpBox boxes[MOT_MAX_OBJECT_NUM];
    int32_t ids[MOT_MAX_OBJECT_NUM];
};

struct MotDumpData {
    MotDumpSection inPut;
    MotDumpSection outPut;
    uint8_t reserved[15144];
    uint64_t frameNumber;
    uint64_t frameStamp;
    int32_t auxValue;
    MotImageInfo image;  // as passed, but data points at pixels below
    uint8_t pixels[kDumpPixelCapacity];
};
#pragma pack(pop)

static_assert(sizeof(MotDumpBox) == 20, "dump box layout");
static_assert(sizeof(MotDumpSection) == 5044, "dump section layout");
static_assert(offsetof(MotDumpData, inPut) == 0, "dump layout");
static_assert(offsetof(MotDumpData, inPut.boxes) == 4, "dump layout");
static_assert(offsetof(MotDumpData, inPut.ids) == 4204, "dump layout");
static_assert(offsetof(MotDumpData, outPut) == 5044, "dump layout");
static_assert(offsetof(MotDumpData, outPut.boxes) == 5048, "dump layout");
static_assert(offsetof(MotDumpData, outPut.ids) == 9248, "dump layout");
static_assert(offsetof(MotDumpData, reserved) == 10088, "dump layout");
static_assert(offsetof(MotDumpData, frameNumber) == 25232, "dump layout");
static_assert(offsetof(MotDumpData, frameStamp) == 25240, "dump layout");
static_assert(offsetof(MotDumpData, auxValue) == 25248, "dump layout");
static_assert(offsetof(MotDumpData, image) == 25252, "dump layout");
static_assert(offsetof(MotDumpData, pixels) == 25300, "dump layout");
static_assert(sizeof(MotDumpData) == 946900, "dump file size");

}  // namespace zw
