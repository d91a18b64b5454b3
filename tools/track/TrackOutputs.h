// The files a replay writes, each complete or not at all:
//   rows         frame,id,xmin,ymin,width,height,conf,label,-1,-1 for every
//                tracked object (ids count per class, so one frame may hold
//                the same id for objects of different classes);
//   MOT results  DIR/<class>.txt per class, frame,id,left,top,width,height,
//                conf,-1,-1,-1 as MOT Challenge evaluators expect (one id
//                space per file);
//   JSON Lines   one object per frame with every field of its tracks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "AtomicOutputFile.h"
#include "ZwMotV2.h"

namespace zwtools {

// File name (without ".txt") of a class's MOT result file; "" outside 1..6.
const char* ClassFileName(int32_t label);

// DIR/<class>.txt, the file --mot-results DIR writes for label.
std::string MotResultsFile(const std::string& dir, int32_t label);

// One MOT Challenge result row per returned record of class label.
bool WriteMotResultRows(std::FILE* out, int32_t frame, const MotObjectList& list, int32_t label);

// {"frame":N,"tracks":[...]} and a newline.
bool WriteJsonFrame(std::FILE* out, int32_t frame, const MotObjectList& list);

class TrackOutputs {
public:
    // Each path may be empty (not written). The files are created at once so
    // that an unwritable path fails before any work. motResultsDir is
    // created when missing (its parent must exist). inputPath is the
    // recording, which no output may replace.
    bool Open(const std::string& rowsPath, const std::string& motResultsDir, const std::string& jsonPath,
              const std::string& inputPath, std::string* error);

    // Writes the MOT result rows of one class to path, a file that appears
    // on Commit whether or not the class occurs.
    bool OpenClassFile(int32_t label, const std::string& path, const std::string& inputPath, std::string* error);

    bool WriteFrame(int32_t frame, const MotObjectList& list, std::string* error);

    // Makes the files appear; MOT result files only for the classes whose
    // bit (1 << label) is set in classesPresent.
    bool Commit(unsigned classesPresent, std::string* error);
    void Discard();

private:
    struct Output {
        std::string path;
        AtomicOutputFile file;
    };
    bool OpenOne(Output* output, const std::string& path, const std::string& inputPath, std::string* error);
    static bool WriteFailed(const Output& output, std::string* error);

    Output rows_;
    Output json_;
    Output classes_[MOT_CLASS_NUM];  // 1..6 used
    unsigned alwaysCommit_ = 0;      // bits of classes opened with OpenClassFile
};

}  // namespace zwtools
