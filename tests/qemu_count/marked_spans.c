/* A guest program for the instruction counter: every span is one asm
 * statement, marks included, so its length is known exactly whatever the
 * compiler does around it (but for the one case that checks the marks of
 * CostMarker.h). marked_spans <case>, the cases as in CheckQemuCount.cmake. */
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "CostMarker.h"

/* Begin mark, n turns of a two-instruction loop, end mark: 2 n + 2
 * instructions counted (the begin mark, the mov, the loop). */
static void LoopSpan(long n) {
    __asm__ __volatile__(
        "hint #0x7c\n"
        "mov x9, %0\n"
        "1: subs x9, x9, #1\n"
        "b.ne 1b\n"
        "hint #0x7d\n" ::"r"(n)
        : "x9", "cc", "memory");
}

static int Loops(void) {
    static const long turns[] = {1, 2, 1000, 100000};
    for (size_t k = 0; k < sizeof turns / sizeof turns[0]; ++k) LoopSpan(turns[k]);
    return 0;
}

/* Marks in the middle of a block, back to back, and around a taken branch
 * that skips an instruction: 4, 1 and 3 instructions. */
static int Inline(void) {
    __asm__ __volatile__("nop\n nop\n hint #0x7c\n nop\n nop\n nop\n hint #0x7d\n nop\n" ::: "memory");
    __asm__ __volatile__("hint #0x7c\n hint #0x7d\n" ::: "memory");
    __asm__ __volatile__("hint #0x7c\n b 1f\n nop\n 1: nop\n hint #0x7d\n" ::: "memory");
    return 0;
}

/* The marks of CostMarker.h with nothing between them: one instruction. */
static int Macros(void) {
    ZWMOT_COST_SPAN_BEGIN();
    ZWMOT_COST_SPAN_END();
    return 0;
}

/* Two threads measure at the same time: each span counts its own thread. */
static pthread_barrier_t start;
static void* Worker(void* turns) {
    pthread_barrier_wait(&start);
    LoopSpan(*(const long*)turns);
    return NULL;
}
static int Threads(void) {
    static const long turns[2] = {3000000, 1000000};
    pthread_t workers[2];
    if (pthread_barrier_init(&start, NULL, 2) != 0) return 1;
    for (int k = 0; k < 2; ++k) {
        if (pthread_create(&workers[k], NULL, Worker, (void*)&turns[k]) != 0) return 1;
    }
    for (int k = 0; k < 2; ++k) pthread_join(workers[k], NULL);
    return 0;
}

/* An end with no begin, a begin inside an open span (which drops it), one
 * good span of 2 * 10 + 2, and a begin never closed. */
static int Unbalanced(void) {
    __asm__ __volatile__("hint #0x7d\n" ::: "memory");
    __asm__ __volatile__("hint #0x7c\n nop\n" ::: "memory");
    LoopSpan(10);
    __asm__ __volatile__("hint #0x7c\n" ::: "memory");
    return 0;
}

/* A thread that ends inside a span, then another that marks only an end:
 * the second thread, which qemu may give the first one's number, closes
 * nothing. */
static void* BeginOnly(void* unused) {
    (void)unused;
    __asm__ __volatile__("hint #0x7c\n" ::: "memory");
    return NULL;
}
static void* EndOnly(void* unused) {
    (void)unused;
    __asm__ __volatile__("hint #0x7d\n" ::: "memory");
    return NULL;
}
static int ThreadExit(void) {
    void* (*const bodies[2])(void*) = {BeginOnly, EndOnly};
    for (int k = 0; k < 2; ++k) {
        pthread_t t;
        if (pthread_create(&t, NULL, bodies[k], NULL) != 0) return 1;
        pthread_join(t, NULL);
    }
    LoopSpan(5);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "loops") == 0) return Loops();
    if (argc == 2 && strcmp(argv[1], "inline") == 0) return Inline();
    if (argc == 2 && strcmp(argv[1], "macros") == 0) return Macros();
    if (argc == 2 && strcmp(argv[1], "threads") == 0) return Threads();
    if (argc == 2 && strcmp(argv[1], "unbalanced") == 0) return Unbalanced();
    if (argc == 2 && strcmp(argv[1], "thread-exit") == 0) return ThreadExit();
    fprintf(stderr, "usage: %s loops|inline|macros|threads|unbalanced|thread-exit\n", argv[0]);
    return 2;
}
