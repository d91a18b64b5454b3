// Detector scores as tracker confidences. The tracker reads a confidence of
// 0.4 or more as a confident detection and starts tracks only from 0.45 up,
// so a detector's raw score has to be put on that scale first.
#pragma once

namespace zwtools {

// The people detector's score (the SVM margin of its window, mostly 0..6)
// as the probability that the detection persists: that the previous and the
// next frame also hold a detection overlapping it by IoU 0.5 or more. The
// logistic curve was fitted by maximum likelihood to the 2558 detections of
// all 795 frames of the sample video vtest.avi (see docs/video.md):
// margin 0 gives 0.27, 0.47 gives 0.45, 1 gives 0.66, 2 gives 0.91.
float PeopleScoreConfidence(double margin);

// A cascade detection's neighbour count (how many overlapping windows agreed
// on it, at least 1) as a confidence: n / (n + 4), so that 3 neighbours,
// the count cascades customarily require, lands just above the confident
// split (0.43, confident but short of the 0.45 that starts a track) and 4
// or more neighbours start tracks (0.5 up).
float CascadeNeighbourConfidence(int neighbours);

}  // namespace zwtools
