/* Drives the shared library through its C interface only: a C program that
 * includes the public header, links libZwMotV2.so and walks every exported
 * function with argument errors and frames that return nothing. */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ZwMotV2.h"

/* A C compiler must see the same byte layout as the library. */
_Static_assert(sizeof(MotPoint) == 12, "MotPoint");
_Static_assert(sizeof(MotObject) == 288, "MotObject");
_Static_assert(sizeof(MotObjectList) == 60512, "MotObjectList");
_Static_assert(sizeof(MotImageInfo) == 48, "MotImageInfo");
_Static_assert(sizeof(MotInitParam) == 64, "MotInitParam");
_Static_assert(sizeof(MotProcessParam) == 56, "MotProcessParam");
/* 28 is not a multiple of 8, so an 8-byte pointer can only sit there when the struct is packed. A
   caller built without that packing would place the pointer elsewhere. */
_Static_assert(offsetof(MotProcessParam, objects) == 28, "MotProcessParam packing");
/* The total size alone would not reveal fields that swapped places, so the position of one late
   field is pinned too. */
_Static_assert(offsetof(MotObject, userFlag) == 256, "MotObject");

/* Both macros add one to this for each check, whether it passes or not, because main computes the
   passed count as g_checks - g_failures. */
static int g_checks;
static int g_failures;

/* A failed check is printed and counted, but the test goes on, so code that needs the condition to
   hold must test it again. The do/while wrapper makes the macro a single statement. */
#define CHECK(cond)                                                                  \
    do {                                                                             \
        ++g_checks;                                                                  \
        if (!(cond)) {                                                               \
            ++g_failures;                                                            \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
        }                                                                            \
    } while (0)

/* The result is stored first so that the call runs once, even though it is both compared and
   printed. The cast to uint32_t keeps negative codes at eight digits: -1 prints as 0xffffffff
   where a 64-bit long would otherwise give sixteen. The expected value is evaluated again on
   failure, so pass a constant. */
#define CHECK_RC(expr, expected)                                                                         \
    do {                                                                                                 \
        MotResult rc_ = (expr);                                                                          \
        ++g_checks;                                                                                      \
        if (rc_ != (expected)) {                                                                         \
            ++g_failures;                                                                                \
            fprintf(stderr, "%s:%d: %s returned 0x%08lx, expected 0x%08lx\n", __FILE__, __LINE__, #expr, \
                    (unsigned long)(uint32_t)rc_, (unsigned long)(uint32_t)(expected));                  \
        }                                                                                                \
    } while (0)

/* After InitFrame, param points to image and image points to pixels inside the same struct. Do not
   copy a Frame, since the copy would still point into the original. The pixel array has 4 * 4 * 3
   / 2 = 24 bytes. The list is borrowed; main owns it. */
typedef struct Frame {
    MotProcessParam param;
    MotImageInfo image;
    unsigned char pixels[4 * 4 * 3 / 2];
    MotObjectList* list;
} Frame;

/* Caller bytes in every record, so that any write into the list shows. */
static void FillList(MotObjectList* list, int count) {
    memset(list, 0xA5, sizeof *list);
    /* Has to follow the memset, which overwrites the count as well. */
    list->count = count;
}

/* Rebuilds the whole frame from zero, which also repairs pointers that an earlier check set to
   null. The stamp grows by 33333 per frame, so frame 3 gets 99999. */
static void InitFrame(Frame* f, MotObjectList* list, uint64_t number) {
    memset(f, 0, sizeof *f);
    f->image.data = f->pixels;
    f->image.width = 4;
    f->image.height = 4;
    f->list = list;
    f->param.frameNumber = number;
    f->param.frameStamp = number * 33333u;
    f->param.ibuf = &f->image;
    f->param.objects = list;
}

static void TestVersion(void) {
    const char* v = GetVersion();
    CHECK(v != NULL);
    if (v != NULL) {
        CHECK(v[0] != '\0');
        CHECK(GetVersion() == v); /* one static text */
    }
}

static void TestInitArguments(void) {
    MotInitParam init;
    MotHandle h;
    memset(&init, 0, sizeof init);

    /* The valid size is 64. The last entry has 64 in its low 32 bits, so it would be accepted if
       the library cut the 64-bit size to 32 bits before comparing. */
    static const uint64_t kBadSizes[] = {0, 63, 65, 64ull + (1ull << 32)};
    size_t i;
    for (i = 0; i < sizeof kBadSizes / sizeof kBadSizes[0]; ++i) {
        h = (MotHandle)&init; /* stale value must be cleared */
        CHECK_RC(MotAlgoInit(&h, &init, kBadSizes[i]), RC_InvalidArgument);
        CHECK(h == NULL);
    }
    h = (MotHandle)&init;
    CHECK_RC(MotAlgoInit(&h, NULL, sizeof init), RC_InvalidArgument);
    CHECK(h == NULL);
    CHECK_RC(MotAlgoInit(NULL, &init, sizeof init), RC_InvalidArgument);
}

