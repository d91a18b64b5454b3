// Writing a canvas as an 8-bit RGB PNG file.
#pragma once

#include <string>

#include "RgbCanvas.h"

namespace zwdump {

// The file appears at path only when complete: on failure nothing is left
// there (an existing file stays untouched) and error says why.
bool WritePngFile(const std::string& path, const RgbCanvas& canvas, std::string* error);

}  // namespace zwdump
