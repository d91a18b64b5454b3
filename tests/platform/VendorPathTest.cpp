// Vendor paths: the host flavour re-roots absolute ones under
// ZWMOT_VENDOR_ROOT; on the device (Android flavour) they are used as given,
// whatever the environment says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "PlatformApi.h"

namespace zwtest {
namespace {

struct VendorPathCase {
    const char* root;  // ZWMOT_VENDOR_ROOT, nullptr for unset
    const char* path;
    std::string host;
    std::string android;
};

class VendorPathTest : public ::testing::TestWithParam<VendorPathCase> {
protected:
    void TearDown() override { ::unsetenv("ZWMOT_VENDOR_ROOT"); }
};

TEST_P(VendorPathTest, ResolvesForThisFlavour) {
    const VendorPathCase& c = GetParam();
    if (c.root != nullptr) {
        ASSERT_EQ(::setenv("ZWMOT_VENDOR_ROOT", c.root, 1), 0);
    } else {
        ASSERT_EQ(::unsetenv("ZWMOT_VENDOR_ROOT"), 0);
    }
#if defined(ZWMOT_PLATFORM_ANDROID)
    EXPECT_EQ(zw::ResolveVendorPath(c.path), c.android);
#else
    EXPECT_EQ(zw::ResolveVendorPath(c.path), c.host);
#endif
}

const char kDir[] = "/data/vendor/camera/mot/exifData";

INSTANTIATE_TEST_SUITE_P(
    Cases, VendorPathTest,
    ::testing::Values(VendorPathCase{nullptr, kDir, kDir, kDir}, VendorPathCase{"", kDir, kDir, kDir},
                      VendorPathCase{"/tmp/root", kDir, std::string("/tmp/root") + kDir, kDir},
                      VendorPathCase{"/tmp/root//", kDir, std::string("/tmp/root") + kDir, kDir},
                      VendorPathCase{"/tmp/root", "relative/file", "relative/file", "relative/file"},
                      VendorPathCase{"/tmp/root", nullptr, "", ""}, VendorPathCase{nullptr, nullptr, "", ""}));

}  // namespace
}  // namespace zwtest