/* Takes one handle through its whole life, so the order of the steps matters: each later step also
   shows that the handle survived the earlier ones. expected is scratch space for a snapshot of the
   list. */
static void TestLifecycle(MotObjectList* list, MotObjectList* expected) {
    MotInitParam init;
    MotHandle h = NULL;
    Frame f;
    memset(&init, 0, sizeof init);

    CHECK_RC(MotAlgoInit(&h, &init, sizeof init), RC_OK);
    CHECK(h != NULL);
    /* The calls below need a working handle, so nothing after this point could be tested without
       one. */
    if (h == NULL) return;

    /* Empty frame: nothing returned, the list's records untouched. */
    FillList(list, 0);
    /* The snapshot must be taken after the list is filled and before the call. Only the records
       are compared with it later, because the count has its own check. */
    memcpy(expected, list, sizeof *list);
    InitFrame(&f, list, 1);
    CHECK_RC(MotAlgoProcess(h, &f.param, sizeof f.param), RC_OK);
    CHECK(list->count == 0);
    CHECK(memcmp(list->objs, expected->objs, sizeof list->objs) == 0);

    /* A class 0 object is only counted, never returned. */
    FillList(list, 1);
    /* Clears the filler from the one record that is in use, so fields not set below are zero and
       not 0xA5 bytes. The records after it keep the filler. */
    memset(&list->objs[0], 0, sizeof list->objs[0]);
    list->objs[0].xmin = 10;
    list->objs[0].ymin = 20;
    list->objs[0].xmax = 50;
    list->objs[0].ymax = 90;
    list->objs[0].conf = 0.9f;
    list->objs[0].label = MOT_CLASS_OTHER;
    memcpy(expected, list, sizeof *list);
    InitFrame(&f, list, 2);
    CHECK_RC(MotAlgoProcess(h, &f.param, sizeof f.param), RC_OK);
    CHECK(list->count == 0);
    CHECK(memcmp(list->objs, expected->objs, sizeof list->objs) == 0);

    /* Argument errors fail the call and leave the handle usable. */
    InitFrame(&f, list, 3);
    CHECK_RC(MotAlgoProcess(NULL, &f.param, sizeof f.param), RC_InvalidArgument);
    CHECK_RC(MotAlgoProcess(h, NULL, sizeof f.param), RC_InvalidArgument);
    CHECK_RC(MotAlgoProcess(h, &f.param, sizeof f.param - 1), RC_InvalidArgument);
    /* The low 32 bits of this size are the correct value, so it is refused only if all 64 bits are
       compared. */
    CHECK_RC(MotAlgoProcess(h, &f.param, sizeof f.param + (1ull << 32)), RC_InvalidArgument);
    f.param.ibuf = NULL;
    CHECK_RC(MotAlgoProcess(h, &f.param, sizeof f.param), RC_InvalidArgument);
    /* Restores the image pointer, so that the null object list is the only error in the next call. */
    InitFrame(&f, list, 3);
    f.param.objects = NULL;
    CHECK_RC(MotAlgoProcess(h, &f.param, sizeof f.param), RC_InvalidArgument);

    CHECK_RC(MotAlgoReset(h), RC_OK);
    /* A null handle is expected to give -1 here, whereas MotAlgoProcess is checked against
       RC_InvalidArgument. */
    CHECK_RC(MotAlgoReset(NULL), (MotResult)-1);

    /* An empty frame after the reset shows that the handle still accepts frames. */
    FillList(list, 0);
    InitFrame(&f, list, 4);
    CHECK_RC(MotAlgoProcess(h, &f.param, sizeof f.param), RC_OK);
    CHECK(list->count == 0);

    /* Takes the address of the handle so that the caller's variable can be cleared. The second
       call therefore passes a valid address that holds a null handle, and the last one passes no
       address at all. */
    MotAlgoDeinit(&h);
    CHECK(h == NULL);
    MotAlgoDeinit(&h); /* second release only logs */
    CHECK(h == NULL);
    MotAlgoDeinit(NULL);
}

/* The exit code tells the outcomes apart: 0 when every check passed, 1 when at least one failed, 2
   when the tests could not start for lack of memory. */
int main(void) {
    /* The lists are large; keep them off the stack. */
    MotObjectList* list = (MotObjectList*)malloc(sizeof *list);
    MotObjectList* expected = (MotObjectList*)malloc(sizeof *expected);
    if (list == NULL || expected == NULL) {
        fprintf(stderr, "out of memory\n");
        /* One of the two allocations may have succeeded. Freeing a null pointer does nothing, so
           both can be released without testing which. */
        free(list);
        free(expected);
        return 2;
    }

    TestVersion();
    TestInitArguments();
    TestLifecycle(list, expected);

    free(list);
    free(expected);
    printf("%d passed, %d failed\n", g_checks - g_failures, g_failures);
    return g_failures == 0 ? 0 : 1;
}
