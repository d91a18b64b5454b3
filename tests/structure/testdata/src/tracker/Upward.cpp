#include "tracker/TrackSet.h"
#include "estimation/STrack.h"
#include "algo/MotAlgo.h"
#  include "interface/ResultCode.h"
int Tracker() { return 0; }
