/* The smallest complete caller of the tracking library: two people walking
 * towards each other over ten frames. Prints the tracked objects of every
 * frame and exits non-zero if a call fails or an id changes. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <ZwMotV2.h>

#define WIDTH 640
#define HEIGHT 480

int main(void) {
    printf("%s\n", GetVersion());

    MotHandle handle = NULL;
    MotInitParam init;
    memset(&init, 0, sizeof init);
    if (MotAlgoInit(&handle, &init, sizeof init) != RC_OK) {
        fprintf(stderr, "MotAlgoInit failed\n");
        return 1;
    }

    /* The library reads the pixels only for its debug frame dump; a real
     * caller passes the camera frame (NV21, width * height * 3 / 2 bytes). */
    static unsigned char pixels[WIDTH * HEIGHT * 3 / 2];
    MotImageInfo image;
    memset(&image, 0, sizeof image);
    image.data = pixels;
    image.width = WIDTH;
    image.height = HEIGHT;

    /* 60 KB: not on a small thread stack. */
    MotObjectList* list = calloc(1, sizeof *list);
    if (list == NULL) return 1;

    int32_t firstIds[2] = {0, 0};
    int status = 0;
    for (int frame = 1; frame <= 10 && status == 0; ++frame) {
        memset(list, 0, sizeof *list);
        for (int k = 0; k < 2; ++k) {
            MotObject* o = &list->objs[k];
            const int x = k == 0 ? 40 + 12 * frame : 520 - 12 * frame;
            o->xmin = x;
            o->ymin = 100 + 20 * k;
            o->xmax = x + 60;
            o->ymax = 300 + 20 * k;
            o->conf = 0.9f;
            o->label = MOT_CLASS_HUMAN;
            o->userData = k;
        }
        list->count = 2;

        MotProcessParam param;
        memset(&param, 0, sizeof param);
        param.frameNumber = (uint64_t)frame;
        param.frameStamp = (uint64_t)frame * 33333u; /* e.g. microseconds */
        param.ibuf = &image;
        param.objects = list;
        if (MotAlgoProcess(handle, &param, sizeof param) != RC_OK) {
            fprintf(stderr, "MotAlgoProcess failed at frame %d\n", frame);
            status = 1;
            break;
        }
        /* Tracks are identified by (label, id); ids count per class. */
        for (int i = 0; i < list->count; ++i) {
            const MotObject* o = &list->objs[i];
            printf("frame %d: class %d id %d box %d,%d-%d,%d conf %.2f\n", frame, o->label, o->id, o->xmin, o->ymin,
                   o->xmax, o->ymax, (double)o->conf);
            const int who = o->ymin == 100 ? 0 : 1; /* the boxes are echoed exactly */
            if (firstIds[who] == 0) firstIds[who] = o->id;
            if (firstIds[who] != o->id) {
                fprintf(stderr, "the id of walker %d changed from %d to %d\n", who, firstIds[who], o->id);
                status = 1;
            }
        }
    }
    if (status == 0 && (firstIds[0] == 0 || firstIds[1] == 0 || firstIds[0] == firstIds[1])) {
        fprintf(stderr, "expected two distinct tracks, got ids %d and %d\n", firstIds[0], firstIds[1]);
        status = 1;
    }

    free(list);
    MotAlgoDeinit(&handle); /* sets handle to NULL */
    return status;
}
