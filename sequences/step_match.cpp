// Block matching: each block opener scans forward through the step array and links
// itself and its partners by index. Each scan keeps a nesting count of its own kind and
// counters of the other block kinds, which are updated for every step before the step
// is examined, so that the steps of nested blocks of other kinds are skipped as the
// opener requires. Closing steps that no opener claims keep their links at -1.
#include <typeinfo>
#include <vector>

#include "core/string_table.h"
#include "sequences/steps.h"

namespace {

// String-table ids of the block errors.
constexpr int kIdsInternalError = 8135;  // "C1042 Internal compiler error"
constexpr int kIdsNoEndWhile = 8137;     // "C1044 No endwhile found"
constexpr int kIdsNoEndFor = 8139;       // "C1046 No endfor found"
constexpr int kIdsNoEndIf = 8141;        // "C1048 No endif found"
constexpr int kIdsDefaultBeforeCase = 8142;
constexpr int kIdsExtraDefault = 8143;
constexpr int kIdsNoEndCase = 8145;
constexpr int kIdsNoEndCatch = 8147;

enum EBlock { kIf, kWhile, kFor, kSwitch, kCatch, kBlockKinds };

struct SBlockCounts {
    int n[kBlockKinds] = {};

    void Update(const CStepBase* step) {
        if (dynamic_cast<const CStepBlockIf*>(step)) ++n[kIf];
        else if (dynamic_cast<const CStepEndIf*>(step)) --n[kIf];
        else if (dynamic_cast<const CStepWhile*>(step)) ++n[kWhile];
        else if (dynamic_cast<const CStepEndWhile*>(step)) --n[kWhile];
        else if (dynamic_cast<const CStepFor*>(step)) ++n[kFor];
        else if (dynamic_cast<const CStepEndFor*>(step)) --n[kFor];
        else if (dynamic_cast<const CStepSwitch*>(step)) ++n[kSwitch];
        else if (dynamic_cast<const CStepEndSwitch*>(step)) --n[kSwitch];
        else if (dynamic_cast<const CStepCatch*>(step)) ++n[kCatch];
        else if (dynamic_cast<const CStepEndCatch*>(step)) --n[kCatch];
    }
    bool Inside(EBlock kind) const { return n[kind] > 0; }
};

CStepBase* StepAt(const CObArray& steps, size_t index) { return dynamic_cast<CStepBase*>(steps[index]); }

void LoadError(std::string* error, int id) {
    if (error) *error = LoadStringResource(id);
}

} // namespace

namespace {

// The scan of a loop opener (while or for): steps inside a nested loop of the other kind
// or a catch block are skipped; a continue or break at the loop's own level is bound to
// it, also inside nested ifs and switches (a later, inner loop of the same kind binds
// them again); then steps inside nested ifs and switches are skipped, and the loop's own
// kind counts the nesting. Every bound break ends at the closing step; with a reset flag
// (a for's m_bInit) the bound steps point at it too. Answers the closing step's index,
// or -1 with the missing-end message loaded.
template <class Open, class Close>
int32_t MatchLoop(CObArray& steps, std::string* error, int index, EBlock otherLoop, int32_t* reset, int missingId) {
    SBlockCounts counts;
    int nesting = 1;
    std::vector<CStepBreak*> breaks;
    for (size_t j = static_cast<size_t>(index) + 1; j < steps.size(); ++j) {
        CStepBase* step = StepAt(steps, j);
        if (!step) {
            LoadError(error, kIdsInternalError);
            return -1;
        }
        counts.Update(step);
        if (counts.Inside(otherLoop) || counts.Inside(kCatch)) continue;
        if (nesting == 1) {
            if (auto* next = dynamic_cast<CStepContinue*>(step)) {
                next->m_nLoop = index;
                if (reset) next->m_pLoopReset = reset;
            } else if (auto* leave = dynamic_cast<CStepBreak*>(step)) {
                breaks.push_back(leave);
            }
        }
        if (counts.Inside(kIf) || counts.Inside(kSwitch)) continue;
        if (dynamic_cast<Open*>(step)) {
            ++nesting;
        } else if (dynamic_cast<Close*>(step) && --nesting == 0) {
            for (CStepBreak* leave : breaks) {
                leave->m_nEnd = static_cast<int32_t>(j);
                if (reset) leave->m_pLoopReset = reset;
            }
            return static_cast<int32_t>(j);
        }
    }
    LoadError(error, missingId);
    return -1;
}

} // namespace

void CStepWhile::MatchBlock(CObArray* steps, std::string* error, int index) {
    const int32_t end = MatchLoop<CStepWhile, CStepEndWhile>(*steps, error, index, kFor, nullptr, kIdsNoEndWhile);
    if (end < 0) return;
    static_cast<CStepEndWhile*>((*steps)[static_cast<size_t>(end)])->m_nWhile = index;
    m_nEnd = end;
}

