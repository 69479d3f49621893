#pragma once
#include <cstdint>
#include <string>

#include "pages/component.h"
#include "sequences/sequence.h"

class CArchive;
class CDC;
struct SComponentSheet;

// The canvas component: paint code of its own, run on the drawing thread each time the page
// draws the component in its foreground pass. The code sees two private variables:
// "Position", the component's rectangle {{left, top}, {right, bottom}} in page units, and
// "DC", the id under which the context is registered as a draw target for the run (see
// pages/draw_targets.h), which it hands to the drawing object "Draw". A run that fails
// shows its error in the component's rectangle, on white; no alert is posted.
//
// Threads: the page draws it on its drawing threads, one at a time under the page's draw
// lock (the paint sequence is theirs); "DC" and "Position" are made for each run, never
// kept. The GUI thread edits the paint code while no page draws it.
class CCanvasComponent : public CComponent {
    KV_DECLARE_SERIAL(CCanvasComponent)

public:
    static constexpr uint32_t kVersion = 1;

    CCanvasComponent();
    ~CCanvasComponent() override;

    // The component record, the version (read and ignored), the paint code and the paint
    // sequence's own record.
    void Serialize(CArchive& ar) override;
    // Runs the paint code in the foreground pass (whatever Visible says); nothing in the
    // background passes. The clip the code set is removed after the run.
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    // "Canvas Component Properties": the paint code; true whether OK or Cancel closed it.
    bool EditProperties() override;

    CSequence m_paintSequence;
    std::string m_strPaintCode;
};
