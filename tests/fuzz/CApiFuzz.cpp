// Call sequences on the C interface over several handles: init, frames of
// detections (moving objects with jitter, plus arbitrary records), resets,
// bad arguments and deinit, in the order the input gives. After every call
// the output contract is checked:
//   - only the documented result codes;
//   - a frame that succeeds returns 0..90 records, labels 1..6 in class
//     order, at most 15 per class, ids >= 1 and unique per (label, id), and
//     leaves every record after the returned ones as the caller wrote it;
//   - every returned record echoes a usable input of its class in this
//     frame (one of the first 30 valid records of that class, in list
//     order): its box, conf, mass and userFlag, headcenter and humanKypts
//     for class 1 only, velocity for class 6 only; the k-th output of a
//     class has the userData of the k-th of those inputs; no class returns
//     more records than it had usable inputs; every other byte is zero;
//   - a frame refused for its arguments leaves the list as it was.
// Built with ZWFUZZ_TWIN, every handle has a twin that gets the same calls;
// results and lists must match byte for byte. ZWFUZZ_PROPERTIES lists the
// debug switches ("name=value,...") the process runs with; they are read once
// per process, so each setting is a binary of its own.
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "ZwMotV2.h"

#ifndef ZWFUZZ_TWIN
#define ZWFUZZ_TWIN 0
#endif
#ifndef ZWFUZZ_DUMPS
#define ZWFUZZ_DUMPS 0
#endif
#ifndef ZWFUZZ_PROPERTIES
#define ZWFUZZ_PROPERTIES ""
#endif

