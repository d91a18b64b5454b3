// Dense row-major single-precision matrix: storage, element access and the
// arithmetic used by the Kalman filter. All arithmetic is single precision,
// multiply then add, summed from 0 in increasing index (the build forbids
// fused multiply-add), so results are the same bits on every architecture.
#include "estimation/CMatrix.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "diagnostics/Log.h"
#include "estimation/MatrixKernels.h"

namespace ZWCF {

namespace {

constexpr const char* kTag = "IMatrixLib";

// Line values under which storage failures are reported.
constexpr int kKindCtorLine = 56;
constexpr int kFillCtorLine = 90;
// Shared by copy construction and copy assignment; the function name passed to CopyElementsFrom is
// what tells the two apart in the log.
constexpr int kCopyLine = 119;

// Line values of the access, shape and display lines.
constexpr int kAtNegativeIndexLine = 348;
constexpr int kAtOutOfRangeLine = 175;
constexpr int kResizeMismatchLine = 488;
constexpr int kDisplayEmptyLine = 381;
constexpr int kDisplayNameLine = 383;
constexpr int kDisplayShapeLine = 384;
constexpr int kDisplayElementLine = 388;
constexpr int kTransposeEmptyLine = 254;
constexpr int kDiagonalEmptyLine = 283;
constexpr int kSquareEmptyLine = 297;
constexpr int kIdentityEmptyLine = 269;
constexpr int kInvertEmptyLine = 396;
constexpr int kInvertNotSquareLine = 401;

// Marked noreturn so that callers can go straight on to use their operands after the check. On
// POSIX a waiting parent sees just the low 8 bits of the status, so 8403 arrives as 211.
[[noreturn]] void Fatal(int status) {
    std::exit(status);
}

// Compares both dimensions, not the element count: 2x3 and 3x2 differ.
bool SameShape(const CMatrix& a, const CMatrix& b) {
    return a.GetRow() == b.GetRow() && a.GetCol() == b.GetCol();
}

// Element count of a matrix that holds storage: Allocate refuses more than
// INT_MAX elements, so the product fits an int.
inline int Count(const CMatrix& m) {
    return m.GetRow() * m.GetCol();
}

}  // namespace

CMatrix::CMatrix(int rows, int cols, const std::string& kind) : data(nullptr), row(rows), col(cols), scratch(0.0f) {
    // The requested shape stays recorded although there is no storage: a 0 x 5 matrix reports
    // GetCol() 5 and null() true.
    if (rows < 1 || cols < 1) return;
    Allocate(true, "CMatrix", kKindCtorLine);
    if (data == nullptr) return;
    if (kind == "identity") {
        const int n = rows < cols ? rows : cols;
        // A non-square matrix gets ones down its leading diagonal only. For 2x3, n is 2 and the
        // ones land at indices 0 and 4.
        for (int k = 0; k < n; ++k) data[k + k * cols] = 1.0f;
    } else if (kind == "rand") {
        for (int i = 0; i < rows; ++i) {
            // Values are hundredths of the raw std::rand() result, not a 0..1 range: 250 becomes
            // 2.5. The sequence follows whatever seed std::srand last set.
            for (int j = 0; j < cols; ++j) data[j + i * cols] = static_cast<float>(std::rand()) / 100.0f;
        }
    }
}

CMatrix::CMatrix(int rows, int cols, float value) : data(nullptr), row(rows), col(cols), scratch(0.0f) {
    if (rows < 1 || cols < 1) return;
    Allocate(true, "CMatrix", kFillCtorLine);
    if (data == nullptr) return;
    // -0.0f compares equal to 0.0f, so the sign bit is tested as well; a fill with -0 has to go
    // through the loop.
    if (value == 0.0f && !std::signbit(value)) return;  // already +0 from the zero fill
    const size_t n = ElementCount();
    for (size_t k = 0; k < n; ++k) data[k] = value;
}

// Copies n elements into inline storage. The sizes the filter and the
// records use get copies of fixed length, which compile to a few moves
// instead of a call.
void CMatrix::CopyInline(float* dst, const float* src, size_t n) {
    switch (n) {
        case 64: std::memcpy(dst, src, 64 * sizeof(float)); break;
        case 16: std::memcpy(dst, src, 16 * sizeof(float)); break;
        case 8: std::memcpy(dst, src, 8 * sizeof(float)); break;
        case 4: std::memcpy(dst, src, 4 * sizeof(float)); break;
        default: std::memcpy(dst, src, n * sizeof(float)); break;
    }
}

// Expects row and col to be set from other already and no heap block to be held, because the count
// comes from this matrix's own shape and data is overwritten without a free.
void CMatrix::CopyElementsFrom(const CMatrix& other, const char* funcName) {
    const size_t n = ElementCount();
    if (n <= static_cast<size_t>(kInlineElements)) {
        data = inlineData;
        CopyInline(inlineData, other.data, n);
        return;
    }
    // A failed allocation leaves the target empty rather than half-written.
    Allocate(false, funcName, kCopyLine);
    if (data != nullptr) std::memcpy(data, other.data, n * sizeof(float));
}

// The shape is copied even when other is empty, so the copy of a matrix whose allocation failed
// keeps its dimensions and has no storage either.
CMatrix::CMatrix(const CMatrix& other) : data(nullptr), row(other.row), col(other.col), scratch(0.0f) {
    if (other.null()) return;
    CopyElementsFrom(other, "CMatrix");
}

CMatrix& CMatrix::operator=(const CMatrix& other) {
    // Without this test, Release would drop the very elements about to be copied.
    if (this == &other) return *this;
    // The old elements go before the new storage is requested, so a failed allocation loses the
    // previous value instead of keeping it.
    Release();
    row = other.row;
    col = other.col;
    if (other.null()) return *this;
    CopyElementsFrom(other, "operator=");
    return *this;
}

CMatrix::CMatrix(CMatrix&& other) noexcept : data(nullptr), row(0), col(0), scratch(0.0f) {
    TakeFrom(other);
}

CMatrix& CMatrix::operator=(CMatrix&& other) noexcept {
    // Moving onto itself must be a no-op: Release would discard the elements and TakeFrom would
    // then reset the shape to 0 x 0.
    if (this != &other) {
        Release();
        TakeFrom(other);
    }
    return *this;
}

CMatrix::~CMatrix() {
    Release();
}

// The target must not own a heap block on entry, since data is overwritten; the move constructor
// starts from null and move assignment calls Release first. Nothing is allocated here, which lets
// both be noexcept.
void CMatrix::TakeFrom(CMatrix& other) {
    row = other.row;
    col = other.col;
    // Inline elements live inside the other object and die with it, so their address cannot be
    // handed over and they are copied. The count has to be read before other's shape is reset
    // below.
    if (other.data == other.inlineData) {
        data = inlineData;
        CopyInline(inlineData, other.inlineData, other.ElementCount());
    } else {
        data = other.data;  // heap storage changes owner; or none at all
    }
    // Clearing the pointer keeps other's destructor from freeing a heap block that now belongs to
    // this matrix.
    other.data = nullptr;
    other.row = 0;
    other.col = 0;
}

size_t CMatrix::ElementCount() const {
    // Tested before the casts, because a negative dimension turned into size_t would become a huge
    // count.
    if (row < 1 || col < 1) return 0;
    return static_cast<size_t>(row) * static_cast<size_t>(col);
}

// Sets data without freeing what it held. Up to 64 elements stay inline; 65 go to calloc, which
// zeroes them whatever zeroFill says.
void CMatrix::Allocate(bool zeroFill, const char* funcName, int line) {
    data = nullptr;
    const size_t n = ElementCount();
    if (n == 0) return;
    if (n <= static_cast<size_t>(kInlineElements)) {
        data = inlineData;
        if (zeroFill) std::memset(inlineData, 0, n * sizeof(float));
        return;
    }
    // Element indices are int: larger matrices are refused like a failed calloc.
    if (n <= static_cast<size_t>(INT_MAX)) data = static_cast<float*>(std::calloc(n, sizeof(float)));
    if (data == nullptr) QLX::LogDebug(kTag, ZW_LOG_PREFIX "calloc fail", funcName, line);
}

void CMatrix::Release() {
    // Inline storage did not come from calloc and must not reach free. Row and col are left alone,
    // so callers that reuse the object set them afterwards.
    if (data != nullptr && data != inlineData) std::free(data);
    data = nullptr;
}

// All rejected accesses to one matrix share the same scratch element: a value written there is
// reset by the next rejected call, and two such references alias each other.
float& CMatrix::at(int i, int j) {
    if (i < 0 || j < 0 || null()) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "(i < 0) || (j < 0) || this->null()", "at", kAtNegativeIndexLine);
        scratch = 0.0f;
        return scratch;
    }
    if (i >= row || j >= col) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "(i %d >= this->row %d) || (j %d >= this->col %d)", "at", kAtOutOfRangeLine,
                      i, row, j, col);
        scratch = 0.0f;
        return scratch;
    }
    return data[j + i * col];
}

