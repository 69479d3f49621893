#include "expr/curve_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <random>

#include <Eigen/Dense>

#include "core/number_format.h"
#include "core/string_table.h"
#include "expr/fit_models.h"
#include "expr/fit_runner.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr size_t kMaxErrorChars = 49;

// Thrown by the model evaluation when the fit has been cancelled.
struct SFitCancelled {};

std::string FormatFitError(const std::string& what) {
    return FormatStringResource(kCurveFitErrorId, {what.substr(0, kMaxErrorChars)});
}

bool Fail(const std::string& what, std::string* errorText) {
    if (errorText) *errorText = FormatFitError(what);
    return false;
}

// The free coefficients of a fit as one vector, the model evaluation and the figures of
// merit over it. Keeps the best point seen, so a cancelled fit still leaves it behind.
class CFitProblem {
public:
    explicit CFitProblem(CFitContext& c) : m_c(c), m_model(c.x.size()), m_full(c.coefficients, c.coefficients + c.count) {
        for (int i = 0; i < c.count; ++i)
            if (!c.held[i]) m_free.push_back(i);
        for (size_t i = 0; i < c.x.size(); ++i) m_w.push_back(c.weighted ? c.weights[i] : 1.0);
    }

    size_t Free() const { return m_free.size(); }
    size_t Points() const { return m_c.x.size(); }
    const std::vector<double>& Weights() const { return m_w; }

    Eigen::VectorXd Start() const {
        Eigen::VectorXd p(Free());
        for (size_t k = 0; k < Free(); ++k) p[k] = m_c.coefficients[m_free[k]];
        return p;
    }
    double Lower(size_t k) const { return m_c.lower[m_free[k]]; }
    double Upper(size_t k) const { return m_c.upper[m_free[k]]; }
    void Clamp(Eigen::VectorXd& p) const {
        for (size_t k = 0; k < Free(); ++k) p[k] = std::clamp(p[k], Lower(k), Upper(k));
    }

    // Model minus y at every point; checks for cancel and publishes the best merit first.
    const std::vector<double>& Residuals(const Eigen::VectorXd& p) {
        if (!m_c.running.load()) throw SFitCancelled{};
        m_c.figureOfMerit.store(m_best);
        for (size_t k = 0; k < Free(); ++k) m_full[m_free[k]] = p[k];
        EvaluateFitModel(m_c.model, m_full.data(), m_c.count, m_c.x.data(), m_model.data(), Points());
        for (size_t i = 0; i < Points(); ++i) m_model[i] -= m_c.y[i];
        return m_model;
    }

    double MeritOf(const std::vector<double>& r) const {
        double sum = 0;
        for (size_t i = 0; i < r.size(); ++i)
            sum += m_w[i] * (m_c.merit == EFigureOfMerit::LeastSquares ? r[i] * r[i] : std::fabs(r[i]));
        return std::isfinite(sum) ? sum : kInf;
    }

    double Merit(const Eigen::VectorXd& p) {
        const double m = MeritOf(Residuals(p));
        if (m < m_best) {
            m_best = m;
            m_bestPoint = p;
        }
        return m;
    }

    double Best() const { return m_best; }
    const Eigen::VectorXd& BestPoint() const { return m_bestPoint; }
    void NoteBest(const Eigen::VectorXd& p, double merit) {
        if (merit < m_best) {
            m_best = merit;
            m_bestPoint = p;
        }
    }

    // The full coefficient list for a free-coefficient vector.
    void Store(const Eigen::VectorXd& p) const {
        for (size_t k = 0; k < Free(); ++k) m_c.coefficients[m_free[k]] = p[k];
    }
    size_t FreeIndex(size_t k) const { return static_cast<size_t>(m_free[k]); }

private:
    CFitContext& m_c;
    std::vector<int> m_free;
    std::vector<double> m_w;
    std::vector<double> m_model;
    std::vector<double> m_full;
    double m_best = kInf;
    Eigen::VectorXd m_bestPoint;
};

// Levenberg-Marquardt on sum_i v_i r_i^2 with a central-difference Jacobian, steps
// projected into the bounds. Returns the final sum; p is updated in place.
class CLevenbergMarquardt {
public:
    CLevenbergMarquardt(CFitProblem& problem, const std::vector<double>& v) : m_p(problem), m_sqrtV(v.size()) {
        for (size_t i = 0; i < v.size(); ++i) m_sqrtV[i] = std::sqrt(std::max(v[i], 0.0));
    }

