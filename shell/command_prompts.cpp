/*
 * Looks up a command's combined text by its id in a fixed table and splits it at the first line
 * break into a status tip and a tooltip. The split is made on what ResourceText returns, so a
 * replaced text must keep the same two-part form.
 */
#include "shell/command_prompts.h"

#include <QAction>
#include <QString>
#include <cstring>

#include "core/resource_text.h"

namespace {

struct SCommandPrompt {
    int id;
    const char* text;
};

constexpr SCommandPrompt kCommandPrompts[] = {
    {3000, "Capture the data in the graph into virtual channels\nCapture Graph"},
    {3021, "Add a trace to the graph currently in focus\nQuick Add Trace"},
    {32878, "Display properties list sorted by category\nBy Category"},
    {32879, "Display properties list sorted alphabetically\nAlphabetical"},
    {32904,
     "Add a gauge component to the current screen (click on the screen to place)\nAdd Gauge Component"},
    {33038, "Do general statistical calculations on current graph\nGeneral Statistics"},
    {33039, "Perform least squares curve fitting\nCurve Fitting"},
    {33040, "Perform interpolation calculations\nInterpolation"},
    {33041, "Perform convolution calculation\nConvolve"},
    {33042, "Perform correlation calculation\nCorrelation"},
    {33043, "Perform FFT calculations with windowing\nFFT"},
    {33044, "Perform histogram calculation\nHistogram"},
    {33045, "Perform percentile / probability calculation\nPercentile"},
};

} // namespace

const char* CommandPromptText(int id) {
    // The table decides which commands have a text at all: for an id that is not in it
    // ResourceText is not even asked.
    for (const SCommandPrompt& entry : kCommandPrompts)
        if (entry.id == id) return ResourceText(id, entry.text);
    return nullptr;
}

void ApplyCommandPrompt(QAction& action, int id) {
    const char* text = CommandPromptText(id);
    if (!text) return;
    const char* tipStart = std::strchr(text, '\n');
    // Id 33041 with its built-in text gives the status tip "Perform convolution calculation" and
    // the tooltip "Convolve". Without a line break the length -1 makes Qt read to the terminating
    // null.
    const QString prompt = QString::fromUtf8(text, tipStart ? tipStart - text : -1);
    action.setStatusTip(prompt);
    // A text without a tooltip part leaves the tooltip to the command's menu text.
    if (tipStart && tipStart[1]) action.setToolTip(QString::fromUtf8(tipStart + 1));
}