// What add and sub start from: the "zero" kind, a failed allocation reported
// under that constructor's line value, without building the kind text.
CMatrix::CMatrix(int rows, int cols, ZeroKind) : data(nullptr), row(rows), col(cols), scratch(0.0f) {
    if (rows < 1 || cols < 1) return;
    Allocate(true, "CMatrix", kKindCtorLine);
}

void CMatrix::resize(int i, int j) {
    const bool empty = null();
    // Only the shape changes; elements keep their row-major order. 4x4 may become 2x8 or 16x1,
    // while 3x5 is logged and ignored. The products are taken in long long because i * j could
    // overflow an int.
    if (!empty && i >= 1 && j >= 1 && static_cast<long long>(i) * j == static_cast<long long>(row) * col) {
        row = i;
        col = j;
        return;
    }
    QLX::LogError(kTag, ZW_LOG_PREFIX "this->null() %p || this->GetCol() %d * this->GetRow()%d != i %d * j %d",
                  "resize", kResizeMismatchLine, reinterpret_cast<void*>(static_cast<uintptr_t>(empty ? 1 : 0)), col,
                  row, i, j);
}

void CMatrix::setBlock(int r0, int c0, const CMatrix& m) {
    if (null() || m.null() || r0 < 0 || c0 < 0) return;
    // The block must fit entirely or nothing is written, and no message is logged. Subtracting
    // avoids the overflow that r0 + m.row could hit; an 8x8 target takes a 4x4 block at offsets 0
    // to 4, and a block larger than the target gives a negative limit.
    if (r0 > row - m.row || c0 > col - m.col) return;
    for (int i = 0; i < m.row; ++i) {
        const float* src = m.data + i * m.col;
        float* dst = data + (r0 + i) * col + c0;
        for (int j = 0; j < m.col; ++j) dst[j] = src[j];
    }
}

