// Matrices stored as a vector of rows (the IoU costs, the solver's input)
// change height from one association to the next. Resizing them plainly
// frees the dropped rows and allocates new ones on the next growth; these
// helpers park dropped rows in a spare list instead, so that steady frames
// reuse row storage and do not allocate.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace ZWCF {

template <typename T>
using Rows = std::vector<std::vector<T>>;

// rows gets count rows: rows beyond count move to spare, missing rows come
// from spare (their old content is left for the caller to overwrite) or are
// new and empty.
template <typename T>
void ResizeRows(Rows<T>& rows, size_t count, Rows<T>& spare) {
    while (rows.size() > count) {
        spare.push_back(std::move(rows.back()));
        rows.pop_back();
    }
    while (rows.size() < count) {
        if (spare.empty()) {
            rows.emplace_back();
        } else {
            rows.push_back(std::move(spare.back()));
            spare.pop_back();
        }
    }
}

}  // namespace ZWCF
