// The three calls of the NDK's <android/trace.h>, for building the library's
// untagged trace on a host; UntaggedTraceTest.cpp defines them. Included
// ahead of every source of the test (-include).
#pragma once

extern "C" {
bool ATrace_isEnabled();
void ATrace_beginSection(const char* name);
void ATrace_endSection();
}
