// Turns one frame's rows into the object list handed to the tracker.
#pragma once

#include <cstddef>

#include "FrameSequence.h"
#include "ZwMotV2.h"

namespace zwtools {

// Writes the first MOT_MAX_OBJECT_NUM rows as whole records (box, conf,
// label, id, userData = position in the frame; every other byte zero) and
// sets count. Returns the number of records written; rows beyond the list's
// capacity are left out.
size_t FillObjectList(const FrameRows& frame, MotObjectList* list);

}  // namespace zwtools
