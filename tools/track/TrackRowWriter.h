// Writes tracked objects as MOT results rows:
//   frame,id,xmin,ymin,xmax-xmin,ymax-ymin,conf,label,-1,-1
// one row per returned record, in returned order, conf with "%.6f".
#pragma once

#include <cstdint>
#include <cstdio>

#include "ZwMotV2.h"

namespace zwtools {

// The number of records the list claims, bounded to what it can hold.
int ReturnedCount(const MotObjectList& list);

// Returns false when the stream reports a write error.
bool WriteTrackRows(std::FILE* out, int32_t frame, const MotObjectList& list);

}  // namespace zwtools
