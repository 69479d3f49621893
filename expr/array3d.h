#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// An error of the array math (empty operand, shape mismatch, a size beyond what memory
// allows). Callers turn its text into their own error messages.
class CArrayMathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A three-dimensional block of doubles, the working form of the array math. Element
// (i, j, k) lies at i + n0 * (j + n1 * k): the first index varies fastest. Values map
// their (depth, columns, rows) onto (i, j, k), so a value's flat order is this array's
// order. Not safe for concurrent use (the generators share one random engine): hold
// ArrayMathLock while computing.
class CArray3D {
public:
    // The largest element count the math will allocate (1 GiB of doubles); larger
    // requests fail with a CArrayMathError instead of exhausting memory.
    static constexpr size_t kMaxElements = size_t{1} << 27;
    // The same cap in bytes, for arrays of texts: each text costs its string object and,
    // beyond the short texts kept inside that object, its characters.
    static constexpr size_t kMaxBytes = kMaxElements * sizeof(double);
    static size_t TextBytes(size_t length) {
        return sizeof(std::string) + (length > std::string().capacity() ? length + 1 : 0);
    }

    CArray3D() = default;
    // n0 x n1 x n2 elements, all 0; throws CArrayMathError beyond kMaxElements.
    CArray3D(size_t n0, size_t n1, size_t n2);
    // n0 x n1 x n2 elements taken from data in flat order; throws CArrayMathError
    // when data holds fewer.
    CArray3D(const double* data, size_t count, size_t n0, size_t n1, size_t n2);

    size_t Extent(int dimension) const { return m_extent[dimension]; }
    size_t Size() const { return m_data.size(); }
    bool Empty() const { return m_data.empty(); }

    double& operator()(size_t i, size_t j, size_t k) {
        return m_data[i + m_extent[0] * (j + m_extent[1] * k)];
    }
    double operator()(size_t i, size_t j, size_t k) const {
        return m_data[i + m_extent[0] * (j + m_extent[1] * k)];
    }
    const std::vector<double>& Data() const { return m_data; }
    std::vector<double>& Data() { return m_data; }

    double Sum() const;
    // Sum divided by the element count; throws CArrayMathError for an empty array.
    double Mean() const;

    // The element count of an n0 x n1 x n2 array that a generator is about to build:
    // "Redim: Array is Null" for none, "Redim: Array too large" beyond kMaxElements.
    static size_t CheckedCount(size_t n0, size_t n1, size_t n2);
    // The same for count texts of the given length, which must also stay within kMaxBytes.
    static size_t CheckedTextCount(size_t count, size_t length);

    // Every element replaced by f(element).
    template <class F> void Transform(F f) {
        for (double& v : m_data)
            v = f(v);
    }

    // f(a, b) over the part both arrays cover (the smaller extent along each axis).
    template <class F> static CArray3D Combine(const CArray3D& a, const CArray3D& b, F f) {
        const size_t n0 = std::min(a.m_extent[0], b.m_extent[0]);
        const size_t n1 = std::min(a.m_extent[1], b.m_extent[1]);
        const size_t n2 = std::min(a.m_extent[2], b.m_extent[2]);
        CArray3D out(n0, n1, n2);
        if (a.SameShape(out) && b.SameShape(out)) {
            for (size_t i = 0; i < out.m_data.size(); ++i)
                out.m_data[i] = f(a.m_data[i], b.m_data[i]);
            return out;
        }
        for (size_t k = 0; k < n2; ++k)
            for (size_t j = 0; j < n1; ++j)
                for (size_t i = 0; i < n0; ++i)
                    out(i, j, k) = f(a(i, j, k), b(i, j, k));
        return out;
    }

    // Column generators (n x 1 x 1 in the value's row direction: extents 1, 1, n).
    static CArray3D Filled(size_t n, double value);
    // Row 0 is start; each next row adds the increment (or multiplies by the factor) to
    // the previous one, step by step.
    static CArray3D SequenceAdd(double start, double increment, size_t n);
    static CArray3D SequenceMultiply(double start, double factor, size_t n);
    // bottom + u * (top - bottom), u uniform in [0, 1).
    static CArray3D RandomUniform(double bottom, double top, size_t n);
    // Normal with the mean and standard deviation (polar method).
    static CArray3D RandomNormal(double mean, double deviation, size_t n);
    // Integers 0 to 32767.
    static CArray3D RandomIntegers(size_t n);

    // The polynomial (Neville) or diagonal rational function (Bulirsch-Stoer) through
    // the points (x[i], y[i]) evaluated at every element of at, as a column. Uses the
    // first min(x, y) points; throws when there are none or two X values coincide.
    static CArray3D InterpolatePolynomial(const std::vector<double>& x, const std::vector<double>& y,
                                          const std::vector<double>& at);
    static CArray3D InterpolateRational(const std::vector<double>& x, const std::vector<double>& y,
                                        const std::vector<double>& at);

    // The element indexes in ascending order of their elements (stable).
    std::vector<size_t> IndexSort() const;

private:
    bool SameShape(const CArray3D& other) const {
        return m_extent[0] == other.m_extent[0] && m_extent[1] == other.m_extent[1] &&
               m_extent[2] == other.m_extent[2];
    }

    size_t m_extent[3] = {0, 0, 0};
    std::vector<double> m_data;
};
