#include "graphs/ui/analysis_tools.h"

void RunAnalysisTool(int) {}
