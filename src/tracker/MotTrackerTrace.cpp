// The tracker's debug trace: count lines, track lines and the match lines of
// Update, all at debug level; called only while debug logging is on.
#include "diagnostics/Log.h"
#include "tracker/MotTracker.h"

namespace ZWCF {
namespace {

// Turns tracker state into text lines for QLX::LogDebug. The Log wrappers in the class header test
// the debug switch and then call these methods, which test nothing themselves. The list forms hand
// each record to TraceTrack, so a list and a single track share one line format. All of them are
// const and change no tracker state.
const char kTag[] = "MotTracker";

}  // namespace

// The count is narrowed to int because %d reads an int, while size_t may be wider.
void MotTracker::TraceCount(int line, const char* label, size_t count) const {
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "%s: %d", "Update", line, label, static_cast<int>(count));
}

// The frame printed is the tracker's current frameId_, not the track's own lastFrame, so a lost
// track still shows the present frame. The four "index" numbers are the box corners from tlbr.
void MotTracker::TraceTrack(int line, const char* label, const STrack& t) const {
    QLX::LogDebug(kTag,
                  ZW_LOG_PREFIX
                  "%s: [frameId: %d], [trackId: %d], [state: %d], [is_activated: %d], [conf: %f], "
                  "[index: %f, %f, %f, %f]",
                  "Update", line, label, frameId_, t.trackId, t.state, t.is_activated ? 1 : 0,
                  static_cast<double>(t.score), static_cast<double>(t.tlbr[0]), static_cast<double>(t.tlbr[1]),
                  static_cast<double>(t.tlbr[2]), static_cast<double>(t.tlbr[3]));
}

// Writes one line per track in list order, and nothing for an empty list.
void MotTracker::TraceTracks(int line, const char* label, const TrackRefs& tracks) const {
    for (const STrack* t : tracks) TraceTrack(line, label, *t);
}

void MotTracker::TraceTracks(int line, const char* label, const std::vector<STrack>& tracks) const {
    for (const STrack& t : tracks) TraceTrack(line, label, t);
}

void MotTracker::TraceTracks(int line, const char* label, const LostPool& tracks) const {
    for (const STrack& t : tracks) TraceTrack(line, label, t);
}

// The indices are positions in tracks, not track ids, and go unchecked, so each must lie within 0
// and tracks.size() - 1. Indices {2, 0} log tracks[2], then tracks[0].
void MotTracker::TraceTracksAt(int line, const char* label, const TrackRefs& tracks,
                               const std::vector<int32_t>& indices) const {
    for (int32_t i : indices) TraceTrack(line, label, *tracks[static_cast<size_t>(i)]);
}

void MotTracker::TraceText(int line, const char* text) const {
    // Passing text through %s keeps a percent sign in it from being read as a format.
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "%s", "Update", line, text);
}

void MotTracker::TraceDetInfo(int line, const STrack& det) const {
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "detectInfo_of_matches: [frameId: %d], [conf: %f], [index: %f, %f, %f, %f]",
                  "Update", line, frameId_, static_cast<double>(det.score), static_cast<double>(det.tlbr[0]),
                  static_cast<double>(det.tlbr[1]), static_cast<double>(det.tlbr[2]), static_cast<double>(det.tlbr[3]));
}

void MotTracker::TraceTrackInfo(int line, bool idLabel, const STrack& t) const {
    const double score = static_cast<double>(t.score);
    const double x1 = static_cast<double>(t.tlbr[0]);
    const double y1 = static_cast<double>(t.tlbr[1]);
    const double x2 = static_cast<double>(t.tlbr[2]);
    const double y2 = static_cast<double>(t.tlbr[3]);
    // Both branches print trackId; just the label differs, "id" or "trackId".
    if (idLabel) {
        QLX::LogDebug(kTag,
                      ZW_LOG_PREFIX
                      "trackInfo_of_matches: [frameId: %d], [id: %d],  [conf: %f], "
                      "[index: %f, %f, %f, %f]",
                      "Update", line, frameId_, t.trackId, score, x1, y1, x2, y2);
    } else {
        QLX::LogDebug(kTag,
                      ZW_LOG_PREFIX
                      "trackInfo_of_matches: [frameId: %d], [trackId: %d],  [conf: %f], "
                      "[index: %f, %f, %f, %f]",
                      "Update", line, frameId_, t.trackId, score, x1, y1, x2, y2);
    }
}

}  // namespace ZWCF
