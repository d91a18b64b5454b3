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

namespace ZWCF {

namespace {

constexpr const char* kTag = "IMatrixLib";

// Line values under which storage failures are reported.
constexpr int kKindCtorLine = 56;
constexpr int kFillCtorLine = 90;
constexpr int kCopyLine = 119;

[[noreturn]] void Fatal(int status) { std::exit(status); }

bool SameShape(const CMatrix& a, const CMatrix& b) {
    return a.GetRow() == b.GetRow() && a.GetCol() == b.GetCol();
}

// Element (i, j) of a matrix known to hold it.
inline float Elem(const CMatrix& m, int i, int j) { return m.Data()[j + i * m.GetCol()]; }

}  // namespace

CMatrix::CMatrix() : data(nullptr), row(0), col(0), scratch(0.0f) {}

CMatrix::CMatrix(int rows, int cols, const std::string& kind)
    : data(nullptr), row(rows), col(cols), scratch(0.0f) {
    if (rows < 1 || cols < 1) return;
    Allocate(true, "CMatrix", kKindCtorLine);
    if (data == nullptr) return;
    if (kind == "identity") {
        const int n = rows < cols ? rows : cols;
        for (int k = 0; k < n; ++k) at(k, k) = 1.0f;
    } else if (kind == "rand") {
        for (int i = 0; i < rows; ++i) {
            for (int j = 0; j < cols; ++j) at(i, j) = static_cast<float>(std::rand()) / 100.0f;
        }
    }
}

CMatrix::CMatrix(int rows, int cols, float value)
    : data(nullptr), row(rows), col(cols), scratch(0.0f) {
    if (rows < 1 || cols < 1) return;
    Allocate(true, "CMatrix", kFillCtorLine);
    if (data == nullptr) return;
    if (value == 0.0f && !std::signbit(value)) return;  // already +0 from the zero fill
    const size_t n = ElementCount();
    for (size_t k = 0; k < n; ++k) data[k] = value;
}

CMatrix::CMatrix(const CMatrix& other)
    : data(nullptr), row(other.row), col(other.col), scratch(0.0f) {
    if (other.null()) return;
    Allocate(false, "CMatrix", kCopyLine);
    if (data != nullptr) std::memcpy(data, other.data, ElementCount() * sizeof(float));
}

CMatrix& CMatrix::operator=(const CMatrix& other) {
    if (this == &other) return *this;
    Release();
    row = other.row;
    col = other.col;
    if (other.null()) return *this;
    // A failed allocation leaves the target empty rather than half-written.
    Allocate(false, "operator=", kCopyLine);
    if (data != nullptr) std::memcpy(data, other.data, ElementCount() * sizeof(float));
    return *this;
}

CMatrix::CMatrix(CMatrix&& other) noexcept : data(nullptr), row(0), col(0), scratch(0.0f) {
    TakeFrom(other);
}

CMatrix& CMatrix::operator=(CMatrix&& other) noexcept {
    if (this != &other) {
        Release();
        TakeFrom(other);
    }
    return *this;
}

CMatrix::~CMatrix() { Release(); }

void CMatrix::TakeFrom(CMatrix& other) {
    row = other.row;
    col = other.col;
    if (other.data == other.inlineData) {
        data = inlineData;
        std::memcpy(inlineData, other.inlineData, other.ElementCount() * sizeof(float));
    } else {
        data = other.data;  // heap storage changes owner; or none at all
    }
    other.data = nullptr;
    other.row = 0;
    other.col = 0;
}

size_t CMatrix::ElementCount() const {
    if (row < 1 || col < 1) return 0;
    return static_cast<size_t>(row) * static_cast<size_t>(col);
}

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
    if (data != nullptr && data != inlineData) std::free(data);
    data = nullptr;
}

bool CMatrix::null() const { return data == nullptr || row < 1 || col < 1; }

float& CMatrix::at(int i, int j) {
    if (i < 0 || j < 0 || null()) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "(i < 0) || (j < 0) || this->null()", "at", 348);
        scratch = 0.0f;
        return scratch;
    }
    if (i >= row || j >= col) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "(i %d >= this->row %d) || (j %d >= this->col %d)", "at",
                      __LINE__, i, row, j, col);
        scratch = 0.0f;
        return scratch;
    }
    return data[j + i * col];
}

