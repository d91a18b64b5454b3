// Dense row-major single-precision matrix with value semantics.
#pragma once

#include <cstddef>
#include <string>

namespace ZWCF {

class CMatrix {
public:
    CMatrix() : data(nullptr), row(0), col(0), scratch(0.0f) {}
    // kind: "zero", "identity", "rand"; anything else gives zeros.
    CMatrix(int rows, int cols, const std::string& kind);
    CMatrix(int rows, int cols, float value);
    CMatrix(const CMatrix& other);
    CMatrix& operator=(const CMatrix& other);
    // Takes the other's elements; the other is left empty (0 x 0).
    CMatrix(CMatrix&& other) noexcept;
    CMatrix& operator=(CMatrix&& other) noexcept;
    virtual ~CMatrix();

    // Logs on a negative or out-of-range index or an empty matrix and then
    // yields a per-matrix scratch element (reset to 0), never storage.
    float& at(int i, int j);
    // No message; 0 outside the matrix.
    float get(int i, int j) const {
        if (data == nullptr || i < 0 || j < 0 || i >= row || j >= col) return 0.0f;
        return data[j + i * col];
    }
    int GetRow() const { return row; }
    int GetCol() const { return col; }
    bool null() const { return data == nullptr || row < 1 || col < 1; }

    void resize(int i, int j);  // reshape, same element count
    void setBlock(int r0, int c0, const CMatrix& m);
    void display(const std::string& name) const;

    // Row-major element storage; null when the matrix holds none. The
    // arithmetic reads and writes through it: its indices are valid by
    // construction, so the checks of at() would never fire there.
    const float* Data() const { return data; }
    float* MutableData() { return data; }

    // Matrices up to this many elements keep them inside the object, so the
    // filter's 8x8 arithmetic never reaches the heap. Such storage cannot
    // fail: a matrix with rows, cols >= 1 and at most this many elements
    // always holds them, whatever made it (Data() is never null).
    static constexpr int kInlineElements = 64;

private:
    friend CMatrix add(const CMatrix& a, const CMatrix& b);
    friend CMatrix sub(const CMatrix& a, const CMatrix& b);
    // The "zero" kind, without building the kind text.
    struct ZeroKind {};
    CMatrix(int rows, int cols, ZeroKind);

    // Gives the matrix storage for row x col elements (zero-filled when
    // zeroFill). On failure logs "calloc fail" under funcName/line and leaves
    // the matrix without storage.
    void Allocate(bool zeroFill, const char* funcName, int line);
    void Release();
    void TakeFrom(CMatrix& other);
    // The elements of a non-empty matrix of this one's shape, into fresh storage.
    void CopyElementsFrom(const CMatrix& other, const char* funcName);
    static void CopyInline(float* dst, const float* src, size_t n);
    size_t ElementCount() const;

    float* data;
    int row;
    int col;
    float scratch;  // what at() yields for a rejected index
    float inlineData[kInlineElements];
};

CMatrix add(const CMatrix& a, const CMatrix& b);  // empty operand or shape mismatch: exit(8403)
CMatrix sub(const CMatrix& a, const CMatrix& b);  // exit(8404)
CMatrix mul(const CMatrix& a, const CMatrix& b);  // exit(8405), also on a.col != b.row
CMatrix scale(const CMatrix& a, float s);         // exit(8406)
CMatrix transpose(const CMatrix& a);
CMatrix diagonal(const CMatrix& a);
CMatrix square(const CMatrix& a);
CMatrix identity(const CMatrix& a);
CMatrix zerosLike(const CMatrix& a);
CMatrix onesLike(const CMatrix& a);
CMatrix invert(const CMatrix& a);

// Exit statuses of the fatal arithmetic misuse above.
constexpr int kExitAddOperand = 8403;
constexpr int kExitSubOperand = 8404;
constexpr int kExitMulOperand = 8405;
constexpr int kExitScaleOperand = 8406;

}  // namespace ZWCF
