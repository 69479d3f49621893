#pragma once
#include <cstdint>

// What an index subset of a reference answers: for dimension 0 (rows), 1 (columns) or
// 2 (depth), bound 0 (from) or 1 (to), the evaluated bound as a number. -1 means the
// reference gives no bound there, -2 that its index expression failed; a from above
// 1e8 on the rows is a time. Values take their subsets through this, so that they do
// not depend on how the bounds are compiled and evaluated.
class CSubsetRange {
public:
    virtual ~CSubsetRange() = default;
    virtual double GetSubsetBound(int dimension, int bound) = 0;
};

// Subset bounds fixed beforehand: -1 where none is given.
class CFixedSubsetRange final : public CSubsetRange {
public:
    double GetSubsetBound(int dimension, int bound) override { return bounds[dimension][bound]; }
    // Whether only the rows are bounded (dimensions 1 and 2 give no bound).
    bool BoundsRowsOnly() const {
        return bounds[1][0] == -1 && bounds[1][1] == -1 && bounds[2][0] == -1 && bounds[2][1] == -1;
    }
    double bounds[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    // Decided once by an owner whose bounds stay as they are (rowsDecided): whether they
    // bound only the rows and name rows that can be read in place, and which
    // (CValue::RowBoundsOfSubset); an undecided range is looked at on each read.
    bool rowsDecided = false;
    bool rowsInPlace = false;
    uint64_t firstRow = 0;
    uint64_t lastRow = 0;
};
