/* Stand-in for the header an NDK generates, for building against bionic's
 * headers outside an NDK: libc++'s Android support includes it to choose
 * between its own fallbacks and bionic's functions. The values name a current
 * NDK (r27), so libc++ takes bionic's functions, as with a real NDK. */
#ifndef ZWMOT_CI_ANDROID_NDK_VERSION_H
#define ZWMOT_CI_ANDROID_NDK_VERSION_H

#define __NDK_MAJOR__ 27
#define __NDK_MINOR__ 0
#define __NDK_BETA__ 0
#define __NDK_BUILD__ 0
#define __NDK_CANARY__ 0

#endif
