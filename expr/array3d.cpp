#include "expr/array3d.h"

#include <cmath>
#include <numeric>
#include <random>

namespace {

// The product n0 * n1 * n2, or SIZE_MAX when it overflows or passes the limit.
size_t LimitedProduct(size_t n0, size_t n1, size_t n2) {
    size_t count = n0;
    for (size_t n : {n1, n2}) {
        if (n != 0 && count > CArray3D::kMaxElements / n) return SIZE_MAX;
        count *= n;
    }
    return count > CArray3D::kMaxElements ? SIZE_MAX : count;
}

// The one engine of the generators: the math runs under ArrayMathLock, so one shared
// engine serves every thread. Seeded once, so runs differ.
std::mt19937_64& Engine() {
    static std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

double Uniform01() {
    return std::generate_canonical<double, 53>(Engine());
}

// Throws when two of the first n X values are equal: the interpolation formulas divide
// by their difference.
void CheckDistinct(const std::vector<double>& x, size_t n) {
    if (n == 0) throw CArrayMathError("Interpolate: no points");
    std::vector<double> sorted(x.begin(), x.begin() + static_cast<ptrdiff_t>(n));
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        throw CArrayMathError("Interpolate: two X values are equal");
}

// Neville's scheme for the polynomial through the n points, at x.
double Neville(const double* xa, const double* ya, size_t n, double x, std::vector<double>& c,
               std::vector<double>& d) {
    ptrdiff_t ns = 0;
    double dif = std::fabs(x - xa[0]);
    for (size_t i = 0; i < n; ++i) {
        const double dift = std::fabs(x - xa[i]);
        if (dift < dif) {
            ns = static_cast<ptrdiff_t>(i);
            dif = dift;
        }
        c[i] = ya[i];
        d[i] = ya[i];
    }
    double y = ya[ns--];
    for (size_t m = 1; m < n; ++m) {
        for (size_t i = 0; i < n - m; ++i) {
            const double ho = xa[i] - x;
            const double hp = xa[i + m] - x;
            const double w = c[i + 1] - d[i];
            const double den = w / (ho - hp); // X values are distinct: ho != hp
            d[i] = hp * den;
            c[i] = ho * den;
        }
        const ptrdiff_t remaining = static_cast<ptrdiff_t>(n - m);
        y += (2 * (ns + 1) < remaining) ? c[static_cast<size_t>(ns + 1)] : d[static_cast<size_t>(ns--)];
    }
    return y;
}

// The diagonal rational function (Bulirsch-Stoer) through the n points, at x.
double Rational(const double* xa, const double* ya, size_t n, double x, std::vector<double>& c,
                std::vector<double>& d) {
    constexpr double kTiny = 1e-25; // keeps a zero Y from giving 0/0
    ptrdiff_t ns = 0;
    double hh = std::fabs(x - xa[0]);
    for (size_t i = 0; i < n; ++i) {
        const double h = std::fabs(x - xa[i]);
        if (h == 0) return ya[i];
        if (h < hh) {
            ns = static_cast<ptrdiff_t>(i);
            hh = h;
        }
        c[i] = ya[i];
        d[i] = ya[i] + kTiny;
    }
    double y = ya[ns--];
    for (size_t m = 1; m < n; ++m) {
        for (size_t i = 0; i < n - m; ++i) {
            const double w = c[i + 1] - d[i];
            const double h = xa[i + m] - x;
            const double t = (xa[i] - x) * d[i] / h;
            double dd = t - c[i + 1];
            if (dd == 0) throw CArrayMathError("Interpolate: pole at the requested value");
            dd = w / dd;
            d[i] = c[i + 1] * dd;
            c[i] = t * dd;
        }
        const ptrdiff_t remaining = static_cast<ptrdiff_t>(n - m);
        y += (2 * (ns + 1) < remaining) ? c[static_cast<size_t>(ns + 1)] : d[static_cast<size_t>(ns--)];
    }
    return y;
}

template <class F>
CArray3D Interpolate(const std::vector<double>& x, const std::vector<double>& y,
                     const std::vector<double>& at, F method) {
    const size_t n = std::min(x.size(), y.size());
    CheckDistinct(x, n);
    CArray3D out(1, 1, CArray3D::CheckedCount(1, 1, at.size()));
    std::vector<double> c(n), d(n);
    for (size_t i = 0; i < at.size(); ++i)
        out(0, 0, i) = method(x.data(), y.data(), n, at[i], c, d);
    return out;
}

} // namespace

CArray3D::CArray3D(size_t n0, size_t n1, size_t n2) : m_extent{n0, n1, n2} {
    const size_t count = LimitedProduct(n0, n1, n2);
    if (count == SIZE_MAX) throw CArrayMathError("Redim: Array too large");
    m_data.assign(count, 0.0);
}

CArray3D::CArray3D(const double* data, size_t count, size_t n0, size_t n1, size_t n2) : m_extent{n0, n1, n2} {
    const size_t size = LimitedProduct(n0, n1, n2);
    if (size == SIZE_MAX) throw CArrayMathError("Redim: Array too large");
    if (count < size) throw CArrayMathError("array bounds inconsistent");
    m_data.assign(data, data + size);
}

double CArray3D::Sum() const {
    double sum = 0;
    for (double v : m_data)
        sum += v;
    return sum;
}

double CArray3D::Mean() const {
    if (m_data.empty()) throw CArrayMathError("mean of an empty array");
    return Sum() / static_cast<double>(m_data.size());
}

size_t CArray3D::CheckedCount(size_t n0, size_t n1, size_t n2) {
    const size_t count = LimitedProduct(n0, n1, n2);
    if (count == 0) throw CArrayMathError("Redim: Array is Null");
    if (count == SIZE_MAX) throw CArrayMathError("Redim: Array too large");
    return count;
}

size_t CArray3D::CheckedTextCount(size_t count, size_t length) {
    CheckedCount(1, 1, count);
    if (count > kMaxBytes / TextBytes(length)) throw CArrayMathError("Redim: Array too large");
    return count;
}

CArray3D CArray3D::Filled(size_t n, double value) {
    CArray3D out(1, 1, CheckedCount(1, 1, n));
    std::fill(out.m_data.begin(), out.m_data.end(), value);
    return out;
}

CArray3D CArray3D::SequenceAdd(double start, double increment, size_t n) {
    CArray3D out(1, 1, CheckedCount(1, 1, n));
    double v = start;
    for (double& e : out.m_data) {
        e = v;
        v += increment;
    }
    return out;
}

CArray3D CArray3D::SequenceMultiply(double start, double factor, size_t n) {
    CArray3D out(1, 1, CheckedCount(1, 1, n));
    double v = start;
    for (double& e : out.m_data) {
        e = v;
        v *= factor;
    }
    return out;
}

CArray3D CArray3D::RandomUniform(double bottom, double top, size_t n) {
    CArray3D out(1, 1, CheckedCount(1, 1, n));
    for (double& e : out.m_data)
        e = bottom + Uniform01() * (top - bottom);
    return out;
}

CArray3D CArray3D::RandomNormal(double mean, double deviation, size_t n) {
    CArray3D out(1, 1, CheckedCount(1, 1, n));
    // Polar method: each accepted pair of uniform draws gives two normal values.
    for (size_t i = 0; i < n; i += 2) {
        double u, v, s;
        do {
            u = 2 * Uniform01() - 1;
            v = 2 * Uniform01() - 1;
            s = u * u + v * v;
        } while (s >= 1 || s == 0);
        const double factor = std::sqrt(-2 * std::log(s) / s);
        out.m_data[i] = mean + deviation * u * factor;
        if (i + 1 < n) out.m_data[i + 1] = mean + deviation * v * factor;
    }
    return out;
}

CArray3D CArray3D::RandomIntegers(size_t n) {
    CArray3D out(1, 1, CheckedCount(1, 1, n));
    for (double& e : out.m_data)
        e = static_cast<double>(Engine()() & 0x7FFF);
    return out;
}

CArray3D CArray3D::InterpolatePolynomial(const std::vector<double>& x, const std::vector<double>& y,
                                         const std::vector<double>& at) {
    return Interpolate(x, y, at, Neville);
}

CArray3D CArray3D::InterpolateRational(const std::vector<double>& x, const std::vector<double>& y,
                                       const std::vector<double>& at) {
    return Interpolate(x, y, at, Rational);
}

std::vector<size_t> CArray3D::IndexSort() const {
    std::vector<size_t> index(m_data.size());
    std::iota(index.begin(), index.end(), size_t{0});
    // IEEE not-a-numbers sort last, which keeps the order strict.
    std::stable_sort(index.begin(), index.end(), [this](size_t a, size_t b) {
        const double x = m_data[a], y = m_data[b];
        if (std::isnan(x)) return false;
        return std::isnan(y) || x < y;
    });
    return index;
}
