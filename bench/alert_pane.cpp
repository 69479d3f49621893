// Lines appended to the Command / Alert pane's output per second, with the output full so
// that every line also trims the oldest text; against Qt's own plain-text log view
// appending the same line with its block limit (about the same number of characters).
#include <QApplication>
#include <QPlainTextEdit>
#include <cstdlib>
#include <string>

#include "bench/ratio_reporter.h"
#include "shell/command_alert_bar.h"

namespace {

const std::string kLine = "Mon Dec 14 19:25:16 2026.011  C1038 Timeout on port COM1";

void PaneAppend(benchmark::State& state) {
    CCommandAlertBar bar;
    for (int i = 0; i < 400; ++i) bar.AppendText(kLine, 0x006EDD);
    uint32_t color = 0x006EDD;
    for (auto _ : state) {
        bar.AppendText(kLine, color);
        color ^= 0x0A4F37; // the two alert colours in turn
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PaneAppend);

void PlainLogAppend(benchmark::State& state) {
    QPlainTextEdit log;
    log.setReadOnly(true);
    log.setMaximumBlockCount(CCommandAlertBar::kMaxOutput / static_cast<int>(kLine.size() + 1));
    const QString line = QString::fromStdString(kLine);
    for (int i = 0; i < 400; ++i) log.appendPlainText(line);
    for (auto _ : state) log.appendPlainText(line);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PlainLogAppend);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    CRatioReporter reporter([](const CRatioReporter& r) {
        r.Ratio("PaneAppend", 1, "PlainLogAppend", 1, "pane append with trimming / plain log append, per line");
        const double pane = r.Seconds("PaneAppend");
        if (pane > 0) printf("\nAbsolute: %.0f lines per second into the full pane\n", 1 / pane);
    });
    return RunWithRatios(argc, argv, reporter);
}