void CStepFor::MatchBlock(CObArray* steps, std::string* error, int index) {
    const int32_t end = MatchLoop<CStepFor, CStepEndFor>(*steps, error, index, kWhile, &m_bInit, kIdsNoEndFor);
    if (end < 0) return;
    auto* close = static_cast<CStepEndFor*>((*steps)[static_cast<size_t>(end)]);
    close->m_nFor = index;
    close->m_pLoopReset = &m_bInit;
    close->m_pFor = this;
    // The endfor runs the next pass's first steps only when none of them could be due
    // later than itself: once it is due, they are too, and the run waits for none of them.
    close->m_nFoldBody = -1;
    if (m_dTime <= close->m_dTime) {
        int32_t body = 0;
        for (int32_t j = index + 1; j < end; ++j, ++body) {
            const CStepBase* step = StepAt(*steps, static_cast<size_t>(j));
            if (typeid(*step) != typeid(CStepSetChannel) || !(step->m_dTime <= close->m_dTime)) break;
        }
        close->m_nFoldBody = body;
    }
    m_nEnd = end;
}

namespace {

// What the scan of one block if found: where it ended, its else, and the block counters of
// the scan at its end; or the error that ended it.
struct SIfScan {
    enum EResult : uint8_t { kNotScanned, kMatched, kNoEnd, kNotAStep } result = kNotScanned;
    int32_t endIf = -1;
    int32_t elseIndex = -1;
    SBlockCounts counts;
};

// The scans of every block if of one step array, made from the last if to the first before
// the array's steps are matched in order. A scan that meets a nested if at a point where
// it skips nothing of the nested if's own scan (no other block open) takes that scan's
// result and goes on behind its endif, so nested ifs are matched in linear time; wherever
// that does not hold it examines the steps one by one, as the if's own scan does.
struct SIfScans {
    const CObArray* steps = nullptr;
    std::vector<SIfScan> scans;
};
thread_local const SIfScans* t_ifScans = nullptr;

SIfScan ScanBlockIf(const CObArray& steps, size_t index, const std::vector<SIfScan>& known) {
    SIfScan scan;
    int nesting = 1;
    for (size_t j = index + 1; j < steps.size(); ++j) {
        const CStepBase* step = StepAt(steps, j);
        if (!step) {
            scan.result = SIfScan::kNotAStep;
            return scan;
        }
        scan.counts.Update(step);
        if (scan.counts.Inside(kCatch) || scan.counts.Inside(kSwitch) || scan.counts.Inside(kFor) ||
            scan.counts.Inside(kWhile))
            continue;
        if (dynamic_cast<const CStepElse*>(step) && nesting == 1) {
            scan.elseIndex = static_cast<int32_t>(j);
        } else if (dynamic_cast<const CStepBlockIf*>(step)) {
            const SIfScan& inner = known[j];
            if (inner.result == SIfScan::kMatched && scan.counts.n[kCatch] == 0 && scan.counts.n[kSwitch] == 0 &&
                scan.counts.n[kFor] == 0 && scan.counts.n[kWhile] == 0) {
                // Through the nested if to its endif, where the nesting is back to this level.
                for (int k = 0; k < kBlockKinds; ++k) scan.counts.n[k] += inner.counts.n[k];
                j = static_cast<size_t>(inner.endIf);
                continue;
            }
            ++nesting;
        } else if (dynamic_cast<const CStepEndIf*>(step)) {
            if (nesting > 1) {
                --nesting;
                continue;
            }
            scan.result = SIfScan::kMatched;
            scan.endIf = static_cast<int32_t>(j);
            return scan;
        }
    }
    scan.result = SIfScan::kNoEnd;
    return scan;
}

} // namespace

int MatchAllBlocks(CObArray& steps, std::string& error) {
    error.clear();
    SIfScans scans;
    scans.steps = &steps;
    scans.scans.resize(steps.size());
    for (size_t i = steps.size(); i-- > 0;)
        if (dynamic_cast<const CStepBlockIf*>(steps[i])) scans.scans[i] = ScanBlockIf(steps, i, scans.scans);
    struct SInstalled {
        const SIfScans* previous = t_ifScans;
        explicit SInstalled(const SIfScans& scans) { t_ifScans = &scans; }
        ~SInstalled() { t_ifScans = previous; }
    } installed(scans);
    for (size_t i = 0; i < steps.size(); ++i) {
        auto* step = dynamic_cast<CStepBase*>(steps[i]);
        if (step)
            step->MatchBlock(&steps, &error, static_cast<int>(i));
        else
            error = LoadStringResource(kIdsInternalError);
        if (!error.empty()) return static_cast<int>(i);
    }
    return -1;
}