    double Run(Eigen::VectorXd& p) {
        const size_t n = m_p.Points(), m = m_p.Free();
        Eigen::VectorXd r = Weighted(m_p.Residuals(p));
        double chi = Sum(r);
        if (m == 0) return chi;
        double lambda = 1e-3;
        Eigen::MatrixXd J(n, m);
        for (int iter = 0; iter < kMaxIterations; ++iter) {
            Jacobian(p, J);
            const Eigen::MatrixXd A = J.transpose() * J;
            const Eigen::VectorXd g = J.transpose() * r;
            // A coefficient resting on a bound that the gradient pushes outward stays put
            // for this step; leaving it in the system would bend every other step.
            std::vector<bool> pinned(m);
            for (size_t k = 0; k < m; ++k)
                pinned[k] = (p[k] >= m_p.Upper(k) && g[k] < 0) || (p[k] <= m_p.Lower(k) && g[k] > 0);
            bool accepted = false;
            while (!accepted) {
                Eigen::MatrixXd damped = A;
                Eigen::VectorXd rhs = -g;
                const double floor = 1e-15 * std::max(A.diagonal().maxCoeff(), 1e-300);
                for (size_t k = 0; k < m; ++k) {
                    damped(k, k) += lambda * std::max(A(k, k), floor);
                    if (pinned[k]) {
                        damped.row(k).setZero();
                        damped.col(k).setZero();
                        damped(k, k) = 1;
                        rhs[k] = 0;
                    }
                }
                Eigen::VectorXd step = damped.colPivHouseholderQr().solve(rhs);
                Eigen::VectorXd trial = p + step;
                m_p.Clamp(trial);
                const Eigen::VectorXd rt = Weighted(m_p.Residuals(trial));
                const double chiTrial = Sum(rt);
                if (std::isfinite(chiTrial) && chiTrial <= chi) {
                    const double gain = chi - chiTrial;
                    const double moved = (trial - p).norm();
                    p = trial;
                    r = rt;
                    chi = chiTrial;
                    lambda = std::max(lambda / 10, 1e-12);
                    accepted = true;
                    if (chi <= 1e-300 || gain <= 1e-15 * chi || moved <= 1e-15 * (p.norm() + 1e-300)) return chi;
                } else {
                    lambda *= 10;
                    if (lambda > 1e16) return chi; // no step downhill left
                }
            }
        }
        return chi;
    }

private:
    static constexpr int kMaxIterations = 1000;

    Eigen::VectorXd Weighted(const std::vector<double>& residuals) const {
        Eigen::VectorXd r(residuals.size());
        for (size_t i = 0; i < residuals.size(); ++i) r[i] = residuals[i] * m_sqrtV[i];
        return r;
    }
    static double Sum(const Eigen::VectorXd& r) {
        const double s = r.squaredNorm();
        return std::isfinite(s) ? s : kInf;
    }

    void Jacobian(const Eigen::VectorXd& p, Eigen::MatrixXd& J) {
        for (size_t k = 0; k < m_p.Free(); ++k) {
            const double h = 6e-6 * (std::fabs(p[k]) + 1e-3);
            Eigen::VectorXd up = p, down = p;
            up[k] = std::min(p[k] + h, m_p.Upper(k));
            down[k] = std::max(p[k] - h, m_p.Lower(k));
            const double span = up[k] - down[k];
            const Eigen::VectorXd ru = Weighted(m_p.Residuals(up));
            const Eigen::VectorXd rd = Weighted(m_p.Residuals(down));
            for (size_t i = 0; i < m_p.Points(); ++i) {
                const double d = span > 0 ? (ru[i] - rd[i]) / span : 0.0;
                J(i, k) = std::isfinite(d) ? d : 0.0;
            }
        }
    }

    CFitProblem& m_p;
    std::vector<double> m_sqrtV;
};