namespace zwtest {
namespace {

constexpr int kSlots = 3;
constexpr int kSceneObjects = 8;
constexpr int kMaxOutputs = 6 * MOT_MAX_CLASS_OUTPUT_NUM;
constexpr size_t kPixelBytes = 1280 * 720 * 3 / 2;  // more than any copy into a dump reads

struct SceneObject {
    int32_t label;
    int32_t x, y, w, h;
    int32_t dx, dy;
};

struct Slot {
    MotHandle handle = nullptr;
    MotHandle twin = nullptr;
    uint64_t frameNumber = 0;
    SceneObject scene[kSceneObjects];
};

struct Frame {
    MotObjectList list;
    MotImageInfo image;
    MotProcessParam param;
};

uint8_t* Pixels() {
    static uint8_t* pixels = [] {
        uint8_t* p = static_cast<uint8_t*>(std::malloc(kPixelBytes));
        for (size_t i = 0; i < kPixelBytes; ++i) p[i] = static_cast<uint8_t>(i * 7);
        return p;
    }();
    return pixels;
}

bool IsInitResult(MotResult r) {
    return r == RC_OK || r == RC_InvalidArgument || r == RC_NullPointer || r == RC_InitFailed;
}

float Confidence(FuzzInput& in) {
    static const float kTable[] = {0.95f, 0.8f, 0.6f, 0.45f, 0.3f, 0.1f, 0.0f, 1.0f};
    const uint8_t pick = in.Byte();
    if (pick < 200) return kTable[pick % 8];
    switch (pick % 6) {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return std::numeric_limits<float>::infinity();
        case 2: return -std::numeric_limits<float>::infinity();
        case 3: return -0.5f;
        case 4: return std::numeric_limits<float>::denorm_min();
        default: return in.Take<float>();
    }
}

// Box ends wrap as a caller's unsigned arithmetic would.
int32_t Add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

void FillRecord(FuzzInput& in, MotObject* o, int32_t label, int32_t x, int32_t y, int32_t w, int32_t h) {
    std::memset(o, in.Byte(), sizeof *o);  // every byte the caller's, even the opaque ones
    o->xmin = x;
    o->ymin = y;
    o->xmax = Add(x, w);
    o->ymax = Add(y, h);
    o->label = label;
    o->conf = Confidence(in);
    o->id = static_cast<int32_t>(in.Range(-2, 40));
    o->userData = in.Take<int32_t>();
}

// Detections of the slot's moving objects (some missed), then arbitrary
// records, then the records past count in a pattern that must survive.
void MakeFrame(FuzzInput& in, Slot& slot, Frame* frame) {
    std::memset(frame, 0, sizeof *frame);
    MotObjectList& list = frame->list;
    for (int i = 0; i < MOT_MAX_OBJECT_NUM; ++i) {
        std::memset(&list.objs[i], 0xA5 ^ i, sizeof list.objs[i]);
    }
    std::memset(list.reserved, 0x3C, sizeof list.reserved);
    int n = 0;
    const uint8_t present = in.Byte();
    for (int k = 0; k < kSceneObjects; ++k) {
        SceneObject& s = slot.scene[k];
        s.x = Add(s.x, s.dx);
        s.y = Add(s.y, s.dy);
        if ((present >> k & 1) == 0 || s.label == 0) continue;
        const int jitter = in.Byte() % 5 - 2;
        FillRecord(in, &list.objs[n++], s.label, Add(s.x, jitter), Add(s.y, -jitter), s.w, s.h);
    }
    const int extra = in.Byte() % 48;
    for (int k = 0; k < extra && n < MOT_MAX_OBJECT_NUM; ++k) {
        const int32_t label = static_cast<int32_t>(in.Range(-1, 8));
        const bool wild = in.Byte() > 220;
        const int32_t x = wild ? in.Take<int32_t>() : static_cast<int32_t>(in.Range(-5, 1920));
        const int32_t y = wild ? in.Take<int32_t>() : static_cast<int32_t>(in.Range(-5, 1080));
        const int32_t w = wild ? in.Take<int32_t>() : static_cast<int32_t>(in.Range(-2, 400));
        const int32_t h = wild ? in.Take<int32_t>() : static_cast<int32_t>(in.Range(-2, 400));
        FillRecord(in, &list.objs[n++], label, x, y, w, h);
    }
    const uint8_t countKind = in.Byte();
    list.count = countKind < 230 ? n : countKind < 240 ? static_cast<int32_t>(in.Range(-3, 215)) : in.Take<int32_t>();

    const uint8_t imageKind = in.Byte();
    frame->image.data = imageKind % 16 == 0 ? nullptr : Pixels();
    if (imageKind < 150) {
        frame->image.width = 640;  // fits the dump's pixel area
        frame->image.height = 480;
    } else if (imageKind < 200) {
        frame->image.width = 1280;  // too large for it: the dump refuses the copy
        frame->image.height = 720;
    } else {
        frame->image.width = in.Take<uint32_t>();
        frame->image.height = in.Take<uint32_t>();
    }
    slot.frameNumber += in.Byte() < 240 ? 1 : in.Range(0, 1000);
    frame->param.frameNumber = slot.frameNumber;
    frame->param.frameStamp = in.Range(0, 15);  // dump files are named by number and stamp
    frame->param.auxValue = in.Take<int32_t>();
    frame->param.ibuf = &frame->image;
    frame->param.objects = &list;
}

void NewScene(FuzzInput& in, Slot& slot) {
    for (SceneObject& s : slot.scene) {
        s.label = static_cast<int32_t>(in.Range(0, 6));
        s.x = static_cast<int32_t>(in.Range(0, 1600));
        s.y = static_cast<int32_t>(in.Range(0, 800));
        s.w = static_cast<int32_t>(in.Range(4, 300));
        s.h = static_cast<int32_t>(in.Range(4, 300));
        s.dx = static_cast<int32_t>(in.Range(-12, 12));
        s.dy = static_cast<int32_t>(in.Range(-12, 12));
    }
}

void CheckTracks(const MotObjectList& before, const MotObjectList& after) {
    const int count = after.count;
    ZWFUZZ_CHECK(count >= 0 && count <= kMaxOutputs, "count %d", count);
    std::set<std::pair<int32_t, int32_t>> seen;
    int perClass[MOT_CLASS_NUM] = {};
    int32_t previousLabel = 1;
    for (int i = 0; i < count; ++i) {
        const MotObject& o = after.objs[i];
        ZWFUZZ_CHECK(o.label >= 1 && o.label <= 6, "record %d label %d", i, o.label);
        ZWFUZZ_CHECK(o.label >= previousLabel, "record %d label %d after %d", i, o.label, previousLabel);
        previousLabel = o.label;
        ZWFUZZ_CHECK(++perClass[o.label] <= MOT_MAX_CLASS_OUTPUT_NUM, "class %d over %d", o.label,
                     MOT_MAX_CLASS_OUTPUT_NUM);
        ZWFUZZ_CHECK(o.id >= 1, "record %d id %d", i, o.id);
        ZWFUZZ_CHECK(seen.insert({o.label, o.id}).second, "label %d id %d twice", o.label, o.id);
    }
    for (int i = count; i < MOT_MAX_OBJECT_NUM; ++i) {
        ZWFUZZ_CHECK(std::memcmp(&before.objs[i], &after.objs[i], sizeof after.objs[i]) == 0,
                     "record %d past count %d was written", i, count);
    }
}

bool Usable(const MotObject& o) {
    return o.xmin < o.xmax && o.ymin >= 0 && o.xmin >= 0 && o.ymin < o.ymax && o.label >= 0 && o.label < MOT_CLASS_NUM;
}

template <typename T>
bool SameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

template <size_t N>
bool AllZero(const uint8_t (&bytes)[N]) {
    for (uint8_t b : bytes) {
        if (b != 0) return false;
    }
    return true;
}

// Whether out can be the output made from input in of its class.
bool Echoes(const MotObject& out, const MotObject& in) {
    if (out.xmin != in.xmin || out.ymin != in.ymin || out.xmax != in.xmax || out.ymax != in.ymax) return false;
    if (!SameBytes(out.conf, in.conf) || !SameBytes(out.mass, in.mass) || out.userFlag != in.userFlag) return false;
    if (out.label == MOT_CLASS_HUMAN &&
        (!SameBytes(out.headcenter, in.headcenter) || !SameBytes(out.humanKypts, in.humanKypts))) {
        return false;
    }
    if (out.label == MOT_CLASS_MOVING && !SameBytes(out.velocity, in.velocity)) return false;
    return true;
}

void CheckEcho(const MotObjectList& before, const MotObjectList& after) {
    std::vector<const MotObject*> usable[MOT_CLASS_NUM];
    const int examined = before.count < MOT_MAX_OBJECT_NUM ? before.count : MOT_MAX_OBJECT_NUM;
    for (int i = 0; i < examined; ++i) {
        const MotObject& o = before.objs[i];
        if (Usable(o) && usable[o.label].size() < MOT_MAX_CLASS_OBJECT_NUM) usable[o.label].push_back(&o);
    }
    int position[MOT_CLASS_NUM] = {};
    for (int i = 0; i < after.count; ++i) {
        const MotObject& o = after.objs[i];
        const std::vector<const MotObject*>& inputs = usable[o.label];
        const size_t k = static_cast<size_t>(position[o.label]++);
        ZWFUZZ_CHECK(k < inputs.size(), "class %d returns more than its %zu usable inputs", o.label, inputs.size());
        ZWFUZZ_CHECK(o.userData == inputs[k]->userData, "output %d: userData %d, input %zu of class %d has %d", i,
                     o.userData, k, o.label, inputs[k]->userData);
        bool echoed = false;
        for (const MotObject* in : inputs) echoed = echoed || Echoes(o, *in);
        ZWFUZZ_CHECK(echoed, "output %d (class %d, box %d,%d,%d,%d) echoes no usable input of its class", i, o.label,
                     o.xmin, o.ymin, o.xmax, o.ymax);
        ZWFUZZ_CHECK(AllZero(o.reserved0) && AllZero(o.reserved1), "output %d: reserved bytes set", i);
        if (o.label != MOT_CLASS_HUMAN) {
            const MotPoint zeroPoint{};
            ZWFUZZ_CHECK(SameBytes(o.headcenter, zeroPoint) && AllZero(o.humanKypts),
                         "output %d: class %d has human fields", i, o.label);
        }
        if (o.label != MOT_CLASS_MOVING) {
            const MotVelocity zeroVelocity{};
            ZWFUZZ_CHECK(SameBytes(o.velocity, zeroVelocity), "output %d: class %d has a velocity", i, o.label);
        }
    }
}

// Runs one frame on handle and checks what came back.
MotResult ProcessAndCheck(MotHandle handle, const Frame& made, Frame* result) {
    *result = made;
    result->param.ibuf = &result->image;
    result->param.objects = &result->list;
    const MotResult r = MotAlgoProcess(handle, &result->param, sizeof result->param);
    ZWFUZZ_CHECK(r == RC_OK || r == RC_InvalidArgument, "MotAlgoProcess gave %d", r);
    if (handle == nullptr) ZWFUZZ_CHECK(r == RC_InvalidArgument, "null handle gave %d", r);
    if (r == RC_OK) {
        CheckTracks(made.list, result->list);
        CheckEcho(made.list, result->list);
    }
    return r;
}

// The calls that must fail before anything is read or written.
void BadProcessCall(FuzzInput& in, MotHandle handle, Frame* frame) {
    const MotObjectList before = frame->list;
    MotProcessParam param = frame->param;
    uint64_t size = sizeof param;
    MotProcessParam* passed = &param;
    switch (in.Byte() % 5) {
        case 0: passed = nullptr; break;
        case 1: size = in.Byte() % 2 == 0 ? sizeof param - 1 : sizeof param + 1 + in.Byte(); break;
        case 2: param.ibuf = nullptr; break;
        case 3: param.objects = nullptr; break;
        default: size = (1ULL << 32) | sizeof param; break;
    }
    const MotResult r = MotAlgoProcess(handle, passed, size);
    ZWFUZZ_CHECK(r == RC_InvalidArgument, "bad arguments gave %d", r);
    ZWFUZZ_CHECK(std::memcmp(&before, &frame->list, sizeof before) == 0, "a refused frame changed the list");
}

void Init(Slot& slot, FuzzInput& in) {
    if (slot.handle != nullptr) MotAlgoDeinit(&slot.handle);
    if (slot.twin != nullptr) MotAlgoDeinit(&slot.twin);
    MotInitParam param;
    std::memset(&param, in.Byte(), sizeof param);
    const uint8_t kind = in.Byte();
    const uint64_t size = kind < 240 ? sizeof param : kind % 3 == 0 ? sizeof param - 1 : kind % 3 == 1 ? 65 : 0;
    const MotResult r = MotAlgoInit(&slot.handle, &param, size);
    ZWFUZZ_CHECK(IsInitResult(r), "MotAlgoInit gave %d", r);
    ZWFUZZ_CHECK((r == RC_OK) == (slot.handle != nullptr), "MotAlgoInit gave %d and handle %p", r, slot.handle);
    if (size != sizeof param)
        ZWFUZZ_CHECK(r == RC_InvalidArgument, "size %llu gave %d", static_cast<unsigned long long>(size), r);
    if (ZWFUZZ_TWIN) {
        const MotResult t = MotAlgoInit(&slot.twin, &param, size);
        ZWFUZZ_CHECK(t == r, "twin init gave %d, first %d", t, r);
    }
    slot.frameNumber = 0;
    NewScene(in, slot);
}

void Deinit(Slot& slot) {
    MotAlgoDeinit(&slot.handle);
    ZWFUZZ_CHECK(slot.handle == nullptr, "MotAlgoDeinit left the handle");
    MotAlgoDeinit(&slot.twin);
}

void Reset(Slot& slot) {
    const MotResult r = MotAlgoReset(slot.handle);
    ZWFUZZ_CHECK(slot.handle == nullptr ? r == -1 : (r == RC_OK || r == RC_InvalidArgument), "MotAlgoReset gave %d", r);
    if (ZWFUZZ_TWIN) {
        const MotResult t = MotAlgoReset(slot.twin);
        ZWFUZZ_CHECK(t == r, "twin reset gave %d, first %d", t, r);
    }
}

void Process(Slot& slot, FuzzInput& in, Frame* made, Frame* result, Frame* twinResult) {
    MakeFrame(in, slot, made);
    const MotResult r = ProcessAndCheck(slot.handle, *made, result);
    if (!ZWFUZZ_TWIN) return;
    const MotResult t = ProcessAndCheck(slot.twin, *made, twinResult);
    ZWFUZZ_CHECK(t == r, "twin frame gave %d, first %d", t, r);
    ZWFUZZ_CHECK(std::memcmp(&result->list, &twinResult->list, sizeof result->list) == 0,
                 "twin handles returned different lists");
}

}  // namespace
}  // namespace zwtest

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return ::remove(path);
}