void CStepBlockIf::MatchBlock(CObArray* steps, std::string* error, int index) {
    if (t_ifScans && t_ifScans->steps == steps && static_cast<size_t>(index) < t_ifScans->scans.size() &&
        t_ifScans->scans[static_cast<size_t>(index)].result != SIfScan::kNotScanned) {
        const SIfScan& scan = t_ifScans->scans[static_cast<size_t>(index)];
        if (scan.result == SIfScan::kNotAStep) return LoadError(error, kIdsInternalError);
        if (scan.result == SIfScan::kNoEnd) return LoadError(error, kIdsNoEndIf);
        m_nEndIf = scan.endIf;
        m_nElse = scan.elseIndex;
        if (scan.elseIndex >= 0) static_cast<CStepElse*>((*steps)[static_cast<size_t>(scan.elseIndex)])->m_nEndIf = scan.endIf;
        return;
    }
    SBlockCounts counts;
    int nesting = 1;
    CStepElse* otherwise = nullptr;
    int32_t elseIndex = -1;
    for (size_t j = static_cast<size_t>(index) + 1; j < steps->size(); ++j) {
        CStepBase* step = StepAt(*steps, j);
        if (!step) return LoadError(error, kIdsInternalError);
        counts.Update(step);
        if (counts.Inside(kCatch) || counts.Inside(kSwitch) || counts.Inside(kFor) || counts.Inside(kWhile))
            continue;
        if (auto* candidate = dynamic_cast<CStepElse*>(step); candidate && nesting == 1) {
            otherwise = candidate;
            elseIndex = static_cast<int32_t>(j);
        } else if (dynamic_cast<CStepBlockIf*>(step)) {
            ++nesting;
        } else if (dynamic_cast<CStepEndIf*>(step)) {
            if (nesting > 1) {
                --nesting;
                continue;
            }
            m_nEndIf = static_cast<int32_t>(j);
            m_nElse = elseIndex;
            if (otherwise) otherwise->m_nEndIf = static_cast<int32_t>(j);
            return;
        }
    }
    LoadError(error, kIdsNoEndIf);
}

void CStepSwitch::MatchBlock(CObArray* steps, std::string* error, int index) {
    SBlockCounts counts;
    int nesting = 1;
    std::vector<size_t> cases;
    CStepDefault* fallback = nullptr;
    size_t defaultIndex = 0;
    for (size_t j = static_cast<size_t>(index) + 1; j < steps->size(); ++j) {
        CStepBase* step = StepAt(*steps, j);
        if (!step) return LoadError(error, kIdsInternalError);
        counts.Update(step);
        if (counts.Inside(kCatch) || counts.Inside(kWhile) || counts.Inside(kIf) || counts.Inside(kFor)) continue;
        if (nesting == 1 && dynamic_cast<CStepCase*>(step)) {
            if (fallback) return LoadError(error, kIdsDefaultBeforeCase);
            cases.push_back(j);
        } else if (auto* candidate = dynamic_cast<CStepDefault*>(step); candidate && nesting == 1) {
            if (fallback) return LoadError(error, kIdsExtraDefault);
            fallback = candidate;
            defaultIndex = j;
        } else if (dynamic_cast<CStepSwitch*>(step)) {
            ++nesting;
        } else if (dynamic_cast<CStepEndSwitch*>(step)) {
            if (nesting > 1) {
                --nesting;
                continue;
            }
            const auto end = static_cast<int32_t>(j);
            if (fallback) {
                fallback->m_nEnd = end;
                fallback->m_pMatched = &m_bMatched;
            }
            // Linked from the last case to the first: each case's next is the step that
            // follows it in the chain (the default, else the endcase, after the last).
            int32_t next = fallback ? static_cast<int32_t>(defaultIndex) : end;
            for (auto it = cases.rbegin(); it != cases.rend(); ++it) {
                auto* branch = static_cast<CStepCase*>((*steps)[*it]);
                branch->m_nNext = next;
                branch->m_nEnd = end;
                branch->m_pMatched = &m_bMatched;
                next = static_cast<int32_t>(*it);
            }
            return;
        }
    }
    LoadError(error, kIdsNoEndCase);
}

void CStepCatch::MatchBlock(CObArray* steps, std::string* error, int index) {
    SBlockCounts counts;
    int nesting = 1;
    for (size_t j = static_cast<size_t>(index) + 1; j < steps->size(); ++j) {
        CStepBase* step = StepAt(*steps, j);
        if (!step) return LoadError(error, kIdsInternalError);
        counts.Update(step);
        if (counts.Inside(kWhile) || counts.Inside(kIf) || counts.Inside(kSwitch) || counts.Inside(kFor)) continue;
        if (dynamic_cast<CStepCatch*>(step)) {
            ++nesting;
        } else if (dynamic_cast<CStepEndCatch*>(step)) {
            if (nesting > 1) {
                --nesting;
                continue;
            }
            m_nEnd = static_cast<int32_t>(j);
            return;
        }
    }
    LoadError(error, kIdsNoEndCatch);
}

void CStepGoto::MatchBlock(CObArray* steps, std::string* error, int) {
    for (size_t j = 0; j < steps->size(); ++j) {
        const CStepBase* step = StepAt(*steps, j);
        if (!step) return LoadError(error, kIdsInternalError);
        if (step->m_dTime >= m_dTargetTime) {
            m_nTarget = static_cast<int32_t>(j);
            return;
        }
    }
    m_nTarget = static_cast<int32_t>(steps->size());
}
