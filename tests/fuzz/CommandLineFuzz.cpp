// The tools' command lines: the input, split at NUL bytes, is argv for the
// option parser with zwmot-track's options, its integer options, and
// zwmot-dump's parser. Accepted results hold only known options and values
// in range; refusals say why.
#include <cstdint>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "DumpCommandLine.h"
#include "FuzzCheck.h"

// Builds one argument list from the input and gives it to both parsers in turn, checking each
// outcome whether it is accepted or refused. The integer options are tried only on a command line
// the general parser accepted, since they read its result. The dump parser runs either way, on the
// same argv.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words = {"tool"};
    std::string word;
    // The cap of 64 counts "tool". An empty word between two NULs is kept, but one at the end is
    // dropped: "a\0\0b\0" gives tool, a, an empty word and b.
    for (size_t i = 0; i < size && words.size() < 64; ++i) {
        if (data[i] == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    if (!word.empty()) words.push_back(word);
    std::vector<char*> argv;
    // These pointers lead into the strings of words, so words must not change from here on.
    for (std::string& w : words) argv.push_back(&w[0]);
    // As for main, argv[argc] is null and argc leaves it out.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    const std::vector<std::string> known = {"input", "output", "format", "label", "width", "height"};
    zwtools::CommandLine cl;
    std::string error;
    if (zwtools::ParseCommandLine(argc, argv.data(), known, &cl, &error)) {
        for (const auto& entry : cl.values) {
            bool isKnown = false;
            for (const std::string& k : known) isKnown = isKnown || k == entry.first;
            ZWFUZZ_CHECK(isKnown, "unknown option '%s' accepted", entry.first.c_str());
        }
        struct Range {
            const char* name;
            int64_t low, high;
        };
        for (const Range& r : {Range{"label", 0, 6}, Range{"width", 2, 65536}, Range{"height", INT64_MIN, INT64_MAX}}) {
            // A marker that shows whether value was written: it must survive both an absent option
            // and a refusal.
            int64_t value = 12345;
            std::string why;
            if (zwtools::ParseIntOption(cl, r.name, r.low, r.high, &value, &why)) {
                ZWFUZZ_CHECK(cl.values.count(r.name) == 0 ? value == 12345 : value >= r.low && value <= r.high,
                             "--%s gave %lld", r.name, static_cast<long long>(value));
            } else {
                ZWFUZZ_CHECK(!why.empty() && value == 12345, "--%s refused without a reason", r.name);
            }
        }
    } else {
        ZWFUZZ_CHECK(!error.empty(), "a refused command line without a reason");
    }

    zwtools::DumpOptions options;
    std::string dumpError;
    if (zwtools::ParseDumpOptions(argc, argv.data(), &options, &dumpError)) {
        ZWFUZZ_CHECK(options.help || !options.files.empty(), "no FILE accepted");
        // Asking for help lifts both rules on FILEs.
        ZWFUZZ_CHECK(options.pngPath.empty() || options.help || options.files.size() == 1, "--png with several FILEs");
    } else {
        ZWFUZZ_CHECK(!dumpError.empty(), "a refused dump command line without a reason");
    }
    return 0;
}
