/*
 * Turns text rows into Detection records and reports a bad row by its line and field.
 * ReadDetectionFile pulls lines from LineReader, drops those IsSkippedLine accepts and hands the
 * rest to ParseDetectionLine, which splits a row and lets ParseMot or ParseZwmot convert it.
 * ParseFrameField and MarkedFormat look at single lines for callers that need just a frame number
 * or a declared format. RowText precedes each of these tests, so they agree on where a line
 * begins.
 */
#include "DetectionFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "LineReader.h"
#include "NumberText.h"

namespace zwtools {

namespace {

constexpr int kMaxSplitFields = 16;  // only the first seven are read

// The views point into the line that was split, so they hold only while its characters do. A row
// of 20 columns gives count 20 but fills just the 16 entries of text.
struct Fields {
    std::string_view text[kMaxSplitFields];
    int count = 0;  // number of fields in the row, also beyond kMaxSplitFields
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A line without a leading byte-order mark and its outer blanks.
std::string_view RowText(std::string_view line) {
    // substr stops at the line's end, so a line shorter than the mark compares unequal. The mark
    // goes before trimming, since blanks may follow it.
    if (line.substr(0, kByteOrderMark.size()) == kByteOrderMark) line.remove_prefix(kByteOrderMark.size());
    return TrimBlanks(line);
}

void SplitFields(std::string_view line, Fields* fields) {
    fields->count = SplitRow(line, fields->text, kMaxSplitFields);
}

// Cuts the quoted text at 40 bytes, because a field may be nearly as long as a whole line.
std::string Quoted(std::string_view text) {
    std::string out = "'";
    out.append(text.data(), text.size() < 40 ? text.size() : 40);
    if (text.size() > 40) out += "...";
    out += "'";
    return out;
}

// NaN is refused because the box arithmetic and the conversion to integers need an ordered value;
// infinity is not refused here.
bool FieldNumber(const Fields& f, int index, const char* name, double* value, std::string* why) {
    if (!ParseDouble(f.text[index], value) || std::isnan(*value)) {
        *why = std::string("field ") + std::to_string(index + 1) + " (" + name + ") " + Quoted(f.text[index]) +
               " is not a number";
        return false;
    }
    return true;
}

bool FieldInt32(const Fields& f, int index, const char* name, int32_t* value, std::string* why) {
    int64_t v = 0;
    if (!ParseInt64(f.text[index], &v)) {
        // The second parse as a double serves the message alone: a number too big in size is told
        // apart from one with a fraction and from text that is no number. The value is refused in
        // each case.
        double d = 0.0;
        const bool isNumber = ParseDouble(f.text[index], &d) && !std::isnan(d);
        const bool tooLarge = isNumber && std::fabs(d) >= 2147483648.0 && d != -2147483648.0;
        *why = std::string("field ") + std::to_string(index + 1) + " (" + name + ") " + Quoted(f.text[index]) +
               (tooLarge   ? " is outside int32"
                : isNumber ? " is not an integer"
                           : " is not a number");
        return false;
    }
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        *why = std::string("field ") + std::to_string(index + 1) + " (" + name + ") " + Quoted(f.text[index]) +
               " is outside int32";
        return false;
    }
    *value = static_cast<int32_t>(v);
    return true;
}

bool FieldFrame(const Fields& f, int32_t* frame, std::string* why) {
    int64_t v = 0;
    if (!ParseInt64(f.text[0], &v)) {
        double d = 0.0;
        const bool isNumber = ParseDouble(f.text[0], &d) && !std::isnan(d);
        *why = "field 1 (frame) " + Quoted(f.text[0]) +
               (isNumber ? " is not an integer frame number" : " is not a number");
        return false;
    }
    // The range is tested on the 64-bit value, before the narrowing to int32 could change it.
    if (v < 1 || v > kMaxFrameNumber) {
        *why = "frame number " + std::to_string(v) + " is outside 1.." + std::to_string(kMaxFrameNumber);
        return false;
    }
    *frame = static_cast<int32_t>(v);
    return true;
}

// Unlike FieldNumber there is no NaN test, so a NaN that ParseFloat accepts goes through as the
// confidence.
bool FieldConf(const Fields& f, float* conf, std::string* why) {
    if (!ParseFloat(f.text[6], conf)) {
        *why = "field 7 (conf) " + Quoted(f.text[6]) + " is not a number";
        return false;
    }
    return true;
}

// Rounds down before clamping: 6.5 gives 6, and -3.5 becomes -4 and then 0.
int32_t FloorClamped(double value) {
    const int32_t v = SaturateToInt32(std::floor(value));
    return v < 0 ? 0 : v;
}

// The checks run from left to right and stop at the first failure, so why names the leftmost bad
// field. The caller must have made sure of seven fields.
bool ParseMot(const Fields& f, int32_t label, Detection* d, std::string* why) {
    double id = 0, left = 0, top = 0, width = 0, height = 0;
    if (!FieldFrame(f, &d->frame, why) || !FieldNumber(f, 1, "id", &id, why) ||
        !FieldNumber(f, 2, "left", &left, why) || !FieldNumber(f, 3, "top", &top, why) ||
        !FieldNumber(f, 4, "width", &width, why) || !FieldNumber(f, 5, "height", &height, why) ||
        !FieldConf(f, &d->conf, why)) {
        return false;
    }
    d->label = label;
    d->id = SaturateToInt32(std::trunc(id));
    d->xmin = FloorClamped(left);
    d->ymin = FloorClamped(top);
    // The sum is floored, not its parts: left 10.6 and width 5.6 give xmin 10 and xmax 16, where
    // flooring each first would give 15. A box that starts left of the image keeps its true right
    // edge: left -3.5 and width 10 give 0 and 6.
    d->xmax = FloorClamped(left + width);
    d->ymax = FloorClamped(top + height);
    return true;
}

bool ParseZwmot(const Fields& f, Detection* d, std::string* why) {
    if (!FieldFrame(f, &d->frame, why) || !FieldInt32(f, 1, "label", &d->label, why) ||
        !FieldInt32(f, 2, "xmin", &d->xmin, why) || !FieldInt32(f, 3, "ymin", &d->ymin, why) ||
        !FieldInt32(f, 4, "xmax", &d->xmax, why) || !FieldInt32(f, 5, "ymax", &d->ymax, why) ||
        !FieldConf(f, &d->conf, why)) {
        return false;
    }
    d->id = -1;
    return true;
}

}  // namespace

bool IsSkippedLine(std::string_view line) {
    line = RowText(line);
    return line.empty() || line.front() == '#';
}

// One comma anywhere selects comma splitting, and blanks inside a field then stay. Empty fields
// count: "1,,3," has four, the second and the last empty.
int SplitRow(std::string_view line, std::string_view* fields, int maxFields) {
    line = RowText(line);
    int count = 0;
    const auto add = [&](std::string_view field) {
        // Fields past maxFields are counted but not stored, so callers can pass a small array and
        // still learn the row's length.
        if (count < maxFields) fields[count] = TrimBlanks(field);
        ++count;
    };
    if (line.find(',') != std::string_view::npos) {
        while (true) {
            const size_t comma = line.find(',');
            add(line.substr(0, comma));
            if (comma == std::string_view::npos) break;
            line.remove_prefix(comma + 1);
        }
        return count;
    }
    // Blank separated: the line is trimmed, so each run of blanks parts two
    // fields; a carriage return inside stays part of its field.
    while (!line.empty()) {
        const size_t blank = line.find_first_of(" \t");
        add(line.substr(0, blank));
        if (blank == std::string_view::npos) break;
        line.remove_prefix(blank);
        // min turns npos into the line's length, as remove_prefix must not go past the end.
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    }
    return count == 0 ? 1 : count;  // an empty line is one empty field
}

bool ParseDetectionLine(std::string_view line, DetectionFormat format, int32_t label, Detection* detection,
                        std::string* why) {
    Fields fields;
    SplitFields(line, &fields);
    // Both parsers index text up to 6 without a check of their own; this test ensures that those
    // entries were filled.
    if (fields.count < kMinDetectionFields) {
        const bool commas = line.find(',') != std::string_view::npos;
        *why = "expected at least " + std::to_string(kMinDetectionFields) +
               (commas ? " comma-separated" : " blank-separated") + " fields, found " + std::to_string(fields.count);
        return false;
    }
    Detection d{};
    const bool ok = format == DetectionFormat::Mot ? ParseMot(fields, label, &d, why) : ParseZwmot(fields, &d, why);
    // Parsing goes into a local record, so a failed row leaves the caller's detection as it was.
    // The line member is still 0 here; ReadDetectionFile sets it.
    if (ok) *detection = d;
    return ok;
}

bool ParseFrameField(std::string_view line, int32_t* frame) {
    Fields fields;
    // Room for one field is enough, as FieldFrame reads just text[0]; a row too short for
    // ParseDetectionLine can still give its frame.
    fields.count = SplitRow(line, fields.text, 1);
    std::string why;
    return FieldFrame(fields, frame, &why);
}

bool MarkedFormat(std::string_view line, long long lineNumber, DetectionFormat* format) {
    line = RowText(line);
    if (line.empty() || line.front() != '#') return false;
    if (lineNumber == 1 && line.rfind("# zwmot-scene", 0) == 0) {
        *format = DetectionFormat::Zwmot;
        return true;
    }
    constexpr std::string_view kKey = "format=";
    // Tries each occurrence in turn, so an unknown value does not end the search: "# format=x
    // format=mot" yields Mot. On false, format is left unchanged.
    for (size_t at = line.find(kKey); at != std::string_view::npos; at = line.find(kKey, at + 1)) {
        // The key must start a word: "#format=mot" counts, "myformat=mot" does not.
        if (at > 0 && line[at - 1] != ' ' && line[at - 1] != '\t' && line[at - 1] != '#') continue;
        std::string_view value = line.substr(at + kKey.size());
        value = value.substr(0, value.find_first_of(" \t\r,;"));
        if (value == "mot") {
            *format = DetectionFormat::Mot;
            return true;
        }
        if (value == "zwmot") {
            *format = DetectionFormat::Zwmot;
            return true;
        }
    }
    return false;
}

const char* FormatName(DetectionFormat format) {
    return format == DetectionFormat::Mot ? "mot" : "zwmot";
}

bool ReadDetectionFile(const std::string& path, DetectionFormat format, int32_t label, std::vector<Detection>* rows,
                       std::string* error) {
    rows->clear();
    LineReader reader;
    if (!reader.Open(path, error)) return false;
    std::string_view line;
    while (reader.Next(&line, error)) {
        if (IsSkippedLine(line)) continue;
        Detection d{};
        std::string why;
        if (!ParseDetectionLine(line, format, label, &d, &why)) {
            *error = reader.Name() + ":" + std::to_string(reader.LineNumber()) + ": " + why;
            // Rows read before the bad one remain in rows, so callers must go by the return value.
            return false;
        }
        d.line = reader.LineNumber();
        rows->push_back(d);
    }
    // Next returns false both at the end of the input and on a read failure; the error text is
    // what tells them apart.
    return error->empty();
}

}  // namespace zwtools
