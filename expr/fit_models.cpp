/*
 * Evaluates and prints curve-fit models held in one static table, where each row pairs descriptive
 * text with a function computing y from a coefficient array and x. Lookups go by exact model name,
 * and a coefficient's position in the row's comma-separated list is also its index in the array,
 * for evaluation as well as for text substitution. The polynomial has no fixed list, so the
 * caller's count or order sets its degree. A separate path turns a model's entry text and fitted
 * coefficients into a formula with the numbers written in.
 */
#include "expr/fit_models.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/number_format.h"
#include "core/string_ops.h"

namespace {

using Formula = double (*)(const double* a, int count, double x);

// One table row. The indices used in f must follow the order of the names in info: for Line the
// list "b,m" means a[0] is b and a[1] is m, although the formula shows m first.
struct SModel {
    // A count of 0 marks the model whose number of coefficients is open. Some rows add a second
    // formula text after the count, such as "-B*x" beside the displayed "-Bx".
    SFitModelInfo info;
    // The fixed models ignore count and index the array directly, so the caller must have checked
    // its length beforehand.
    Formula f;
};

// Horner's scheme from the highest power down, with a[k] belonging to x^k. For a = {1, 2, 3} and x
// = 2 the sum goes 3, 8, 17, which equals 1 + 2*2 + 3*4. A count of 0 gives 0.
double Polynomial(const double* a, int count, double x) {
    double sum = 0;
    for (int k = count - 1; k >= 0; --k) sum = sum * x + a[k];
    return sum;
}

// clang-format off
const SModel kModels[] = {
    {{"Line", "b,m", "m*x + b", 2},
     [](const double* a, int, double x) { return a[1] * x + a[0]; }},
    {{"Polynomial", "", "k0 + k1*x + k2*x^2 +...", 0}, Polynomial},
    {{"Gaussian", "y0,A,x0,width", "y0 + A*exp(-((x - x0)/width)^2)", 4},
     [](const double* a, int, double x) { const double u = (x - a[2]) / a[3]; return a[0] + a[1] * std::exp(-u * u); }},
    {{"Lorentzian", "y0,A,x0,B", "y0 + A/((x-x0)^2+B)", 4},
     [](const double* a, int, double x) { const double d = x - a[2]; return a[0] + a[1] / (d * d + a[3]); }},
    {{"Decaying Exponential", "y0,A,B", "y0 + A*exp(-B*x)", 3},
     [](const double* a, int, double x) { return a[0] + a[1] * std::exp(-a[2] * x); }},
    {{"Decaying Exponential Sum", "y0,A1,B1,A2,B2", "y0 + A1*exp(-B1*x) + A2*exp(-B2*x)", 5},
     [](const double* a, int, double x) { return a[0] + a[1] * std::exp(-a[2] * x) + a[3] * std::exp(-a[4] * x); }},
    {{"Sin", "y0,A,f,phi", "y0 + A*sin(f*x+phi)", 4},
     [](const double* a, int, double x) { return a[0] + a[1] * std::sin(a[2] * x + a[3]); }},
    {{"Hill's Equation", "base,max,half,rate", "base + (max - base)/(1+(half/x)^rate", 4,
      "base + (max - base)/(1+(half/x)^rate)"},
     [](const double* a, int, double x) { return a[0] + (a[1] - a[0]) / (1 + std::pow(a[2] / x, a[3])); }},
    {{"Sigmoid", "base,max,x0,rate", "base + max/(1 + exp((x0-x)/rate))", 4},
     [](const double* a, int, double x) { return a[0] + a[1] / (1 + std::exp((a[2] - x) / a[3])); }},
    {{"Power Function", "y0,A,power", "y0 + A*x^power", 3},
     [](const double* a, int, double x) { return a[0] + a[1] * std::pow(x, a[2]); }},
    {{"Log-Normal", "y0,A,x0,width", "y0 + A*exp(-(ln(x/x0)/width)^2)", 4},
     [](const double* a, int, double x) { const double u = std::log(x / a[2]) / a[3]; return a[0] + a[1] * std::exp(-u * u); }},
    {{"Exponential", "y0,A,B", "y0 + A*exp(B*x)", 3},
     [](const double* a, int, double x) { return a[0] + a[1] * std::exp(a[2] * x); }},
    {{"Modified Exponential", "y0,A,B", "y0 + A*exp(B/x)", 3},
     [](const double* a, int, double x) { return a[0] + a[1] * std::exp(a[2] / x); }},
    {{"Natural Log", "y0,A", "y0 + A*ln(x)", 2},
     [](const double* a, int, double x) { return a[0] + a[1] * std::log(x); }},
    {{"Reciprocal Natural Log", "y0,A,B", "y0 + 1/(A + B*ln(x))", 3},
     [](const double* a, int, double x) { return a[0] + 1 / (a[1] + a[2] * std::log(x)); }},
    {{"Vapor Pressure", "y0,A,B,C", "y0 + exp(A + B/x + C*ln(x))", 4},
     [](const double* a, int, double x) { return a[0] + std::exp(a[1] + a[2] / x + a[3] * std::log(x)); }},
    {{"Modified Power Function", "y0,A,B", "y0 + A*B^x", 3},
     [](const double* a, int, double x) { return a[0] + a[1] * std::pow(a[2], x); }},
    {{"Shifted Power Function", "y0,A,B,power", "y0 + A*(x-B)^power", 4},
     [](const double* a, int, double x) { return a[0] + a[1] * std::pow(x - a[2], a[3]); }},
    {{"Geometric", "y0,A,B", "y0 + A*x^(B*x)", 3},
     [](const double* a, int, double x) { return a[0] + a[1] * std::pow(x, a[2] * x); }},
    {{"Root", "y0,A", "y0 + A^(1/x)", 2},
     [](const double* a, int, double x) { return a[0] + std::pow(a[1], 1 / x); }},
    {{"Hoerl", "y0,A,B,C", "y0 + A*(B^x)*(x^C)", 4},
     [](const double* a, int, double x) { return a[0] + a[1] * std::pow(a[2], x) * std::pow(x, a[3]); }},
    {{"Modified Hoerl", "y0,A,B,C", "y0 + A*B^(1/x)*(x^C)", 4},
     [](const double* a, int, double x) { return a[0] + a[1] * std::pow(a[2], 1 / x) * std::pow(x, a[3]); }},
    {{"Reciprocal", "y0,k0,k1", "y0 + 1/(k0 + k1*x)", 3},
     [](const double* a, int, double x) { return a[0] + 1 / (a[1] + a[2] * x); }},
    {{"Reciprocal Quadratic", "y0,k0,k1,k2", "y0 + 1/(k0+k1*x+k2*x^2)", 4},
     [](const double* a, int, double x) { return a[0] + 1 / (a[1] + a[2] * x + a[3] * x * x); }},
    {{"Exponential type 2", "y0,A,B", "y0 + A*(1-exp(-Bx))", 3, "y0 + A*(1-exp(-B*x))"},
     [](const double* a, int, double x) { return a[0] + a[1] * (1 - std::exp(-a[2] * x)); }},
    {{"Exponential type 3", "y0,A,B,C", "y0 + A*(B-exp(-Cx))", 4, "y0 + A*(B-exp(-C*x))"},
     [](const double* a, int, double x) { return a[0] + a[1] * (a[2] - std::exp(-a[3] * x)); }},
    {{"Saturation Growth", "y0,A,B", "y0 + A*x/(B + x)", 3},
     [](const double* a, int, double x) { return a[0] + a[1] * x / (a[2] + x); }},
    {{"Hyperbolic", "k0,k1", "k0 + k1/x", 2},
     [](const double* a, int, double x) { return a[0] + a[1] / x; }},
    {{"Heat Capacity", "k0,k1,k2", "k0 + k1*x + k2/x^2", 3},
     [](const double* a, int, double x) { return a[0] + a[1] * x + a[2] / (x * x); }},
    {{"Rational Function", "k0,k1,k2,k3", "(k0 + k1*x)/(1 + k2*x + k3*x^2)", 4},
     [](const double* a, int, double x) { return (a[0] + a[1] * x) / (1 + a[2] * x + a[3] * x * x); }},
};
// clang-format on

const SModel* Find(const std::string& name) {
    // The match is exact, including case and blanks. The returned pointer leads into the static
    // table, so it stays valid and is not to be freed.
    for (const SModel& m : kModels)
        if (name == m.info.name) return &m;
    return nullptr;
}

} // namespace

