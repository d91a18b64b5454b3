// The readable forms of one frame dump: plain text and one-line JSON.
#pragma once

#include <cstdio>
#include <string>

#include "MotDumpData.h"

namespace zwtools {

// Frame keys, image description and the shown input and output entries.
void WriteTextReport(std::FILE* out, const std::string& path, const zw::MotDumpData& data);

// The same as one JSON object on one line.
void WriteJsonReport(std::FILE* out, const std::string& path, const zw::MotDumpData& data);

// text as a quoted JSON string. Well-formed UTF-8 passes unchanged; control
// bytes and every byte outside well-formed UTF-8 become \u00XX (the byte's
// Latin-1 reading), so the result is valid JSON whatever text holds.
std::string JsonString(const std::string& text);

// Shortest decimal text that reads back as the same float ("0.9", not
// "0.899999976"); "nan", "inf" and "-inf" for the non-finite values.
std::string FloatText(float value);

}  // namespace zwtools
