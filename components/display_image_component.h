#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/object_clone.h"
#include "expr/formula_list.h"
#include "expr/value.h"
#include "pages/display_component_base.h"
#include "pages/image_states.h"

class CArchive;
class CDC;
class QMimeData;
struct SComponentSheet;

// Which image state a value shows, with the animation counter that plays the states of one
// threshold in turn: the first state whose threshold is at or above the value (the last
// when none is), then, while the states after it share its threshold, one more of them at
// each call. The counter is one for all groups and carries over when the value moves on.
class CImageStateChoice {
public:
    // The index among `count` states (0 for none); `threshold(i)` is state i's threshold.
    template <class Threshold> size_t Choose(double value, size_t count, Threshold&& threshold) {
        if (count == 0) return 0;
        size_t first = count;
        for (size_t i = 0; i < count; ++i)
            if (value <= static_cast<double>(threshold(i))) {
                first = i;
                break;
            }
        if (first == count) return count - 1;
        const float group = threshold(first);
        bool inGroup = first + m_nCounter < count;
        for (size_t i = first; inGroup && i <= first + m_nCounter; ++i) inGroup = threshold(i) == group;
        if (inGroup) return first + m_nCounter++;
        m_nCounter = 1;
        return first;
    }
    uint32_t Counter() const { return m_nCounter; }

private:
    uint32_t m_nCounter = 0;
};

// The accumulated rotation steps of the shown state, kept within -180 ... 180 degrees; a
// state without a step resets it to 0.
class CRunningAngle {
public:
    double Step(int32_t stepDegrees) {
        if (stepDegrees == 0) {
            m_dAngle = 0;
            return m_dAngle;
        }
        m_dAngle += stepDegrees;
        if (m_dAngle > 180) m_dAngle -= 360;
        if (m_dAngle < -180) m_dAngle += 360;
        return m_dAngle;
    }
    double Angle() const { return m_dAngle; }

private:
    double m_dAngle = 0;
};

// The symbol component: one of its image states, chosen by the value of the main
// expression, drawn into the component's rectangle. Expressions move it (x and y location),
// size it, rotate it, make it blink or hide it and split-fill it in two colours. States that
// share a threshold play in turn, one per draw, and a state with a rotation step spins.
// Pictures come from the properties sheet, a paste or drop (AddImageState) or the script
// function "LoadJPEG".
//
// Ownership: the component owns its image states and the compiled forms.
//
// Threads: the page's drawing thread draws and keeps the animation counter and the running
// angle; the display lock guards the states (drawing, "LoadJPEG", the editing operations,
// the archive step) and is held while the chosen state draws.
class CDisplayImageComponent : public CDisplayComponentBase {
    KV_DECLARE_SERIAL(CDisplayImageComponent)

public:
    static constexpr uint32_t kVersion = 2;

    CDisplayImageComponent();
    // Deletes the states and the compiled forms.
    ~CDisplayImageComponent() override;

    // The display base's record, the states, the version, the rotation, location and
    // y-size expressions with their ranges (maximum first), then the split settings (from
    // version 2). A failure empties the states and goes on to the caller.
    void Serialize(CArchive& ar) override;
    // The display base's rebuild, then the five compiled forms of this class are dropped.
    void Rebuild() override;
    // In the background passes only.
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    void InitProperties() override;
    // The display sheet with the symbol's six pages; true after OK.
    bool EditProperties() override;
    // Every state's base angle turns by 45 degrees (anticlockwise adds), or its flip toggles.
    void RotateCCW() override;
    void RotateCW() override;
    void FlipHorizontal() override;
    void FlipVertical() override;

    // A new state from dropped data (none: the clipboard); a picture of positive size gives
    // the rectangle its size (top left kept). The state is appended in any case.
    void AddImageState(const QMimeData* data);

    // The sheet's fields of this component, and back after OK.
    void FillSheet(SComponentSheet& sheet);
    void TakeBackSheet(SComponentSheet& sheet);

    // --- Fields (in the order the component keeps them) -----------------------------------

    CTypedObArray<CImageStates> m_imageStates; // owned, in the grid's order
    CImageStateChoice m_choice;
    CRunningAngle m_runningAngle;
    std::string strYSize;
    CFormulaList m_compiledYSize;
    float YSizeMin = 0, YSizeMax = 0;
    std::string strXLoc;
    CFormulaList m_compiledXLoc;
    float XLocMin = 0, XLocMax = 0;
    std::string strYLoc;
    CFormulaList m_compiledYLoc;
    float YLocMin = 0, YLocMax = 0;
    std::string strRotation;
    CFormulaList m_compiledRotation;
    float RotationMin = 0, RotationMax = 360;
    std::string strSplitExpression;
    CFormulaList m_compiledSplit;
    double SplitMinScale = 0;
    double SplitMaxScale = 100;
    int32_t SplitHoriz = 0;
    int32_t SplitReverse = 0;
    uint32_t SplitColorActive = 0xFF;
    uint32_t SplitColorInactive = 0xFF0000;

private:
    static int LoadJpegMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                              int isAssignment);
    void DeleteStates();
    void DropCompiledForms();
    // Appends the state; a picture of positive size sizes the rectangle. Display lock held.
    void AppendSized(CImageStates* state, const CSize& size);

    // The drawing thread's scratch value, so that a steady redraw allocates nothing.
    CValue m_drawValue;
};
