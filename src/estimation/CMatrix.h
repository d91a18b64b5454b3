// Dense row-major single-precision matrix with value semantics.
#pragma once

#include <string>

namespace ZWCF {

class CMatrix {
public:
    CMatrix();
    // kind: "zero", "identity", "rand"; anything else gives zeros.
    CMatrix(int rows, int cols, const std::string& kind);
    CMatrix(int rows, int cols, float value);
    CMatrix(const CMatrix& other);
    CMatrix& operator=(const CMatrix& other);
    virtual ~CMatrix();

    float& at(int i, int j);            // logs on a negative index or empty matrix
    float get(int i, int j) const;      // unchecked
    int GetRow() const { return row; }
    int GetCol() const { return col; }
    bool null() const;

    void resize(int i, int j);                      // reshape, same element count
    void setBlock(int r0, int c0, const CMatrix& m);
    void display(const std::string& name) const;

    const float* Data() const { return data; }

private:
    float* data;
    int row;
    int col;
};

CMatrix add(const CMatrix& a, const CMatrix& b);   // empty operand: exit(8403)
CMatrix sub(const CMatrix& a, const CMatrix& b);   // exit(8404)
CMatrix mul(const CMatrix& a, const CMatrix& b);   // exit(8405), also on a.col != b.row
CMatrix scale(const CMatrix& a, float s);          // exit(8406)
CMatrix transpose(const CMatrix& a);
CMatrix diagonal(const CMatrix& a);
CMatrix square(const CMatrix& a);
CMatrix identity(const CMatrix& a);
CMatrix zerosLike(const CMatrix& a);
CMatrix onesLike(const CMatrix& a);
CMatrix invert(const CMatrix& a);

}  // namespace ZWCF
