#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The catalogue of curve-fit models: name, coefficient names and formula text as the
// curve-fit pages show them, and their evaluation. Coefficients a0, a1, ... are in the
// listed order.

struct SFitModelInfo {
    const char* name;
    const char* coefficients; // comma-separated; "" for "Polynomial" (k0 ... k(order))
    const char* formula;      // the text the pages show
    int coefficientCount;     // 0 for "Polynomial": one more than the chosen order
    // The formula as the expression compiler takes it, where the shown text does not
    // compile (a missing parenthesis, "-Bx" for "-B*x"); null: the formula itself.
    const char* compilable = nullptr;

    const char* Expression() const { return compilable ? compilable : formula; }
};

// Every model, in catalogue order.
const std::vector<SFitModelInfo>& FitModels();

// The model of that exact (case-sensitive) name, or nullptr.
const SFitModelInfo* FindFitModel(const std::string& name);

// A model as the function list shows it: the name, ": " and the formula.
std::string FitModelEntryText(const SFitModelInfo& model);

// The coefficient names of a model; "Polynomial" of the given order gets k0 ... k(order).
std::vector<std::string> FitCoefficientNames(const std::string& name, int polynomialOrder);

// Writes the model's value at each x into out[0 .. n-1] with the given coefficients
// ("Polynomial" uses exactly `count` terms). A name outside the catalogue, or fewer
// coefficients than the model has, leaves `out` unchanged and answers false. Values the
// C library cannot form (a logarithm of a negative number, a division by zero) come out
// as IEEE not-a-number or infinity.
bool EvaluateFitModel(const std::string& name, const double* coefficients, int count, const double* x, double* out,
                      size_t n);

// The fitted curve as an expression in x, from a function list entry ("Line: m*x + b")
// and the fitted coefficients: every coefficient name in the model's formula becomes the
// coefficient's number (FormatNumber), a negative one in parentheses right after a minus
// sign ("--0.5" does not compile); a formula that does not compile as shown is replaced by
// the model's compilable form. The result keeps the blank after the colon (" 2.5*x + 1").
// "Polynomial" gives "c0 + c1*X + c2*X^2 ..." without the blank. A name outside the
// catalogue gives the entry's formula part unchanged.
std::string BuildFittedExpression(const std::string& functionText, const std::vector<double>& coefficients);
