// The records of the public header are a byte-exact contract with the host.
#include <cstddef>

#include "ZwMotV2.h"

// Compile-time checks that pin the size of each record named below and, for most of them, the
// field offsets, so a changed field, packing or pointer width stops the build instead of shifting
// data between host and library.
static_assert(sizeof(void*) == 8, "the records are laid out for 64-bit targets");

static_assert(sizeof(MotPoint) == 12, "MotPoint");
static_assert(offsetof(MotPoint, x) == 0 && offsetof(MotPoint, y) == 4 && offsetof(MotPoint, conf) == 8, "MotPoint");

// STrack copies runs of this record with single memcpy calls, so neighbours must touch: mass at 32
// plus 12 gives headcenter at 44, plus 12 gives humanKypts at 56, plus 168 gives velocity at 224.
static_assert(sizeof(MotObject) == 288, "MotObject");
static_assert(offsetof(MotObject, xmin) == 0, "MotObject");
static_assert(offsetof(MotObject, ymin) == 4, "MotObject");
static_assert(offsetof(MotObject, xmax) == 8, "MotObject");
static_assert(offsetof(MotObject, ymax) == 12, "MotObject");
static_assert(offsetof(MotObject, conf) == 16, "MotObject");
static_assert(offsetof(MotObject, label) == 20, "MotObject");
static_assert(offsetof(MotObject, id) == 24, "MotObject");
static_assert(offsetof(MotObject, userData) == 28, "MotObject");
static_assert(offsetof(MotObject, mass) == 32, "MotObject");
static_assert(offsetof(MotObject, headcenter) == 44, "MotObject");
static_assert(offsetof(MotObject, humanKypts) == 56, "MotObject");
static_assert(offsetof(MotObject, velocity) == 224, "MotObject");
static_assert(offsetof(MotObject, reserved0) == 240, "MotObject");
static_assert(offsetof(MotObject, userFlag) == 256, "MotObject");
static_assert(offsetof(MotObject, reserved1) == 257, "MotObject");

// The bytes from objs to reserved hold whole records: (60484 - 4) / 288 = 210.
static_assert(sizeof(MotObjectList) == 60512, "MotObjectList");
static_assert(offsetof(MotObjectList, count) == 0, "MotObjectList");
static_assert(offsetof(MotObjectList, objs) == 4, "MotObjectList");
static_assert(offsetof(MotObjectList, reserved) == 60484, "MotObjectList");

// MotAlgoProcess refuses a call whose sizeofParam differs from this size.
static_assert(sizeof(MotProcessParam) == 56, "MotProcessParam");
static_assert(offsetof(MotProcessParam, frameNumber) == 0, "MotProcessParam");
static_assert(offsetof(MotProcessParam, frameStamp) == 8, "MotProcessParam");
static_assert(offsetof(MotProcessParam, ibuf) == 16, "MotProcessParam");
static_assert(offsetof(MotProcessParam, auxValue) == 24, "MotProcessParam");
// An 8-byte pointer at 28 is off its natural alignment, so this holds only while the record is
// packed; default alignment would move it to 32.
static_assert(offsetof(MotProcessParam, objects) == 28, "MotProcessParam");
static_assert(offsetof(MotProcessParam, reserved) == 36, "MotProcessParam");

// Only the total is pinned here; MotAlgoInit compares the caller's sizeofParam with it.
static_assert(sizeof(MotInitParam) == 64, "MotInitParam");

static_assert(sizeof(MotImageInfo) == 48, "MotImageInfo");
static_assert(offsetof(MotImageInfo, data) == 0, "MotImageInfo");
static_assert(offsetof(MotImageInfo, width) == 24, "MotImageInfo");
static_assert(offsetof(MotImageInfo, height) == 28, "MotImageInfo");

// Together with offset 224 in MotObject, this puts the end of velocity at 240, exactly where
// reserved0 starts.
static_assert(sizeof(MotVelocity) == 16, "MotVelocity");
