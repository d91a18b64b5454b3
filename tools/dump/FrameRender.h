// Turns a frame dump into a picture: the camera image with the input boxes
// and the output tracks drawn over it, labelled with their ids.
#pragma once

#include <string>

#include "MotDumpData.h"
#include "RgbCanvas.h"

namespace zwtools {

// Byte order of the interleaved chroma plane.
enum class ChromaOrder { VU /* NV21 */, UV /* NV12 */ };

// Renders data. When the image description has no pixels or does not fit
// the pixel area, the boxes are drawn on grey instead and note says why
// (empty otherwise).
RgbCanvas RenderDumpFrame(const zw::MotDumpData& data, ChromaOrder order, std::string* note);

}  // namespace zwtools