// Levenberg-Marquardt for the chosen figure of merit: directly for least squares, by
// iteratively reweighted least squares (weights w / |r|) for the absolute deviation.
double LevenbergMarquardt(CFitProblem& problem, Eigen::VectorXd& p, EFigureOfMerit merit) {
    if (merit == EFigureOfMerit::LeastSquares) {
        CLevenbergMarquardt lm(problem, problem.Weights());
        const double chi = lm.Run(p);
        problem.NoteBest(p, chi);
        return chi;
    }
    double best = problem.Merit(p);
    Eigen::VectorXd bestP = p;
    for (int round = 0; round < 60; ++round) {
        const std::vector<double> r = problem.Residuals(p);
        double scale = 0;
        for (double x : r) scale = std::max(scale, std::fabs(x));
        const double floor = std::max(scale * 1e-9, 1e-300);
        std::vector<double> v(r.size());
        for (size_t i = 0; i < r.size(); ++i) v[i] = problem.Weights()[i] / std::max(std::fabs(r[i]), floor);
        CLevenbergMarquardt lm(problem, v);
        lm.Run(p);
        const double m = problem.Merit(p);
        if (!(m < best * (1 - 1e-12))) {
            if (m < best) {
                best = m;
                bestP = p;
            }
            break;
        }
        best = m;
        bestP = p;
    }
    p = bestP;
    return best;
}

// Nelder-Mead downhill simplex on the figure of merit, vertices kept inside the bounds,
// restarted from its best vertex until a restart no longer improves.
double DownhillSimplex(CFitProblem& problem, Eigen::VectorXd& p) {
    const size_t m = problem.Free();
    if (m == 0) return problem.Merit(p);
    double best = problem.Merit(p);
    for (int restart = 0; restart < 10; ++restart) {
        std::vector<Eigen::VectorXd> v(m + 1, p);
        std::vector<double> f(m + 1);
        for (size_t k = 0; k < m; ++k) {
            const double step = p[k] != 0 ? 0.1 * std::fabs(p[k]) : 0.01;
            v[k + 1][k] += (v[k + 1][k] + step <= problem.Upper(k)) ? step : -step;
            problem.Clamp(v[k + 1]);
        }
        for (size_t k = 0; k <= m; ++k) f[k] = problem.Merit(v[k]);
        const int maxEvaluations = 4000 * static_cast<int>(m);
        for (int evals = 0; evals < maxEvaluations;) {
            // Order: best first, worst last.
            std::vector<size_t> order(m + 1);
            for (size_t k = 0; k <= m; ++k) order[k] = k;
            std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return f[a] < f[b]; });
            std::vector<Eigen::VectorXd> vs;
            std::vector<double> fs;
            for (size_t k : order) {
                vs.push_back(v[k]);
                fs.push_back(f[k]);
            }
            v.swap(vs);
            f.swap(fs);
            const double spread = std::fabs(f[m] - f[0]);
            if (spread <= 1e-15 * (std::fabs(f[m]) + std::fabs(f[0])) + 1e-300) break;

            Eigen::VectorXd centroid = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(m));
            for (size_t k = 0; k < m; ++k) centroid += v[k];
            centroid /= static_cast<double>(m);
            auto along = [&](double t) {
                Eigen::VectorXd q = centroid + t * (v[m] - centroid);
                problem.Clamp(q);
                return q;
            };
            const Eigen::VectorXd reflected = along(-1);
            const double fr = problem.Merit(reflected);
            ++evals;
            if (fr < f[0]) {
                const Eigen::VectorXd expanded = along(-2);
                const double fe = problem.Merit(expanded);
                ++evals;
                if (fe < fr) {
                    v[m] = expanded;
                    f[m] = fe;
                } else {
                    v[m] = reflected;
                    f[m] = fr;
                }
            } else if (fr < f[m - 1]) {
                v[m] = reflected;
                f[m] = fr;
            } else {
                const Eigen::VectorXd contracted = fr < f[m] ? along(-0.5) : along(0.5);
                const double fc = problem.Merit(contracted);
                ++evals;
                if (fc < std::min(fr, f[m])) {
                    v[m] = contracted;
                    f[m] = fc;
                } else {
                    for (size_t k = 1; k <= m; ++k) {
                        v[k] = v[0] + 0.5 * (v[k] - v[0]);
                        problem.Clamp(v[k]);
                        f[k] = problem.Merit(v[k]);
                        ++evals;
                    }
                }
            }
        }
        const size_t bestVertex = static_cast<size_t>(std::min_element(f.begin(), f.end()) - f.begin());
        const double found = f[bestVertex];
        const bool improved = found < best * (1 - 1e-12);
        if (found <= best) {
            best = found;
            p = v[bestVertex];
        }
        if (!improved) break;
    }
    return best;
}

