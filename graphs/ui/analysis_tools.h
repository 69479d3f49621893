#pragma once

// The analysis tools, each a modal dialog started by its command: 33038 General
// Statistics, 33039 Curve Fitting, 33040 Interpolate, 33041 Convolve, 33042 Correlate,
// 33043 FFT, 33044 Histogram, 33045 Percentile. The dialog has no parent window and is
// gone when the call returns; its OK runs the tool. Other commands do nothing.
void RunAnalysisTool(int command);
