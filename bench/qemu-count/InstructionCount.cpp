// qemu TCG plugin: counts the guest instructions executed between the span
// marks of CostMarker.h, per thread, and writes one summary line at exit.
//
//   qemu-aarch64 -plugin libzwmot_qemu_count.so,out=count.txt[,each=on] prog args
//
// count.txt then holds
//   spans=<marked spans> instructions=<inside them> min=<smallest span> max=<largest>
//   mean=<instructions/spans> unbalanced=<broken marks> all=<every instruction the guest ran>
// and, with each=on, one "span <n> <instructions>" line per span after it.
// Without out= the lines go to stderr.
//
// Counting is exact: a callback at the start of each translated block adds
// its length to the thread's total. A block that holds a mark is split at
// the mark, so a span starts and stops at the mark's own instruction, not
// at a block boundary.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "CostMarker.h"
#include "QemuPluginApi.h"

extern "C" {
__attribute__((visibility("default"))) int qemu_plugin_version = ZWMOT_QEMU_PLUGIN_API_VERSION;
}

namespace {

// Enough for any program this is meant for; a thread beyond it is reported
// and not counted rather than written past the table.
constexpr unsigned kMaxThreads = 256;

enum class Mark : uintptr_t { kNone = 0, kBegin = 1, kEnd = 2 };

// One callback's work: the mark it stands on (if any) and how many
// instructions run from there to the next callback of the same block.
uintptr_t Pack(Mark mark, size_t instructions) {
    return static_cast<uintptr_t>(instructions) << 2 | uintptr_t(mark);
}
Mark MarkOf(uintptr_t packed) {
    return static_cast<Mark>(packed & 3u);
}
uint64_t CountOf(uintptr_t packed) {
    return packed >> 2;
}

struct ThreadCount {
    uint64_t total = 0;      // instructions this thread has run
    uint64_t spanStart = 0;  // total at the open span's begin mark
    bool open = false;
};

struct Counter {
    std::string outPath;
    bool each = false;
    ThreadCount threads[kMaxThreads];
    std::mutex spansLock;  // spans end rarely; the totals need no lock
    uint64_t spans = 0;
    uint64_t inside = 0;
    uint64_t minSpan = 0;
    uint64_t maxSpan = 0;
    uint64_t unbalanced = 0;
    uint64_t uncountedThreads = 0;
    uint64_t endedThreadsTotal = 0;  // instructions of threads that have ended
    std::vector<uint64_t> spanList;
};

Counter* counter = nullptr;

uint32_t InstructionWord(const qemu_plugin_insn* insn) {
    if (qemu_plugin_insn_size(insn) != 4) return 0;
    const auto* bytes = static_cast<const unsigned char*>(qemu_plugin_insn_data(insn));
    // aarch64 instructions are little-endian whatever the host.
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

Mark MarkAt(const qemu_plugin_insn* insn) {
    switch (InstructionWord(insn)) {
        case ZWMOT_COST_SPAN_BEGIN_INSN: return Mark::kBegin;
        case ZWMOT_COST_SPAN_END_INSN: return Mark::kEnd;
        default: return Mark::kNone;
    }
}

void CloseSpan(uint64_t instructions) {
    std::lock_guard<std::mutex> lock(counter->spansLock);
    if (counter->spans == 0 || instructions < counter->minSpan) counter->minSpan = instructions;
    if (instructions > counter->maxSpan) counter->maxSpan = instructions;
    ++counter->spans;
    counter->inside += instructions;
    if (counter->each) counter->spanList.push_back(instructions);
}

void CountUnbalanced() {
    std::lock_guard<std::mutex> lock(counter->spansLock);
    ++counter->unbalanced;
}

void OnExecute(unsigned int vcpu, void* userdata) {
    if (vcpu >= kMaxThreads) return;  // reported at vcpu start
    ThreadCount& t = counter->threads[vcpu];
    const auto packed = reinterpret_cast<uintptr_t>(userdata);
    switch (MarkOf(packed)) {
        case Mark::kBegin:
            // A begin inside an open span breaks that span: drop it.
            if (t.open) CountUnbalanced();
            t.open = true;
            t.spanStart = t.total;
            break;
        case Mark::kEnd:
            if (t.open) {
                CloseSpan(t.total - t.spanStart);
                t.open = false;
            } else {
                CountUnbalanced();
            }
            break;
        case Mark::kNone: break;
    }
    t.total += CountOf(packed);
}

void OnTranslate(qemu_plugin_id_t, qemu_plugin_tb* tb) {
    const size_t n = qemu_plugin_tb_n_insns(tb);
    std::vector<size_t> marks;
    for (size_t i = 0; i < n; ++i) {
        if (MarkAt(qemu_plugin_tb_get_insn(tb, i)) != Mark::kNone) marks.push_back(i);
    }
    if (marks.empty()) {
        qemu_plugin_register_vcpu_tb_exec_cb(tb, OnExecute, QEMU_PLUGIN_CB_NO_REGS,
                                             reinterpret_cast<void*>(Pack(Mark::kNone, n)));
        return;
    }
    // One callback per piece: the instructions before the first mark, then
    // each mark with the instructions up to the next one or the block's end.
    if (marks.front() > 0) {
        qemu_plugin_register_vcpu_insn_exec_cb(qemu_plugin_tb_get_insn(tb, 0), OnExecute, QEMU_PLUGIN_CB_NO_REGS,
                                               reinterpret_cast<void*>(Pack(Mark::kNone, marks.front())));
    }
    for (size_t k = 0; k < marks.size(); ++k) {
        const size_t end = k + 1 < marks.size() ? marks[k + 1] : n;
        qemu_plugin_insn* insn = qemu_plugin_tb_get_insn(tb, marks[k]);
        qemu_plugin_register_vcpu_insn_exec_cb(insn, OnExecute, QEMU_PLUGIN_CB_NO_REGS,
                                               reinterpret_cast<void*>(Pack(MarkAt(insn), end - marks[k])));
    }
}

void OnThreadStart(qemu_plugin_id_t, unsigned int vcpu) {
    if (vcpu < kMaxThreads) return;
    std::lock_guard<std::mutex> lock(counter->spansLock);
    ++counter->uncountedThreads;
}

// qemu gives a new thread the number of one that has ended: start it clean,
// so that a span left open by the old one is reported and never closed by
// the new one.
void OnThreadEnd(qemu_plugin_id_t, unsigned int vcpu) {
    if (vcpu >= kMaxThreads) return;
    ThreadCount& t = counter->threads[vcpu];
    std::lock_guard<std::mutex> lock(counter->spansLock);
    if (t.open) ++counter->unbalanced;
    counter->endedThreadsTotal += t.total;
    t = ThreadCount{};
}

void Report(qemu_plugin_id_t, void*) {
    uint64_t all = counter->endedThreadsTotal;
    for (const ThreadCount& t : counter->threads) {
        all += t.total;
        if (t.open) ++counter->unbalanced;  // a span never closed
    }
    std::string text;
    char line[320];
    std::snprintf(line, sizeof line,
                  "spans=%" PRIu64 " instructions=%" PRIu64 " min=%" PRIu64 " max=%" PRIu64
                  " mean=%.1f unbalanced=%" PRIu64 " all=%" PRIu64 "\n",
                  counter->spans, counter->inside, counter->minSpan, counter->maxSpan,
                  counter->spans > 0 ? static_cast<double>(counter->inside) / static_cast<double>(counter->spans) : 0.0,
                  counter->unbalanced, all);
    text += line;
    if (counter->uncountedThreads > 0) {
        std::snprintf(line, sizeof line, "error: %" PRIu64 " threads beyond the first %u were not counted\n",
                      counter->uncountedThreads, kMaxThreads);
        text += line;
    }
    for (size_t k = 0; k < counter->spanList.size(); ++k) {
        std::snprintf(line, sizeof line, "span %zu %" PRIu64 "\n", k + 1, counter->spanList[k]);
        text += line;
    }
    if (counter->outPath.empty()) {
        // qemu_plugin_outs() would need -d plugin to show anything.
        std::fputs(text.c_str(), stderr);
        return;
    }
    std::FILE* out = std::fopen(counter->outPath.c_str(), "w");
    const bool written = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (out == nullptr || std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "zwmot-count: cannot write %s: %s\n", counter->outPath.c_str(), std::strerror(errno));
    }
}

bool ParseArguments(int argc, char** argv, Counter* c) {
    for (int k = 0; k < argc; ++k) {
        const char* arg = argv[k];
        const char* eq = std::strchr(arg, '=');
        const std::string name = eq != nullptr ? std::string(arg, eq) : std::string(arg);
        const char* value = eq != nullptr ? eq + 1 : "";
        if (name == "out" && value[0] != '\0') {
            c->outPath = value;
        } else if (name == "each" && qemu_plugin_bool_parse(name.c_str(), value, &c->each)) {
        } else {
            std::fprintf(stderr, "zwmot-count: unknown or malformed argument '%s' (use out=FILE, each=on|off)\n", arg);
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc, char** argv) {
    if (info->version.min > ZWMOT_QEMU_PLUGIN_API_VERSION || info->version.cur < ZWMOT_QEMU_PLUGIN_API_VERSION) {
        std::fprintf(stderr, "zwmot-count: written for plugin API %d, this qemu offers %d to %d\n",
                     ZWMOT_QEMU_PLUGIN_API_VERSION, info->version.min, info->version.cur);
        return -1;
    }
    if (info->target_name == nullptr || std::strcmp(info->target_name, "aarch64") != 0) {
        std::fprintf(stderr, "zwmot-count: the span marks are aarch64 instructions; this qemu runs %s\n",
                     info->target_name != nullptr ? info->target_name : "an unnamed target");
        return -1;
    }
    auto* c = new Counter;
    if (!ParseArguments(argc, argv, c)) {
        delete c;
        return -1;
    }
    if (!c->outPath.empty()) {
        // Fail now rather than after a long run.
        std::FILE* probe = std::fopen(c->outPath.c_str(), "a");
        if (probe == nullptr) {
            std::fprintf(stderr, "zwmot-count: cannot write %s: %s\n", c->outPath.c_str(), std::strerror(errno));
            delete c;
            return -1;
        }
        std::fclose(probe);
    }
    counter = c;  // lives until qemu exits, after the report
    qemu_plugin_register_vcpu_init_cb(id, OnThreadStart);
    qemu_plugin_register_vcpu_exit_cb(id, OnThreadEnd);
    qemu_plugin_register_vcpu_tb_trans_cb(id, OnTranslate);
    qemu_plugin_register_atexit_cb(id, Report, nullptr);
    return 0;
}
