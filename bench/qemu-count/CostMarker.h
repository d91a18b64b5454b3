// Marks the start and the end of a measured span in a program run under
// qemu-aarch64 with the instruction-count plugin (libzwmot_qemu_count.so).
// Each mark is one hint instruction from the range the architecture leaves
// unallocated, so it executes as a no-op on any aarch64 processor and needs
// no plugin to run; the plugin recognises the two encodings when it
// translates them. Instructions are counted from a begin mark (included) to
// the next end mark on the same thread (excluded).
#pragma once

#if defined(__aarch64__)
#define ZWMOT_COST_SPAN_BEGIN() __asm__ __volatile__("hint #0x7c" ::: "memory")
#define ZWMOT_COST_SPAN_END() __asm__ __volatile__("hint #0x7d" ::: "memory")
#else
#define ZWMOT_COST_SPAN_BEGIN() ((void)0)
#define ZWMOT_COST_SPAN_END() ((void)0)
#endif

// Their encodings, for the plugin: HINT #imm is 0xd503201f | imm << 5.
#define ZWMOT_COST_SPAN_BEGIN_INSN 0xd5032f9fu
#define ZWMOT_COST_SPAN_END_INSN 0xd5032fbfu
