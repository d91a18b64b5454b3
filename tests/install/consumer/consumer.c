/* A program outside the project, built against an installed ZwMotV2. */
#include <stdio.h>

#include <ZwMotV2.h>

/* Shows that plain C code can compile and link against the installed library: it reads the
   version, creates a handle and releases it, and exits with 1 at the first step that fails. */
int main(void) {
    MotInitParam init = {{0}};
    MotHandle handle = NULL;
    const char* version = GetVersion();
    if (version == NULL || version[0] == '\0') {
        fprintf(stderr, "no version text\n");
        return 1;
    }
    if (MotAlgoInit(&handle, &init, sizeof init) != RC_OK || handle == NULL) {
        fprintf(stderr, "MotAlgoInit failed\n");
        return 1;
    }
    MotAlgoDeinit(&handle);
    if (handle != NULL) {
        fprintf(stderr, "MotAlgoDeinit left the handle set\n");
        return 1;
    }
    printf("consumer linked ZwMotV2 %s\n", version);
    return 0;
}
