// The editor control without its window, next to plain loops over the same text in the
// same run:
//   - SetText: a 1 MB sequence text set and coloured, per text; reference ColorText, the
//     formatter's one pass over the same text;
//   - SetLongText: a 5 MB sequence text of statements, comments, strings and block
//     comments set and coloured; reference ColorLongText, the formatter's pass over it;
//   - TypeAndDelete: one character typed into the middle of 10,000 lines and deleted again
//     (two tracked changes, each with its undo record and the recolouring of its line);
//     reference CopyText, one copy of the whole text (what each undo record takes);
//   - ReplaceAll: 10,000 matches replaced in one undo group, per run; reference
//     ReplaceLoop, the same replacements by std::string find and replace.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "sequences/ui/sequence_formater.h"
#include "shell/editor/edit_ctrl.h"

namespace {

class CNullView : public IQREditView {
public:
    void Beep(int) override {}
    void SetStatusText(const std::string&) override {}
    void SetRedraw(bool) override {}
    std::string GetClipboardText() override { return {}; }
    void SetClipboardText(const std::string&) override {}
    void SetDocumentModified() override {}
};

// An editor on no window, colouring sequence text.
struct SEditor {
    SEditor() {
        edit.Initialize(false);
        edit.SetFormater(&formater);
    }
    CNullView view;
    CSequenceFormater formater;
    CQREditCtrl edit{view};
};

std::string Lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "x" + std::to_string(i % 100) + " = Sin(y) + 1 // abc\r\n";
    return text;
}

std::string OneMegabyte() {
    std::string text;
    while (text.size() < (1u << 20)) text += "x = Sin(y) + 1.5 // note\r\n";
    return text;
}

void SetText(benchmark::State& state) {
    SEditor editor;
    CQREditCtrl& edit = editor.edit;
    const std::string text = OneMegabyte();
    for (auto _ : state) edit.SetText(text.c_str());
}
BENCHMARK(SetText)->Unit(benchmark::kMillisecond);

void ColorText(benchmark::State& state) {
    CSequenceFormater formater;
    const std::string text = OneMegabyte();
    std::vector<uint16_t> classes(text.size());
    for (auto _ : state) {
        formater.ColorText(text.data(), static_cast<int>(text.size()), classes.data());
        benchmark::DoNotOptimize(classes.data());
    }
}
BENCHMARK(ColorText)->Unit(benchmark::kMillisecond);

// A sequence text of about 5 MB: statements with calls, numbers, strings, line comments
// and a block comment every few lines.
std::string FiveMegabytes() {
    static const char* const kLines[] = {
        "   x = Sin(y) * 1.5 + Channel1.Value // scaled\r\n",
        "   if (Counter > 10h) begin Message(\"limit reached\", 'now') end\r\n",
        "   /* a block comment\r\n",
        "      over two lines */ Delay(0.25)\r\n",
        "   for i = 1 to 100 Result[i] = Array[i] ^ 2\r\n",
    };
    std::string text;
    text.reserve(5u << 20);
    for (size_t i = 0; text.size() < (5u << 20); ++i) text += kLines[i % std::size(kLines)];
    return text;
}

void SetLongText(benchmark::State& state) {
    SEditor editor;
    CQREditCtrl& edit = editor.edit;
    const std::string text = FiveMegabytes();
    for (auto _ : state) edit.SetText(text.c_str());
}
BENCHMARK(SetLongText)->Unit(benchmark::kMillisecond);

void ColorLongText(benchmark::State& state) {
    CSequenceFormater formater;
    const std::string text = FiveMegabytes();
    std::vector<uint16_t> classes(text.size());
    for (auto _ : state) {
        formater.ColorText(text.data(), static_cast<int>(text.size()), classes.data());
        benchmark::DoNotOptimize(classes.data());
    }
}
BENCHMARK(ColorLongText)->Unit(benchmark::kMillisecond);

void TypeAndDelete(benchmark::State& state) {
    SEditor editor;
    CQREditCtrl& edit = editor.edit;
    const std::string text = Lines(10000);
    edit.SetText(text.c_str());
    const int middle = edit.GetRichText().LineIndex(5000) + 3;
    for (auto _ : state) {
        edit.GetRichText().SetSel(middle, middle);
        edit.OnChar("z");
        edit.OnKeyDown(CQRRichText::kBackspace);
    }
    if (edit.GetRichText().GetText() != text) std::abort();
}
BENCHMARK(TypeAndDelete)->Unit(benchmark::kMicrosecond);

void CopyText(benchmark::State& state) {
    const std::string text = Lines(10000);
    for (auto _ : state) {
        std::string copy = text;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(CopyText)->Unit(benchmark::kMicrosecond);

std::string Matches() {
    std::string text;
    for (int i = 0; i < 10000; ++i) text += (i % 10 == 9) ? "abc\r\n" : "abc ";
    return text;
}

void ReplaceAll(benchmark::State& state) {
    SEditor editor;
    CQREditCtrl& edit = editor.edit;
    const std::string text = Matches();
    CQRFindState find;
    find.m_strFind = "abc";
    find.m_strReplace = "abcd";
    for (auto _ : state) {
        state.PauseTiming();
        edit.SetText(text.c_str());
        edit.ResetUndo();
        state.ResumeTiming();
        if (!edit.ReplaceAll(find, false)) std::abort();
    }
}
BENCHMARK(ReplaceAll)->Unit(benchmark::kMillisecond)->Iterations(3);

void ReplaceLoop(benchmark::State& state) {
    const std::string text = Matches();
    for (auto _ : state) {
        std::string copy = text;
        for (size_t at = copy.find("abc"); at != std::string::npos; at = copy.find("abc", at + 4))
            copy.replace(at, 3, "abcd");
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(ReplaceLoop)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("SetText", 1, "ColorText", 1, "SetText of 1 MB / the formatter's pass over it");
        r.Ratio("SetLongText", 1, "ColorLongText", 1, "SetText of 5 MB / the formatter's pass over it");
        r.Ratio("TypeAndDelete", 1, "CopyText", 1, "type and delete one character in 10,000 lines / one text copy");
        r.Ratio("ReplaceAll/iterations:3", 1, "ReplaceLoop", 1, "Replace All of 10,000 matches / find-and-replace loop");
    });
    return RunWithRatios(argc, argv, reporter);
}
