// Evaluations per second of compiled expressions on numbers and arrays, and the cost of
// the two dispatch paths underneath them: a single number with an array (one pass, no
// lock) and two arrays (the array math under its lock).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/doc_exposer.h"
#include "expr/channel_specifier.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_code.h"
#include "expr/value.h"

namespace {

// Names resolve to fixed values: a, b, c, d single numbers, A a column of 1000 rows.
class CBenchScope : public CDocExposer {
public:
    CBenchScope() {
        const std::vector<std::pair<std::string, double>> numbers = {
            {"a", 1.5}, {"b", 2}, {"c", 3}, {"d", 0.5}};
        for (const auto& [name, number] : numbers)
            m_values[name].SetNumber(number);
        std::vector<double> column(1000);
        for (size_t i = 0; i < column.size(); ++i)
            column[i] = static_cast<double>(i);
        m_values["A"].SetFromDoubleArrays(column, 1000, 1, 1);
    }
    int GetOuterMember(CChannelSpecifier& spec, CValue& value, std::string&) override {
        auto it = m_values.find(spec.GetBaseText());
        if (it == m_values.end()) return 0;
        value.Copy(it->second);
        return 1;
    }

private:
    std::map<std::string, CValue> m_values;
};

void Evaluate(benchmark::State& state, const std::string& text) {
    CFormulaList list;
    std::string error;
    if (!CompileExpression(text, list, error)) {
        state.SkipWithError(("compile: " + error).c_str());
        return;
    }
    CBenchScope scope;
    CValue result;
    for (auto _ : state) {
        if (!EvaluateFormula(&list, nullptr, result, &scope, &error)) {
            state.SkipWithError(("evaluate: " + error).c_str());
            break;
        }
        benchmark::DoNotOptimize(result.Numbers().data());
    }
    state.SetItemsProcessed(state.iterations());
    DeleteFormulaItems(list);
}

void ScalarExpression(benchmark::State& state) {
    Evaluate(state, "a*b + c/2 - sin(d)");
}
BENCHMARK(ScalarExpression);

void ArrayMeanExpression(benchmark::State& state) {
    Evaluate(state, "Mean(A[0,99])");
}
BENCHMARK(ArrayMeanExpression);

void NumberWithArray(benchmark::State& state) {
    const uint32_t rows = static_cast<uint32_t>(state.range(0));
    CValue array, number, result;
    array.SetFromDoubleArrays(std::vector<double>(rows, 2.0), rows, 1, 1);
    number.SetNumber(3);
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(result.ApplyBinaryFunction(array, number, 34, error));
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(NumberWithArray)->Arg(100)->Arg(100000);

void ArrayWithArray(benchmark::State& state) {
    const uint32_t rows = static_cast<uint32_t>(state.range(0));
    CValue first, second, result;
    first.SetFromDoubleArrays(std::vector<double>(rows, 2.0), rows, 1, 1);
    second.SetFromDoubleArrays(std::vector<double>(rows, 3.0), rows, 1, 1);
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(result.ApplyBinaryFunction(first, second, 32, error));
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(ArrayWithArray)->Arg(100)->Arg(100000);

} // namespace