void CMatrix::display(const std::string& name) const {
    const bool empty = null();
    if (empty) QLX::LogError(kTag, ZW_LOG_PREFIX " THIS IS AN EMPTY MATRIX !!! ", "display", kDisplayEmptyLine);
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "Matrix = %s ", "display", kDisplayNameLine, name.c_str());
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "Shape : %d x = %d", "display", kDisplayShapeLine, row, col);
    if (empty) return;
    const size_t n = ElementCount();
    for (size_t k = 0; k < n; ++k) {
        QLX::LogDebug(kTag, ZW_LOG_PREFIX "%f", "display", kDisplayElementLine, static_cast<double>(data[k]));
    }
}

CMatrix add(const CMatrix& a, const CMatrix& b) {
    if (a.null() || b.null() || !SameShape(a, b)) Fatal(kExitAddOperand);
    CMatrix r(a.GetRow(), a.GetCol(), CMatrix::ZeroKind{});
    // Reached only when calloc failed. The caller gets a matrix with a shape but no storage, and
    // passing that to add, sub, mul or scale ends the process.
    if (r.null()) return r;
    kernels::Add(a.Data(), b.Data(), r.MutableData(), Count(a));
    return r;
}

CMatrix sub(const CMatrix& a, const CMatrix& b) {
    if (a.null() || b.null() || !SameShape(a, b)) Fatal(kExitSubOperand);
    CMatrix r(a.GetRow(), a.GetCol(), CMatrix::ZeroKind{});
    if (r.null()) return r;
    kernels::Sub(a.Data(), b.Data(), r.MutableData(), Count(a));
    return r;
}

// Shapes combine as n x inner times inner x m: 2x3 by 3x4 gives 2x4.
CMatrix mul(const CMatrix& a, const CMatrix& b) {
    if (a.null() || b.null() || a.GetCol() != b.GetRow()) Fatal(kExitMulOperand);
    const int n = a.GetRow();
    const int m = b.GetCol();
    const int inner = a.GetCol();
    CMatrix r(n, m, 0.0f);
    if (r.null()) return r;
    kernels::Mul(a.Data(), b.Data(), r.MutableData(), n, inner, m);
    return r;
}

CMatrix scale(const CMatrix& a, float s) {
    if (a.null()) Fatal(kExitScaleOperand);
    CMatrix r(a.GetRow(), a.GetCol(), 0.0f);
    if (r.null()) return r;
    const float* src = a.Data();
    float* dst = r.MutableData();
    const int n = Count(a);
    for (int k = 0; k < n; ++k) dst[k] = src[k] * s;
    return r;
}

