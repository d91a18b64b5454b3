// The result writers of zwmot-track: the rows file, the MOT Challenge class
// files and JSON Lines, given any list the library could return (any count,
// any field values). Each output is parsed back and compared with the
// records: one row per returned record (per record of the class for the
// class files) with the fields as documented, widths and heights in 64
// bits, the confidence to six decimals, and one valid JSON object per frame
// whose integers are the records' own.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "JsonValidator.h"
#include "TrackOutputs.h"
#include "TrackRowWriter.h"

namespace zwtest {
namespace {

// Runs one writer into a memory stream and returns the bytes it produced. The shared signature
// lets Rows, Json and the class-file writer be passed alike, so each output reaches the checks the
// same way.
std::string Write(bool (*writer)(std::FILE*, int32_t, const MotObjectList&, int32_t), int32_t frame,
                  const MotObjectList& list, int32_t label) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = ::open_memstream(&text, &size);
    if (out == nullptr) std::abort();
    ZWFUZZ_CHECK(writer(out, frame, list, label), "a memory stream reported a write error");
    // open_memstream brings text and size up to date only on a flush or close, so the close must
    // come before they are read. The buffer then belongs to the caller, hence the free after the
    // copy.
    std::fclose(out);
    std::string result(text, size);
    std::free(text);
    return result;
}

// The label is ignored here and in Json; it is there only to match the pointer type Write takes.
bool Rows(std::FILE* out, int32_t frame, const MotObjectList& list, int32_t) {
    return zwtools::WriteTrackRows(out, frame, list);
}
bool Json(std::FILE* out, int32_t frame, const MotObjectList& list, int32_t) {
    return zwtools::WriteJsonFrame(out, frame, list);
}

// Empty parts are kept: "a,,b" gives three, "a\n" split at newlines gives "a" and "", and an empty
// text gives one empty part. CheckCsv counts on that last part.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
        parts.push_back(text.substr(start, at - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

long long Integer(const std::string& field) {
    char* end = nullptr;
    const long long v = std::strtoll(field.c_str(), &end, 10);
    // strtoll stops at the first character it cannot use, so the end must be the terminator. An
    // empty field would pass that test too and is ruled out separately.
    ZWFUZZ_CHECK(!field.empty() && *end == '\0', "field '%s' is not an integer", field.c_str());
    return v;
}

void CheckConf(const std::string& field, float conf) {
    // NaN compares unequal to everything, so it is matched by its spelling, with either sign.
    if (std::isnan(conf)) {
        ZWFUZZ_CHECK(field == "nan" || field == "-nan", "conf '%s' for NaN", field.c_str());
        return;
    }
    char* end = nullptr;
    const double v = std::strtod(field.c_str(), &end);
    ZWFUZZ_CHECK(*end == '\0', "conf '%s' is not a number", field.c_str());
    const size_t dot = field.find('.');
    if (std::isfinite(conf)) {
        // For "0.900000" the dot is at 1 and the size is 8, so 8 - 1 - 1 = 6 digits follow.
        ZWFUZZ_CHECK(dot != std::string::npos && field.size() - dot - 1 == 6, "conf '%s' without six decimals",
                     field.c_str());
        // Rounding to six decimals moves a value by up to 5e-7; the bound also grows with the size
        // of the value. 0.9f is about 0.89999998 and prints as 0.900000, some 2.4e-8 away.
        ZWFUZZ_CHECK(std::fabs(v - static_cast<double>(conf)) <= 5e-7 * (1 + std::fabs(static_cast<double>(conf))),
                     "conf '%s' for %.9g", field.c_str(), static_cast<double>(conf));
    } else {
        ZWFUZZ_CHECK(v == static_cast<double>(conf), "conf '%s' for an infinity", field.c_str());
    }
}

// The records of list the writer reports, of one class or all (label < 0).
std::vector<const MotObject*> Reported(const MotObjectList& list, int32_t label) {
    // The pointers refer into list, so they hold only while it lives. Array order is kept because
    // CheckCsv pairs row i with record i.
    std::vector<const MotObject*> records;
    // A negative count means no records, and one above the array's capacity stops at the capacity.
    const int count = list.count < 0 ? 0 : list.count > MOT_MAX_OBJECT_NUM ? MOT_MAX_OBJECT_NUM : list.count;
    for (int i = 0; i < count; ++i) {
        if (label < 0 || list.objs[i].label == label) records.push_back(&list.objs[i]);
    }
    return records;
}

void CheckCsv(const std::string& text, int32_t frame, const std::vector<const MotObject*>& records, bool rowsFile) {
    const std::vector<std::string> lines = Split(text, '\n');
    ZWFUZZ_CHECK(lines.back().empty(), "the last row lacks its newline");
    // Two records give three parts, the last one empty; no records and an empty text give one.
    // This must hold before lines[i] is indexed below.
    ZWFUZZ_CHECK(lines.size() == records.size() + 1, "%zu rows for %zu records", lines.size() - 1, records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const MotObject& o = *records[i];
        const std::vector<std::string> f = Split(lines[i], ',');
        ZWFUZZ_CHECK(f.size() == 10, "row '%s' has %zu fields", lines[i].c_str(), f.size());
        ZWFUZZ_CHECK(
            Integer(f[0]) == frame && Integer(f[1]) == o.id && Integer(f[2]) == o.xmin && Integer(f[3]) == o.ymin,
            "row '%s'", lines[i].c_str());
        // Widened before subtracting: xmax 2147483647 with xmin -1 gives 2147483648, more than 32
        // bits hold signed.
        ZWFUZZ_CHECK(Integer(f[4]) == static_cast<long long>(o.xmax) - o.xmin &&
                         Integer(f[5]) == static_cast<long long>(o.ymax) - o.ymin,
                     "row '%s': size", lines[i].c_str());
        CheckConf(f[6], o.conf);
        ZWFUZZ_CHECK(f[7] == (rowsFile ? std::to_string(o.label) : "-1") && f[8] == "-1" && f[9] == "-1",
                     "row '%s': tail", lines[i].c_str());
    }
}

void CheckJson(const std::string& text, int32_t frame, const std::vector<const MotObject*>& records) {
    ZWFUZZ_CHECK(!text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1, "not one line: %s",
                 text.c_str());
    const std::string object = text.substr(0, text.size() - 1);
    ZWFUZZ_CHECK(JsonValidator::IsValid(object), "invalid JSON: %s", object.c_str());
    // rfind with position 0 can match only at the start, so this is a prefix test.
    ZWFUZZ_CHECK(object.rfind("{\"frame\":" + std::to_string(frame) + ",\"tracks\":[", 0) == 0, "head: %s",
                 object.c_str());
    // The integer fields of each track, in order.
    size_t at = 0;
    for (const MotObject* o : records) {
        // The closing comma keeps a ymax of 12 from matching 123.
        const std::string want = "{\"label\":" + std::to_string(o->label) + ",\"id\":" + std::to_string(o->id) +
                                 ",\"xmin\":" + std::to_string(o->xmin) + ",\"ymin\":" + std::to_string(o->ymin) +
                                 ",\"xmax\":" + std::to_string(o->xmax) + ",\"ymax\":" + std::to_string(o->ymax) + ",";
        const size_t found = object.find(want, at);
        ZWFUZZ_CHECK(found != std::string::npos, "track %s missing from %s", want.c_str(), object.c_str());
        const std::string user = ",\"userData\":" + std::to_string(o->userData) +
                                 ",\"userFlag\":" + std::to_string(static_cast<unsigned>(o->userFlag)) + ",";
        ZWFUZZ_CHECK(object.find(user, found) != std::string::npos, "user fields of %s", want.c_str());
        // Moving past the match makes the next record match later in the line, so order counts and
        // two equal records need two tracks.
        at = found + want.size();
    }
    ZWFUZZ_CHECK(object.find("{\"label\":", at) == std::string::npos, "more tracks than records: %s", object.c_str());
}

}  // namespace
}  // namespace zwtest

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zwtest;
    // Four bytes of frame, one of count, and at least one for the records.
    if (size < 6) return 0;
    static MotObjectList list;
    // The list is static, so clearing it keeps one input's records out of the next and makes a
    // replay give the same result.
    std::memset(&list, 0, sizeof list);
    int32_t frame = 0;
    std::memcpy(&frame, data, 4);
    // Counts outside 0..210 as well: a list is written as far as it holds.
    list.count = static_cast<int8_t>(data[4]) * 2;
    const size_t bytes = size - 5 < sizeof list.objs ? size - 5 : sizeof list.objs;
    std::memcpy(list.objs, data + 5, bytes);
    // Labels mostly in range, so the class files get rows.
    for (MotObject& o : list.objs) {
        // The remainder 0..8 less one lands in -1..7: 100 becomes 0. The unsigned cast keeps
        // negative labels from giving a negative remainder.
        if (o.label < -1 || o.label > 7) o.label = static_cast<int32_t>(static_cast<uint32_t>(o.label) % 9) - 1;
    }
    CheckCsv(Write(Rows, frame, list, -1), frame, Reported(list, -1), true);
    // Class files start at label 1; records labelled 0 or -1 are checked only through the rows
    // file and the JSON.
    for (int32_t label = 1; label < MOT_CLASS_NUM; ++label) {
        CheckCsv(Write(zwtools::WriteMotResultRows, frame, list, label), frame, Reported(list, label), false);
    }
    CheckJson(Write(Json, frame, list, -1), frame, Reported(list, -1));
    return 0;
}