// The descriptions are copied in table order on the first call and shared afterwards. These are
// copies, so an element's address differs from the pointer FindFitModel gives for the same model;
// compare names instead.
const std::vector<SFitModelInfo>& FitModels() {
    static const std::vector<SFitModelInfo> infos = [] {
        std::vector<SFitModelInfo> v;
        for (const SModel& m : kModels) v.push_back(m.info);
        return v;
    }();
    return infos;
}

const SFitModelInfo* FindFitModel(const std::string& name) {
    const SModel* m = Find(name);
    return m ? &m->info : nullptr;
}

// BuildFittedExpression splits such a text at the colon to get the name back, so a model name must
// not contain one. Line gives "Line: m*x + b".
std::string FitModelEntryText(const SFitModelInfo& model) { return std::string(model.name) + ": " + model.formula; }

// The names come in the order in which EvaluateFitModel expects the values. An unknown model gives
// an empty list.
std::vector<std::string> FitCoefficientNames(const std::string& name, int polynomialOrder) {
    std::vector<std::string> names;
    const SModel* m = Find(name);
    if (!m) return names;
    // The order counts powers, so order 2 gives k0, k1 and k2, one name more than the order; a
    // negative order gives none. Fixed models ignore the order.
    if (m->info.coefficientCount == 0) {
        for (int k = 0; k <= polynomialOrder; ++k) {
            char text[16];
            std::snprintf(text, sizeof text, "k%d", k);
            names.emplace_back(text);
        }
        return names;
    }
    std::string list = m->info.coefficients;
    size_t start = 0;
    // Splits at commas without trimming: "b,m" yields "b", then start moves to 2 and the rest,
    // "m", is the last name.
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        names.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return names;
}

