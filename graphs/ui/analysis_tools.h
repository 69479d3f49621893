#pragma once

// The analysis tools, each a modal dialog started by its command: 33038 General
// Statistics, 33039 Curve Fitting, 33040 Interpolate, 33041 Convolve, 33042 Correlate,
// 33043 FFT, 33044 Histogram, 33045 Percentile. Nothing yet.
void RunAnalysisTool(int command);