CMatrix transpose(const CMatrix& a) {
    if (a.null()) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "this->null()", "transpose", kTransposeEmptyLine);
        return CMatrix();
    }
    // The result has the dimensions swapped, while the kernel is given the source's shape.
    CMatrix r(a.GetCol(), a.GetRow(), 0.0f);
    if (r.null()) return r;
    kernels::Transpose(a.Data(), r.MutableData(), a.GetRow(), a.GetCol());
    return r;
}

// Spreads all elements of a, in row-major order, along the diagonal of a new square matrix; it
// does not extract a diagonal. A 2x2 holding 1, 2, 3, 4 becomes a 4x4 with those values on its
// diagonal.
CMatrix diagonal(const CMatrix& a) {
    if (a.null()) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "this->null()", "diagonal", kDiagonalEmptyLine);
        return CMatrix();
    }
    // Storage exists, so the element count fits an int.
    const int n = a.GetRow() * a.GetCol();
    // Size grows with the square of the element count: a 4x4 input needs 256 floats, and a 300x200
    // one would need 3.6e9, which Allocate refuses.
    CMatrix r(n, n, 0.0f);
    if (r.null()) return r;
    float* dst = r.MutableData();
    for (int k = 0; k < n; ++k) dst[k + k * n] = a.Data()[k];
    return r;
}

// Squares element by element: rows (1 2), (3 4) give (1 4), (9 16), where mul(a, a) would give (7
// 10), (15 22).
CMatrix square(const CMatrix& a) {
    if (a.null()) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "this->null()", "square", kSquareEmptyLine);
        return CMatrix();
    }
    CMatrix r(a.GetRow(), a.GetCol(), 0.0f);
    if (r.null()) return r;
    const float* src = a.Data();
    float* dst = r.MutableData();
    const int n = Count(a);
    for (int k = 0; k < n; ++k) dst[k] = src[k] * src[k];
    return r;
}

CMatrix identity(const CMatrix& a) {
    if (a.null()) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "this->null()", "identity", kIdentityEmptyLine);
        return CMatrix();
    }
    CMatrix r(a.GetRow(), a.GetCol(), 0.0f);
    if (r.null()) return r;
    const int n = a.GetRow() < a.GetCol() ? a.GetRow() : a.GetCol();
    float* dst = r.MutableData();
    for (int k = 0; k < n; ++k) dst[k + k * a.GetCol()] = 1.0f;
    return r;
}

// Uses only the recorded shape and does not log an empty argument. A matrix whose allocation
// failed still has its shape, so the result may hold storage although a does not.
CMatrix zerosLike(const CMatrix& a) {
    return CMatrix(a.GetRow(), a.GetCol(), 0.0f);
}

CMatrix onesLike(const CMatrix& a) {
    return CMatrix(a.GetRow(), a.GetCol(), 1.0f);
}

// LU decomposition without pivoting; see kernels::InvertLu.
CMatrix invert(const CMatrix& a) {
    // The shape test comes first, so an empty matrix is logged only when its recorded dimensions
    // differ; an empty square one, such as the default 0 x 0, returns silently below.
    if (a.GetRow() != a.GetCol()) {
        if (a.null()) {
            QLX::LogError(kTag, ZW_LOG_PREFIX "Error when using inv: matrix is not square.", "invert",
                          kInvertEmptyLine);
        } else {
            QLX::LogError(kTag, ZW_LOG_PREFIX "this->row != this->col.", "invert", kInvertNotSquareLine);
        }
        return CMatrix();
    }
    if (a.null()) return CMatrix();

    const int n = a.GetRow();
    CMatrix r(n, n, 0.0f);
    if (r.null()) return r;
    constexpr int kSmall = 8;  // the filter's 4x4, and anything up to 8x8, works on the stack
    if (n <= kSmall) {
        float work[kernels::InvertWorkFloats(kSmall)];
        kernels::InvertLu(a.Data(), r.MutableData(), work, n);
        return r;
    }
    // For n = 9 this is 38 x 9, or 342 floats. The int 4 * n + 2 cannot overflow, because r
    // holding n * n elements limits n to 46340.
    CMatrix work(4 * n + 2, n, 0.0f);  // InvertWorkFloats(n), refused like a failed calloc when too large
    // Returns an empty matrix rather than r, whose zeros could be mistaken for an inverse.
    if (work.null()) return CMatrix();
    kernels::InvertLu(a.Data(), r.MutableData(), work.MutableData(), n);
    return r;
}

}  // namespace ZWCF
