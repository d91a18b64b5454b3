// Arithmetic on an empty or mismatched operand ends the process. A process
// exit status keeps only its low 8 bits, which still tell the four apart.
#include <gtest/gtest.h>

#include "estimation/CMatrix.h"

namespace zwtest {
namespace {

using ZWCF::CMatrix;

int Seen(int status) {
    return status & 0xFF;
}

TEST(MatrixDeathTest, FatalOperands) {
    const CMatrix empty;
    const CMatrix m23(2, 3, 1.0f);
    const CMatrix m32(3, 2, 1.0f);
    const CMatrix row4(1, 4, 1.0f);
    const CMatrix sq8(8, 8, "identity");
    const CMatrix big(9, 9, 1.0f);
    struct Case {
        const char* what;
        CMatrix (*op)(const CMatrix&, const CMatrix&);
        const CMatrix& a;
        const CMatrix& b;
        int status;
    };
    const Case cases[] = {
        {"add empty a", ZWCF::add, empty, m23, 8403}, {"add empty b", ZWCF::add, m23, empty, 8403},
        {"add shapes", ZWCF::add, m23, m32, 8403},    {"add smaller b", ZWCF::add, big, sq8, 8403},
        {"sub empty a", ZWCF::sub, empty, m23, 8404}, {"sub empty b", ZWCF::sub, m23, empty, 8404},
        {"sub shapes", ZWCF::sub, m23, m32, 8404},    {"mul 1x4 by 8x8", ZWCF::mul, row4, sq8, 8405},
        {"mul empty a", ZWCF::mul, empty, m23, 8405}, {"mul empty b", ZWCF::mul, m23, empty, 8405},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(c.op(c.a, c.b), ::testing::ExitedWithCode(Seen(c.status)), "") << c.what;
    }
    EXPECT_EXIT(ZWCF::scale(empty, 2.0f), ::testing::ExitedWithCode(Seen(8406)), "");
    // Not fatal: the matching shapes of the same cases.
    EXPECT_FALSE(ZWCF::mul(m23, m32).null());
    EXPECT_FALSE(ZWCF::add(m23, m23).null());
}

}  // namespace
}  // namespace zwtest