double RunMethod(CFitProblem& problem, Eigen::VectorXd& p, int level, EFigureOfMerit merit) {
    if (level == kFitDownhillSimplex) return DownhillSimplex(problem, p);
    if (level == kFitBoth) DownhillSimplex(problem, p);
    return LevenbergMarquardt(problem, p, merit);
}

} // namespace

bool PrepareCurveFit(const SCurveFitInput& input, CFitContext& c, std::string* errorText) {
    const SFitModelInfo* model = FindFitModel(input.model);
    if (!model) return Fail("Unknown model", errorText);
    const size_t count = input.start.size();
    if (count == 0 || count > static_cast<size_t>(kMaxFitCoefficients))
        return Fail("Between 1 and 25 coefficients are needed", errorText);
    if (static_cast<int>(count) < model->coefficientCount) return Fail("Too few coefficients for the model", errorText);
    if (input.x.empty()) return Fail("No points to fit", errorText);
    if (input.y.size() < input.x.size()) return Fail("Fewer Y values than X values", errorText);
    const auto isNumber = [](double v) { return std::isfinite(v) && !IsNaN(v); };
    bool anyPoint = false;
    for (size_t i = 0; i < input.x.size() && !anyPoint; ++i)
        anyPoint = isNumber(input.x[i]) && isNumber(input.y[i]);
    if (!anyPoint) return Fail("No point has a number for both X and Y", errorText);

    c.running.store(false);
    c.model = input.model;
    c.count = static_cast<int>(count);
    c.x = input.x;
    c.y.assign(input.y.begin(), input.y.begin() + static_cast<std::ptrdiff_t>(input.x.size()));
    c.weighted = input.weights.size() == input.y.size();
    c.weights = c.weighted ? std::vector<double>(input.weights.begin(), input.weights.begin() +
                                                                            static_cast<std::ptrdiff_t>(input.x.size()))
                           : std::vector<double>();
    c.covariance.assign(c.weighted ? count * count : 0, 0.0);
    for (size_t i = 0; i < count; ++i) {
        c.held[i] = i < input.hold.size() && input.hold[i] != 0;
        double lo = i < input.lower.size() && !IsNaN(input.lower[i]) ? input.lower[i] : -kInf;
        double hi = i < input.upper.size() && !IsNaN(input.upper[i]) ? input.upper[i] : kInf;
        if (lo > hi) lo = -kInf, hi = kInf; // contradictory limits bound nothing
        c.lower[i] = lo;
        c.upper[i] = hi;
        // A held coefficient keeps its start value exactly; a free one starts inside its bounds.
        c.coefficients[i] = c.held[i] ? input.start[i] : std::clamp(input.start[i], lo, hi);
    }
    c.merit = input.figureOfMerit == "Linear Least Squares" ? EFigureOfMerit::LeastSquares
                                                             : EFigureOfMerit::AbsoluteDeviation;
    c.method = input.method == "Both" ? kFitBoth : input.method == "Downhill Simplex" ? kFitDownhillSimplex
                                                                                      : kFitLevenbergMarquardt;
    if (input.breakout) c.method |= kFitBreakout;
    c.figureOfMerit.store(0);
    c.finalMerit = 0;
    c.cancelled = false;
    c.error.clear();
    return true;
}

