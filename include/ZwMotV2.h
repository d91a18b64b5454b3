/*
 * ZwMotV2 -- multi-object tracking for camera detections.
 *
 * The caller hands every frame's detections to a handle and gets back, in the
 * same list, the objects being tracked, each with a track id that stays stable
 * while the object stays in view. Classes 1 to 6 are tracked independently;
 * class 0 is only counted.
 *
 * Ownership: the caller owns the handle between MotAlgoInit and MotAlgoDeinit
 * and owns every record, object list and image it passes. The library keeps
 * no pointer into caller memory after a call returns.
 *
 * Threads: the library starts no thread. The four handle functions must not
 * run concurrently on the same handle; different handles may be used from
 * different threads. GetVersion is safe from any thread.
 *
 * Every record below has a fixed little-endian byte layout shared with the
 * host; sizes and offsets are checked at compile time.
 */
#ifndef ZWMOTV2_H
#define ZWMOTV2_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ZWMOTV2_BUILDING) && defined(__GNUC__)
#define ZWMOT_API __attribute__((visibility("default")))
#else
#define ZWMOT_API
#endif

/* ---- result codes ------------------------------------------------------- */

/* 0 is success; failure codes have the top bit set. */
typedef int32_t MotResult;

#define RC_OK ((MotResult)0)
#define RC_NG ((MotResult)1)
#define RC_Error ((MotResult)(INT32_MIN + 0x0))            /* 0x80000000 */
#define RC_NoImplementation ((MotResult)(INT32_MIN + 0x1)) /* 0x80000001 */
#define RC_NullPointer ((MotResult)(INT32_MIN + 0x2))      /* 0x80000002 */
#define RC_OutOfMemory ((MotResult)(INT32_MIN + 0x3))      /* 0x80000003 */
#define RC_NoEntity ((MotResult)(INT32_MIN + 0x4))         /* 0x80000004 */
#define RC_NoInterface ((MotResult)(INT32_MIN + 0x5))      /* 0x80000005 */
#define RC_Busy ((MotResult)(INT32_MIN + 0x6))             /* 0x80000006 */
#define RC_InvalidArgument ((MotResult)(INT32_MIN + 0x7))  /* 0x80000007 */
#define RC_IndexOutOfRange ((MotResult)(INT32_MIN + 0x8))  /* 0x80000008 */
#define RC_OutOfTime ((MotResult)(INT32_MIN + 0x9))        /* 0x80000009 */
#define RC_Retry ((MotResult)(INT32_MIN + 0xA))            /* 0x8000000A */
/* 0x8000000B has no name. */
#define RC_OpenFailed ((MotResult)(INT32_MIN + 0xC)) /* 0x8000000C */
#define RC_RWFailed ((MotResult)(INT32_MIN + 0xD))   /* 0x8000000D */
#define RC_InitFailed ((MotResult)(INT32_MIN + 0xE)) /* 0x8000000E */

/* ---- classes and limits ------------------------------------------------- */

typedef enum MotClass {
    MOT_CLASS_OTHER = 0, /* stored and counted, never tracked */
    MOT_CLASS_HUMAN = 1, /* output also carries headcenter and humanKypts */
    MOT_CLASS_CAT = 2,
    MOT_CLASS_DOG = 3,
    MOT_CLASS_CAT_FACE = 4,
    MOT_CLASS_DOG_FACE = 5,
    MOT_CLASS_MOVING = 6 /* output also carries velocity */
} MotClass;

#define MOT_CLASS_NUM 7
#define MOT_MAX_OBJECT_NUM 210      /* records in one MotObjectList */
#define MOT_MAX_CLASS_OBJECT_NUM 30 /* inputs used per class and frame */
#define MOT_MAX_CLASS_OUTPUT_NUM 15 /* outputs per class and frame */
#define MOT_HUMAN_KYPTS_SIZE 168

/* ---- records ------------------------------------------------------------ */

typedef struct MotPoint {
    int32_t x;
    int32_t y;
    float conf;
} MotPoint;

typedef struct MotVelocity {
    float vx;
    float vy;
    float norm;
    float anglurV;
} MotVelocity;

/* One detection on input, one tracked object on output. All zero bytes is
 * the empty record. */
