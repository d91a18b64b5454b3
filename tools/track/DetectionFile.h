// Recorded detections for the replay tool.
//
// Two text formats, one detection per row, further columns ignored, blank
// lines and lines whose first non-blank character is '#' skipped. A row is
// split at its commas, or, when it has none, at each run of spaces and tabs;
// fields are trimmed of spaces, tabs and carriage returns (no other white
// space: a field holding a \v or \f is not a number). A UTF-8 byte-order
// mark that starts a line is ignored. The Python package reads MOT files by
// the same rule (one table of lines tests both).
//   mot    frame,id,left,top,width,height,conf,...   (MOT Challenge)
//          box: floor of left, top, left+width, top+height (in double),
//          saturated to int32 and clamped below at 0; id truncated to int32;
//          every row has the class given by the caller.
//   zwmot  frame,label,xmin,ymin,xmax,ymax,conf
//          integers as they stand, within int32; id is -1.
// conf is read with strtof in both (so "nan" and "inf" are accepted); frame
// numbers are integers from 1 to kMaxFrameNumber. A line may hold at most
// LineReader::kMaxLineBytes bytes.
//
// A file may say which format it is in a comment before its first row: a
// first line starting "# zwmot-scene" (what zwmot-scene writes) marks zwmot,
// and a word "format=mot" or "format=zwmot" in a comment marks that format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zwtools {

enum class DetectionFormat { Mot, Zwmot };

constexpr int64_t kMaxFrameNumber = 10000000;
constexpr int kMinDetectionFields = 7;

struct Detection {
    int32_t frame;
    int32_t label;
    int32_t xmin;
    int32_t ymin;
    int32_t xmax;
    int32_t ymax;
    float conf;
    int32_t id;
    long long line;  // 1-based line in the file, for messages
};

// True for lines that carry no row (blank or comment).
bool IsSkippedLine(std::string_view line);

// The fields of a row by the rule above, at most maxFields of them stored
// into fields; returns how many the row has.
int SplitRow(std::string_view line, std::string_view* fields, int maxFields);

// Parses one row. On failure returns false and why names the field.
bool ParseDetectionLine(std::string_view line, DetectionFormat format, int32_t label, Detection* detection,
                        std::string* why);

// The first field of a row as a frame number, with the checks of
// ParseDetectionLine; false when that field is not a valid frame number.
bool ParseFrameField(std::string_view line, int32_t* frame);

// The format a header comment line declares (see above); false when the line
// declares none. lineNumber is the line's 1-based number in the file.
bool MarkedFormat(std::string_view line, long long lineNumber, DetectionFormat* format);

const char* FormatName(DetectionFormat format);

// Reads every row of the file, in file order. On failure error is
// "FILE:LINE: reason" for a bad row, or names the file when it cannot be read.
bool ReadDetectionFile(const std::string& path, DetectionFormat format, int32_t label, std::vector<Detection>* rows,
                       std::string* error);

}  // namespace zwtools