void RunCurveFit(CFitContext& c) {
    CFitProblem problem(c);
    try {
        Eigen::VectorXd p = problem.Start();
        const int level = c.method & 3;
        double merit = RunMethod(problem, p, level, c.merit);
        if (c.method & kFitBreakout) {
            // Restarts from the best point moved by up to +-50 %; a fixed seed keeps fits
            // reproducible.
            std::mt19937 random(20240601);
            std::uniform_real_distribution<double> factor(0.5, 1.5);
            for (int attempt = 0; attempt < 4; ++attempt) {
                Eigen::VectorXd q = p;
                for (Eigen::Index k = 0; k < q.size(); ++k) q[k] = q[k] != 0 ? q[k] * factor(random) : factor(random) - 1;
                problem.Clamp(q);
                const double m = RunMethod(problem, q, level, c.merit);
                if (m < merit) {
                    merit = m;
                    p = q;
                }
            }
        }
        problem.Store(p);
        c.finalMerit = problem.MeritOf(problem.Residuals(p));

        if (c.weighted && c.merit == EFigureOfMerit::LeastSquares && problem.Free() > 0) {
            // Covariance (J^T W J)^-1 of the free coefficients at the solution.
            const size_t n = problem.Points(), m = problem.Free();
            Eigen::MatrixXd J(n, m);
            for (size_t k = 0; k < m; ++k) {
                const double h = 6e-6 * (std::fabs(p[k]) + 1e-3);
                Eigen::VectorXd up = p, down = p;
                up[k] += h;
                down[k] -= h;
                const std::vector<double> ru = problem.Residuals(up);
                const std::vector<double> rd = problem.Residuals(down);
                for (size_t i = 0; i < n; ++i) J(i, k) = std::sqrt(std::max(c.weights[i], 0.0)) * (ru[i] - rd[i]) / (2 * h);
            }
            const Eigen::MatrixXd inverse = (J.transpose() * J).completeOrthogonalDecomposition().pseudoInverse();
            for (size_t a = 0; a < m; ++a)
                for (size_t b = 0; b < m; ++b)
                    c.covariance[problem.FreeIndex(a) * c.count + problem.FreeIndex(b)] = inverse(a, b);
        }
        c.figureOfMerit.store(c.finalMerit);
    } catch (const SFitCancelled&) {
        c.cancelled = true;
        if (problem.BestPoint().size() == static_cast<Eigen::Index>(problem.Free())) problem.Store(problem.BestPoint());
        c.finalMerit = problem.Best();
    } catch (const std::exception& e) {
        c.error = e.what();
    } catch (...) {
        c.error = "Unknown error";
    }
}

void EvaluateCurveFitAt(const CFitContext& c, const std::vector<double>& coefficients, SCurveFitOutput& out) {
    auto marker = [](double v) { return std::isnan(v) ? kNaN : v; };
    out.coefficients = coefficients;
    out.coefficients.resize(static_cast<size_t>(c.count), 0.0);
    out.curve.assign(c.x.size(), 0.0);
    EvaluateFitModel(c.model, out.coefficients.data(), c.count, c.x.data(), out.curve.data(), c.x.size());
    out.residuals.resize(c.x.size());
    double merit = 0;
    for (size_t i = 0; i < c.x.size(); ++i) {
        const double r = out.curve[i] - c.y[i];
        out.residuals[i] = r;
        merit += (c.weighted ? c.weights[i] : 1.0) * (c.merit == EFigureOfMerit::LeastSquares ? r * r : std::fabs(r));
    }
    out.goodness = std::isfinite(merit) ? merit : kInf;
    for (double& v : out.coefficients) v = marker(v);
    for (double& v : out.curve) v = marker(v);
    for (double& v : out.residuals) v = marker(v);
}

bool CollectCurveFit(const CFitContext& c, SCurveFitOutput& out, std::string* errorText, ECancelledFit cancelled) {
    if (c.cancelled && cancelled == ECancelledFit::Refuse) return Fail("Fit cancelled", errorText);
    if (!c.error.empty()) return Fail(c.error, errorText);
    EvaluateCurveFitAt(c, std::vector<double>(c.coefficients, c.coefficients + c.count), out);
    // A cancelled fit may not have finished a single evaluation: its goodness is that of
    // the coefficients delivered.
    if (!c.cancelled) out.goodness = c.finalMerit;
    return true;
}

bool CurveFit(const SCurveFitInput& input, SCurveFitOutput& output, std::string* errorText) {
    auto context = std::make_shared<CFitContext>();
    if (!PrepareCurveFit(input, *context, errorText)) return false;
    CFitRunner runner;
    if (!runner.Start(context)) return Fail("The fit could not be started", errorText);
    runner.Wait(kInfinite);
    return CollectCurveFit(*context, output, errorText);
}
