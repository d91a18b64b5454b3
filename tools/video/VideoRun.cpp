/*
 * Runs the frame loop: a frame is detected, tracked, drawn and written, while its conversion, the
 * decoding of the next frame and the encoding of the last one go to the detector as a callback.
 * Three images rotate by swapping, so that these tasks work on separate buffers. One object list
 * is both the tracker's input and its output, so the input is counted before the tracker call and
 * the output after it. Failures in the callback are kept in variables and looked at once detection
 * has returned. Pictures go to staged files, which the caller commits or discards.
 */
#include "VideoRun.h"

#include <chrono>
#include <cstring>
#include <memory>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "ObjectListFill.h"
#include "TrackDrawing.h"
#include "TrackRowWriter.h"
#include "TrackingHandle.h"

namespace zwtools {

namespace {

constexpr double kDefaultFps = 10.0;

// Each lap starts where the one before ended, so stages timed with one clock add up to the whole
// time since it was made, without gaps or overlaps.
class StageClock {
public:
    StageClock() : last_(std::chrono::steady_clock::now()) {}
    // Adds the time since the previous lap to *total.
    void Lap(int64_t* total) {
        const auto now = std::chrono::steady_clock::now();
        *total += std::chrono::duration_cast<std::chrono::nanoseconds>(now - last_).count();
        last_ = now;
    }

private:
    // A steady clock, so that setting the system time during a run cannot make a lap negative.
    std::chrono::steady_clock::time_point last_;
};

int64_t ElapsedSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

// OpenCV's writer reports no failed write (a full disk, a file size limit),
// so the video is read back: its index, written last, must list every frame.
bool VideoHoldsFrames(const std::string& path, int64_t frames) {
    try {
        cv::VideoCapture check(path, cv::CAP_OPENCV_MJPEG);
        // The count must match exactly: 98 frames listed after 100 were written is a failure, as
        // is a file that does not open.
        return check.isOpened() && static_cast<int64_t>(check.get(cv::CAP_PROP_FRAME_COUNT)) == frames;
    } catch (const cv::Exception&) {
        return false;
    }
}

// imwrite picks the format by the file name's extension, so the temporary path has to end in .png.
// It fails by returning false or by throwing; both end in the same message, which names the final
// path rather than the temporary one.
bool WritePng(const StagedOutputFile& file, const cv::Mat& image, std::string* error) {
    bool ok = false;
    try {
        ok = cv::imwrite(file.TempPath(), image);
    } catch (const cv::Exception&) {
        ok = false;
    }
    if (!ok) *error = "cannot write the picture '" + file.Path() + "'";
    return ok;
}

}  // namespace

// A requested rate wins; otherwise 25 from the source stays 25, and a source declaring 0, such as
// a folder of images, gives 10.
double AnnotatedFps(double requested, double sourceFps) {
    if (requested > 0.0) return requested;
    return sourceFps > 0.0 ? sourceFps : kDefaultFps;
}

bool RunVideo(VideoSource* source, const VideoSettings& settings, TrackOutputs* outputs, VideoStats* stats,
              std::string* error) {
    Nv21Picture picture;
    if (!picture.Create(source->Width(), source->Height(), error)) return false;
    stats->picture = picture.Size();

    // The video is encoded, and the next frame decoded, beside the search
    // of the current frame, as one more of its tasks (see Detect): OpenCV's
    // Motion JPEG writer encodes on one thread, and decoding is one thread's
    // work too.
    cv::VideoWriter writer;
    if (settings.annotated != nullptr) {
        // OpenCV's own Motion JPEG writer: needs no codec library. It keeps
        // its JPEG quality of 95 whatever it is told: about 150 kB a frame
        // at 768 x 576.
        bool opened = false;
        try {
            opened = writer.open(settings.annotated->TempPath(), cv::CAP_OPENCV_MJPEG,
                                 cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), AnnotatedFps(settings.fps, source->Fps()),
                                 cv::Size(source->Width(), source->Height()), true);
        } catch (const cv::Exception&) {
            opened = false;
        }
        if (!opened) {
            *error = "cannot write the video '" + settings.annotated->Path() + "'";
            return false;
        }
    }

