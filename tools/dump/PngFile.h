// Writing a canvas as an 8-bit RGB PNG file.
#pragma once

#include <string>
#include <vector>

#include "RgbCanvas.h"

namespace zwtools {

// Written as the tools write every output (see AtomicOutputFile): a regular
// file appears at path only when complete, on failure nothing is left there
// (an existing file stays untouched) and error says why. A path that is one
// of inputs is refused.
bool WritePngFile(const std::string& path, const std::vector<std::string>& inputs, const RgbCanvas& canvas,
                  std::string* error);

}  // namespace zwtools