void RemoveRunDirectory() {
    if (const char* root = std::getenv("ZWMOT_VENDOR_ROOT")) ::nftw(root, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::unsetenv("vendor.camera.qlx.MotAlgo.bypass");
    std::string properties = ZWFUZZ_PROPERTIES;
    for (size_t start = 0; start < properties.size();) {
        size_t end = properties.find(',', start);
        if (end == std::string::npos) end = properties.size();
        const std::string entry = properties.substr(start, end - start);
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        start = end + 1;
    }
    // Frame dumps and trace lines go to a directory of this run.
    char root[] = "/tmp/zwmot-fuzz-XXXXXX";
    if (::mkdtemp(root) != nullptr) {
        ::setenv("ZWMOT_VENDOR_ROOT", root, 1);
        const std::string dumps = std::string(root) + "/data/vendor/camera/mot/exifData";
        for (size_t i = 1; i <= dumps.size(); ++i) {
            if (i == dumps.size() || dumps[i] == '/') ::mkdir(dumps.substr(0, i).c_str(), 0755);
        }
        ::setenv("ZWMOT_TRACE_FILE", "/dev/null", 1);
        std::atexit(RemoveRunDirectory);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zwtest;
    FuzzInput in(data, size);
    Slot slots[kSlots];
    // Frames are 60 kB each; kept off the stack.
    static std::unique_ptr<Frame> made(new Frame), result(new Frame), twinResult(new Frame);
    for (int calls = 0; !in.Empty() && calls < 600; ++calls) {
        const uint8_t op = in.Byte();
        Slot& slot = slots[(op >> 4) % kSlots];
        switch (op % 16) {
            case 0:
            case 1: Init(slot, in); break;
            case 2: Reset(slot); break;
            case 3: Deinit(slot); break;
            case 4:
                MakeFrame(in, slot, made.get());
                BadProcessCall(in, slot.handle, made.get());
                break;
            case 5: {
                const char* version = GetVersion();
                ZWFUZZ_CHECK(version != nullptr, "GetVersion gave null");
                break;
            }
            case 6: NewScene(in, slot); break;
            default: Process(slot, in, made.get(), result.get(), twinResult.get()); break;
        }
    }
    for (Slot& slot : slots) Deinit(slot);
    // A dump file per frame: remove them before they fill the disk.
    const char* root = std::getenv("ZWMOT_VENDOR_ROOT");
    if (ZWFUZZ_DUMPS && root != nullptr) {
        const std::string dumps = std::string(root) + "/data/vendor/camera/mot/exifData";
        if (DIR* dir = ::opendir(dumps.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                if (entry->d_name[0] != '.') ::unlink((dumps + "/" + entry->d_name).c_str());
            }
            ::closedir(dir);
        }
    }
    return 0;
}
