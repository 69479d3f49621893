#pragma once
#include <functional>
#include <memory>

class CFitContext;

// How a curve fit run by its status window ended.
enum class ECurveFitEnd {
    Finished,  // the routine ended by itself (the context holds the outcome)
    Cancelled, // ended early after Cancel; the context holds the best coefficients reached
    Abandoned, // did not stop in time after Cancel: the fit still runs on its own and the
               // context is not to be read again
};

// Runs a prepared fit to its end (the status window, or a plain wait) and tells how it ended.
using CurveFitDriver = std::function<ECurveFitEnd(const std::shared_ptr<CFitContext>& context)>;