    TrackingHandle handle;
    if (!handle.Init(error)) return false;
    auto list = std::make_unique<MotObjectList>();
    // The list is reused for every frame, so it is cleared once here and then refilled by
    // FillObjectList.
    std::memset(list.get(), 0, sizeof *list);
    std::vector<Detection> detections;
    detections.reserve(MOT_MAX_OBJECT_NUM);
    TrackDrawing drawing;
    // The overview is left out on purpose: it is drawn after the loop over a copy of the first
    // frame and needs no drawing on the others.
    const bool drawFrames = settings.annotated != nullptr || settings.still != nullptr;
    cv::Mat frame;
    cv::Mat first;
    bool stillWritten = false;
    // The smaller of the limit and the source's length, for the legend: limit 1000 with 795 frames
    // gives 795, limit 100 with a camera (-1) gives 100, no limit with a camera gives -1.
    const int64_t total =
        settings.maxFrames >= 0 && (source->FrameCount() < 0 || settings.maxFrames < source->FrameCount())
            ? settings.maxFrames
            : source->FrameCount();

    // Three frames go round: the one detected (its NV21 picture made beside
    // the search), the next one decoded beside it and the last one encoded
    // beside it.
    cv::Mat next;
    cv::Mat encoding;
    bool nextRead = false;
    bool encodePending = false;
    bool encodeFailed = false;
    std::string readError;
    int64_t framesRead = 0;
    // Reads one frame ahead into next. The limit is tested before reading, so with maxFrames 100
    // no 101st frame is taken from the source. nextRead stays false at the limit, at the end and
    // on an error; readError tells the last case apart.
    const auto readNext = [&] {
        nextRead = false;
        if (settings.maxFrames >= 0 && framesRead >= settings.maxFrames) return;
        const auto start = std::chrono::steady_clock::now();
        nextRead = source->Next(&next, &readError);
        if (nextRead) ++framesRead;
        stats->times.decode += ElapsedSince(start);
    };
    // Clearing encodePending first means a drawn frame is written once, even though this is called
    // again after the loop. An exception is turned into a flag here so that it does not leave the
    // callback.
    const auto encodeLast = [&] {
        if (!encodePending) return;
        encodePending = false;
        const auto start = std::chrono::steady_clock::now();
        try {
            writer.write(encoding);
        } catch (const cv::Exception&) {
            encodeFailed = true;
        }
        stats->times.encode += ElapsedSince(start);
    };
    const auto convertFrame = [&] {
        const auto start = std::chrono::steady_clock::now();
        picture.Convert(frame);
        stats->times.picture += ElapsedSince(start);
    };
    // The three steps touch frame, next and encoding in turn, and no buffer is shared between
    // them. The conversion has to be done before DrawFrame paints on frame, or the tracker would
    // get the boxes in its picture.
    const auto beside = [&] {
        convertFrame();
        readNext();
        encodeLast();
    };
    // If both failed, the read error replaces the encoding error.
    const auto failedBeside = [&] {
        if (encodeFailed) *error = "cannot write the video '" + settings.annotated->Path() + "'";
        if (!readError.empty()) *error = readError;
        return encodeFailed || !readError.empty();
    };