typedef struct MotObject {
    int32_t xmin; /* box, pixels; used when 0 <= xmin < xmax */
    int32_t ymin; /* and 0 <= ymin < ymax */
    int32_t xmax;
    int32_t ymax;
    float conf;       /* in: detection confidence; out: track score */
    int32_t label;    /* MotClass */
    int32_t id;       /* in: logged only; out: track id, from 1 per class */
    int32_t userData; /* out: by position, not by match: output k of a class
                       * gets the userData of the k-th usable input of that
                       * class in this frame. Box, conf, mass, userFlag and
                       * the class-only fields are echoed from the detection
                       * last matched to the track; nothing is estimated. */
    MotPoint mass;
    MotPoint headcenter;                      /* human class only */
    uint8_t humanKypts[MOT_HUMAN_KYPTS_SIZE]; /* human class only, opaque */
    MotVelocity velocity;                     /* moving class only */
    uint8_t reserved0[16];                    /* travels with velocity, never returned */
    uint8_t userFlag;
    uint8_t reserved1[31];
} MotObject;

typedef struct MotObjectList {
    int32_t count; /* in: detections in objs; out: tracked objects */
    MotObject objs[MOT_MAX_OBJECT_NUM];
    uint8_t reserved[28];
} MotObjectList;

/* Image description; pixels are semi-planar YUV 4:2:0 of
 * width * height * 3 / 2 bytes. Read only by the debug frame dump. */
typedef struct MotImageInfo {
    void* data;
    uint8_t reserved0[16];
    uint32_t width;
    uint32_t height;
    uint8_t reserved1[16];
} MotImageInfo;

typedef struct MotInitParam {
    uint8_t reserved[64]; /* for the caller; not interpreted */
} MotInitParam;

#pragma pack(push, 4)
/* Packed to 4-byte alignment: objects lies at offset 28. */
typedef struct MotProcessParam {
    uint64_t frameNumber;
    uint64_t frameStamp;
    MotImageInfo* ibuf;     /* must not be null */
    int32_t auxValue;       /* copied into the frame dump only */
    MotObjectList* objects; /* must not be null; detections in, tracks out */
    uint8_t reserved[20];
} MotProcessParam;
#pragma pack(pop)

typedef void* MotHandle;

/* ---- functions ---------------------------------------------------------- */

/* Bypass switch: while the system property "vendor.camera.qlx.MotAlgo.bypass"
 * (on a host, the environment variable of that name) starts with "1" or, in
 * any case, "true", the four handle functions do no work at all. The switch
 * is read afresh on every call. Under it:
 *   MotAlgoInit    returns RC_OK and leaves *handle as it was;
 *   MotAlgoProcess returns RC_OK and reads and writes nothing: the object
 *                  list keeps the caller's detections;
 *   MotAlgoReset   returns RC_OK and keeps every track;
 *   MotAlgoDeinit  releases nothing and leaves *handle as it was, so a handle
 *                  made before the switch was set is not released while it
 *                  stays set.
 * GetVersion is not affected.
 *
 * No exception leaves these functions. An unexpected one is logged and fails
 * the call: MotAlgoInit with RC_InitFailed (*handle NULL), MotAlgoProcess
 * with RC_InvalidArgument (the tracks are dropped, as after any failed
 * frame), MotAlgoReset with RC_InvalidArgument; MotAlgoDeinit leaves no
 * half-released handle: *handle either keeps its value or is NULL with the
 * object destroyed. */

/* Creates a handle into *handle (set to NULL first, left NULL on failure).
 * sizeofParam must be sizeof(MotInitParam) (64).
 * RC_OK, RC_InvalidArgument, RC_NullPointer (out of memory), RC_InitFailed. */
ZWMOT_API MotResult MotAlgoInit(MotHandle* handle, const MotInitParam* param, uint64_t sizeofParam);

/* Tracks one frame. param->objects is read and rewritten in place: on success
 * its first count records are the tracked objects of classes 1..6 in class
 * order; the records after them keep the caller's bytes.
 * sizeofParam must be sizeof(MotProcessParam) (56).
 * RC_OK or RC_InvalidArgument; the handle stays usable after a failure. A
 * null handle or param, a wrong sizeofParam, or a null ibuf or objects fails
 * the call without touching the tracks; any later failure resets the
 * trackers, so tracking restarts with new ids. */
ZWMOT_API MotResult MotAlgoProcess(MotHandle handle, MotProcessParam* param, uint64_t sizeofParam);

/* Forgets every track; ids start again from 1.
 * RC_OK, RC_InvalidArgument, or -1 for a NULL handle. */
ZWMOT_API MotResult MotAlgoReset(MotHandle handle);

/* Releases the handle and sets *handle to NULL. NULL or *handle == NULL only
 * logs, so calling it twice is harmless. */
ZWMOT_API void MotAlgoDeinit(MotHandle* handle);

/* Static version text of this build; never NULL. */
ZWMOT_API const char* GetVersion(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZWMOTV2_H */