float CMatrix::get(int i, int j) const {
    if (data == nullptr || i < 0 || j < 0 || i >= row || j >= col) return 0.0f;
    return data[j + i * col];
}

void CMatrix::resize(int i, int j) {
    const bool empty = null();
    if (!empty && i >= 1 && j >= 1 &&
        static_cast<long long>(i) * j == static_cast<long long>(row) * col) {
        row = i;
        col = j;
        return;
    }
    QLX::LogError(kTag,
                  ZW_LOG_PREFIX "this->null() %p || this->GetCol() %d * this->GetRow()%d != i %d * j %d",
                  "resize", 488, reinterpret_cast<void*>(static_cast<uintptr_t>(empty ? 1 : 0)), col,
                  row, i, j);
}

void CMatrix::setBlock(int r0, int c0, const CMatrix& m) {
    if (null() || m.null() || r0 < 0 || c0 < 0) return;
    if (r0 > row - m.row || c0 > col - m.col) return;
    for (int i = 0; i < m.row; ++i) {
        for (int j = 0; j < m.col; ++j) at(r0 + i, c0 + j) = Elem(m, i, j);
    }
}

void CMatrix::display(const std::string& name) const {
    const bool empty = null();
    if (empty) QLX::LogError(kTag, ZW_LOG_PREFIX " THIS IS AN EMPTY MATRIX !!! ", "display", 381);
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "Matrix = %s ", "display", 383, name.c_str());
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "Shape : %d x = %d", "display", 384, row, col);
    if (empty) return;
    const size_t n = ElementCount();
    for (size_t k = 0; k < n; ++k) {
        QLX::LogDebug(kTag, ZW_LOG_PREFIX "%f", "display", 388, static_cast<double>(data[k]));
    }
}

CMatrix add(const CMatrix& a, const CMatrix& b) {
    if (a.null() || b.null() || !SameShape(a, b)) Fatal(kExitAddOperand);
    CMatrix r(a.GetRow(), a.GetCol(), "zero");
    if (r.null()) return r;
    for (int i = 0; i < a.GetRow(); ++i) {
        for (int j = 0; j < a.GetCol(); ++j) r.at(i, j) = Elem(a, i, j) + Elem(b, i, j);
    }
    return r;
}

CMatrix sub(const CMatrix& a, const CMatrix& b) {
    if (a.null() || b.null() || !SameShape(a, b)) Fatal(kExitSubOperand);
    CMatrix r(a.GetRow(), a.GetCol(), "zero");
    if (r.null()) return r;
    for (int i = 0; i < a.GetRow(); ++i) {
        for (int j = 0; j < a.GetCol(); ++j) r.at(i, j) = Elem(a, i, j) - Elem(b, i, j);
    }
    return r;
}

CMatrix mul(const CMatrix& a, const CMatrix& b) {
    if (a.null() || b.null() || a.GetCol() != b.GetRow()) Fatal(kExitMulOperand);
    const int n = a.GetRow();
    const int m = b.GetCol();
    const int inner = a.GetCol();
    CMatrix r(n, m, 0.0f);
    if (r.null()) return r;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < inner; ++k) {
                const float product = Elem(a, i, k) * Elem(b, k, j);
                sum = sum + product;
            }
            r.at(i, j) = sum;
        }
    }
    return r;
}

CMatrix scale(const CMatrix& a, float s) {
    if (a.null()) Fatal(kExitScaleOperand);
    CMatrix r(a.GetRow(), a.GetCol(), 0.0f);
    if (r.null()) return r;
    for (int i = 0; i < a.GetRow(); ++i) {
        for (int j = 0; j < a.GetCol(); ++j) r.at(i, j) = Elem(a, i, j) * s;
    }
    return r;
}

CMatrix transpose(const CMatrix& a) {
    if (a.null()) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "this->null()", "transpose", 254);
        return CMatrix();
    }
    CMatrix r(a.GetCol(), a.GetRow(), 0.0f);
    if (r.null()) return r;
    for (int i = 0; i < a.GetRow(); ++i) {
        for (int j = 0; j < a.GetCol(); ++j) r.at(j, i) = Elem(a, i, j);
    }
    return r;
}

CMatrix diagonal(const CMatrix& a) {
    if (a.null()) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "this->null()", "diagonal", 283);
        return CMatrix();
    }
    // Storage exists, so the element count fits an int.
    const int n = a.GetRow() * a.GetCol();
    CMatrix r(n, n, 0.0f);
    if (r.null()) return r;
    for (int k = 0; k < n; ++k) r.at(k, k) = a.Data()[k];
    return r;
}