bool EvaluateFitModel(const std::string& name, const double* coefficients, int count, const double* x, double* out,
                      size_t n) {
    const SModel* m = Find(name);
    // Too few coefficients would read past the caller's array.
    if (!m || count < std::max(m->info.coefficientCount, 1)) return false;
    // Surplus coefficients do not matter to a fixed model, but each one raises the degree of the
    // polynomial. On the false return above, out is left untouched.
    for (size_t i = 0; i < n; ++i) out[i] = m->f(coefficients, count, x[i]);
    return true;
}

namespace {

// The character before position `at`, blanks skipped; 0 at the start.
char PreviousNonBlank(const std::string& text, size_t at) {
    while (at > 0) {
        const char c = text[--at];
        if (c != ' ') return c;
    }
    return 0;
}

// Every occurrence of the name becomes the number.
void ReplaceCoefficient(std::string& formula, const std::string& name, const std::string& number) {
    if (name.empty()) return;
    const std::string wrapped = "(" + number + ")";
    // Matches plain text, not whole identifiers, so a parameter name must not occur inside another
    // parameter or a function name of its formula.
    for (size_t at = formula.find(name); at != std::string::npos;) {
        // A negative number right after a minus sign needs parentheses: "-B*x" with -2 becomes
        // "-(-2)*x" instead of "--2*x". After other characters it goes in bare.
        const std::string& text = number[0] == '-' && PreviousNonBlank(formula, at) == '-' ? wrapped : number;
        formula.replace(at, name.size(), text);
        // The search resumes behind the inserted number, so its own text is not searched again in
        // this pass.
        at = formula.find(name, at + text.size());
    }
}

} // namespace

// Takes text in the form FitModelEntryText produces; only the part before the colon selects the
// model.
std::string BuildFittedExpression(const std::string& functionText, const std::vector<double>& coefficients) {
    const std::string name = ExtractField(functionText, 0, ":");
    // The polynomial is built from the values, since its table formula ends in an ellipsis.
    // Coefficients 1, 2, 3 give "1 + 2*X + 3*X^2", with a capital X, whereas the other models keep
    // the table's lowercase x.
    if (name == "Polynomial") {
        std::string text;
        for (size_t i = 0; i < coefficients.size(); ++i) {
            const std::string c = FormatNumber(coefficients[i]);
            if (i == 0) text = c;
            else if (i == 1) text += " + " + c + "*X";
            else text += " + " + c + "*X^" + std::to_string(i);
        }
        return coefficients.empty() ? ExtractField(functionText, 1, ":") : text;
    }
    const SModel* model = Find(name);
    // For a name not in the table, the part after the colon is returned with no numbers put in.
    if (!model) return ExtractField(functionText, 1, ":");
    std::string formula = std::string(" ") + model->info.Expression();
    const std::string list = model->info.coefficients;
    // Stops at whichever runs out first: surplus coefficients are dropped, and parameters without
    // a value keep their names in the result.
    for (size_t k = 0; k < coefficients.size(); ++k) {
        const std::string parameter = ExtractField(list, static_cast<int>(k), ",");
        if (parameter.empty()) break;
        ReplaceCoefficient(formula, parameter, FormatNumber(coefficients[k]));
    }
    return formula;
}