    StageClock clock;
    StageTimes& t = stats->times;
    readNext();
    if (!readError.empty()) {
        *error = readError;
        return false;
    }
    clock.Lap(&t.read);
    while (nextRead) {
        // Makes the frame read ahead the current one and hands its old buffer to the next read.
        cv::swap(frame, next);
        const int32_t number = static_cast<int32_t>(stats->frames + 1);
        // A deep copy, taken before anything is drawn: frame's buffer is painted on and reused
        // later.
        if (number == 1 && settings.overview != nullptr) frame.copyTo(first);
        clock.Lap(&t.read);

        int64_t dropped = 0;
        if (settings.recorded != nullptr) {
            // Recorded rows involve no search to run beside, so the three steps run here, before
            // the rows are read.
            beside();
            if (!settings.recorded->Frame(number, &detections, &dropped, error)) return false;
        } else {
            settings.detector->Detect(frame, number, &detections, beside);
            // The rows past the limit are cut from the end: with room for 210, 215 detections lose
            // the last 5 and dropped becomes 5.
            if (detections.size() > MOT_MAX_OBJECT_NUM) {
                dropped = static_cast<int64_t>(detections.size()) - MOT_MAX_OBJECT_NUM;
                detections.resize(MOT_MAX_OBJECT_NUM);
            }
        }
        // Looks at what beside left behind, so beside must have finished by the time Detect
        // returns.
        if (failedBeside()) return false;
        clock.Lap(&t.detect);

        for (Detection& d : detections) {
            stats->tally.CountRow(d.label);
            // The tracker sees the picture, which may be smaller than the frame, so boxes are
            // scaled into it here and scaled back with ToFrame after tracking.
            picture.ToPicture(&d);
        }
        const size_t passed = FillObjectList(FrameRows{number, detections.data(), detections.size()}, list.get());
        stats->tally.CountInput(*list);
        stats->droppedRows += dropped;
        stats->detections += static_cast<int64_t>(passed);
        if (passed > 0) ++stats->framesWithDetections;
        clock.Lap(&t.convert);

        MotProcessParam param;
        std::memset(&param, 0, sizeof param);
        param.frameNumber = static_cast<uint64_t>(number);
        param.frameStamp = static_cast<uint64_t>(number);
        param.ibuf = picture.Info();
        param.objects = list.get();
        const MotResult result = MotAlgoProcess(handle.Get(), &param, sizeof param);
        clock.Lap(&t.track);
        if (result != RC_OK) {
            *error = "the tracker failed at frame " + std::to_string(number) + " (code " + ResultCodeText(result) + ")";
            return false;
        }
        const int returned = ReturnedCount(*list);
        // Only the returned entries are results; the scaling comes before drawing and writing,
        // which both work in the frame's pixels.
        for (int i = 0; i < returned; ++i) picture.ToFrame(&list->objs[i]);
        stats->tally.CountOutput(*list);
        ++stats->frames;

        drawing.Record(*list, number);
        if (drawFrames) drawing.DrawFrame(frame, *list, FrameLegend{number, total, static_cast<int>(passed)});
        clock.Lap(&t.draw);

        if (!outputs->WriteFrame(number, *list, error)) return false;
        // Has to come before the swap below, which moves the drawn image out of frame.
        if (settings.still != nullptr && number == settings.stillFrame) {
            if (!WritePng(*settings.still, frame, error)) return false;
            stillWritten = true;
        }
        if (settings.annotated != nullptr) {
            // The drawn image waits in encoding until the next frame's detection, or the call
            // after the loop; frame takes over the buffer already encoded.
            cv::swap(frame, encoding);
            encodePending = true;
        }
        if (settings.progress != nullptr) settings.progress->Update(stats->frames);
        clock.Lap(&t.write);
    }
    if (settings.annotated != nullptr) {
        // The last drawn frame has no later detection to be encoded beside, so it is written here,
        // before the writer is closed.
        encodeLast();
        if (failedBeside()) return false;
        bool written = true;
        try {
            writer.release();
        } catch (const cv::Exception&) {
            written = false;
        }
        // The check needs the closed file, since the index it reads is written on release.
        if (!written || !VideoHoldsFrames(settings.annotated->TempPath(), stats->frames)) {
            *error = "cannot write the video '" + settings.annotated->Path() + "'";
            return false;
        }
        clock.Lap(&t.write);
    }
    // Asking for frame 50 of a run that ended after 40 fails the run instead of leaving the
    // picture out silently.
    if (settings.still != nullptr && !stillWritten) {
        *error = "--still asks for frame " + std::to_string(settings.stillFrame) + " but the run ended after " +
                 std::to_string(stats->frames) + " frames";
        return false;
    }
    if (settings.overview != nullptr) {
        drawing.DrawOverview(first);
        if (!WritePng(*settings.overview, first, error)) return false;
    }
    return true;
}

}  // namespace zwtools