CMatrix square(const CMatrix& a) {
    if (a.null()) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "this->null()", "square", 297);
        return CMatrix();
    }
    CMatrix r(a.GetRow(), a.GetCol(), 0.0f);
    if (r.null()) return r;
    for (int i = 0; i < a.GetRow(); ++i) {
        for (int j = 0; j < a.GetCol(); ++j) r.at(i, j) = Elem(a, i, j) * Elem(a, i, j);
    }
    return r;
}

CMatrix identity(const CMatrix& a) {
    if (a.null()) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "this->null()", "identity", 269);
        return CMatrix();
    }
    CMatrix r(a.GetRow(), a.GetCol(), 0.0f);
    if (r.null()) return r;
    const int n = a.GetRow() < a.GetCol() ? a.GetRow() : a.GetCol();
    for (int k = 0; k < n; ++k) r.at(k, k) = 1.0f;
    return r;
}

CMatrix zerosLike(const CMatrix& a) { return CMatrix(a.GetRow(), a.GetCol(), 0.0f); }

CMatrix onesLike(const CMatrix& a) { return CMatrix(a.GetRow(), a.GetCol(), 1.0f); }

// LU decomposition without pivoting (Doolittle), then the inverses of the
// triangular factors. Products are single precision; the sums, the
// subtractions and the divisions of the decomposition run in double and are
// rounded once when stored. A zero pivot yields non-finite values, unreported.
CMatrix invert(const CMatrix& a) {
    if (a.GetRow() != a.GetCol()) {
        if (a.null()) {
            QLX::LogError(kTag, ZW_LOG_PREFIX "Error when using inv: matrix is not square.", "invert", 396);
        } else {
            QLX::LogError(kTag, ZW_LOG_PREFIX "this->row != this->col.", "invert", 401);
        }
        return CMatrix();
    }
    if (a.null()) return CMatrix();

    const int n = a.GetRow();
    const CMatrix A(a);
    CMatrix L(n, n, 0.0f);
    CMatrix U(n, n, 0.0f);
    CMatrix Linv(n, n, 0.0f);
    CMatrix Uinv(n, n, 0.0f);
    if (A.null() || L.null() || U.null() || Linv.null() || Uinv.null()) return CMatrix();
    for (int k = 0; k < n; ++k) L.at(k, k) = 1.0f;

    for (int j = 0; j < n; ++j) U.at(0, j) = Elem(A, 0, j);
    for (int j = 1; j < n; ++j) L.at(j, 0) = Elem(A, j, 0) / Elem(U, 0, 0);
    for (int i = 1; i < n; ++i) {
        for (int j = i; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k < i; ++k) s += static_cast<double>(Elem(L, i, k) * Elem(U, k, j));
            U.at(i, j) = static_cast<float>(static_cast<double>(Elem(A, i, j)) - s);
        }
        for (int j = i; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k < i; ++k) s += static_cast<double>(Elem(L, j, k) * Elem(U, k, i));
            L.at(j, i) = static_cast<float>((static_cast<double>(Elem(A, j, i)) - s) /
                                            static_cast<double>(Elem(U, i, i)));
        }
    }

    for (int i = 0; i < n; ++i) {
        Linv.at(i, i) = 1.0f / Elem(L, i, i);
        for (int j = i + 1; j < n; ++j) {
            double s = 0.0;
            for (int k = i; k < j; ++k) s += static_cast<double>(Elem(L, j, k) * Elem(Linv, k, i));
            const float factor = -1.0f / Elem(L, j, j);
            Linv.at(j, i) = static_cast<float>(s * static_cast<double>(factor));
        }
    }

    for (int i = 0; i < n; ++i) {
        Uinv.at(i, i) = 1.0f / Elem(U, i, i);
        for (int j = i - 1; j >= 0; --j) {
            double s = 0.0;
            for (int k = j + 1; k <= i; ++k) s += static_cast<double>(Elem(U, j, k) * Elem(Uinv, k, i));
            const float factor = -1.0f / Elem(U, j, j);
            Uinv.at(j, i) = static_cast<float>(s * static_cast<double>(factor));
        }
    }

    return mul(Uinv, Linv);
}

}  // namespace ZWCF
