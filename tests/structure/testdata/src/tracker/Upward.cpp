// clang-format off: the test checks these lines as they stand.
#include "tracker/TrackSet.h"
#include "estimation/STrack.h"
#include "algo/MotAlgo.h"
#  include "interface/ResultCode.h"
int Tracker() { return 0; }
