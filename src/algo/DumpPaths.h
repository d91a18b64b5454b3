// Where the frame dump writer puts its files on the device (on a host, under
// $ZWMOT_VENDOR_ROOT when that is set).
#pragma once

namespace zw {

constexpr const char kDumpDirectory[] = "/data/vendor/camera/mot/exifData";
constexpr const char kDumpListFile[] = "/data/vendor/camera/mot/exifData/test_images.txt";

}  // namespace zw
