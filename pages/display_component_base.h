#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "core/object_clone.h"
#include "core/section_lock.h"
#include "expr/formula_list.h"
#include "pages/component.h"

class CArchive;
class CDC;
class CChannelSpecifier;
class CValue;

// The base of the screen components that show a value: on top of the component it keeps
// the click actions (run in list order by a click, with the click frame and the hand
// cursor that show the component is clickable), the foreground and background colour
// thresholds and their lookup, four expressions with their compiled forms (the value
// shown, the size, the visibility and the blink), the size limits and the outline flag.
// It draws nothing itself: each subclass draws, using these fields.
//
// Ownership: the component owns every object of its seven arrays (the four compiled
// forms, the two colour lists, the actions) and deletes them in its destructor. Each
// action's owner points back at the component and is never followed for deletion.
//
// Threads: the GUI thread clicks and edits, the page's drawing threads draw and rebuild one
// at a time under the page's draw lock, script threads write members. The draw lock guards
// the compiled forms (edits and member writes only mark the component for rebuild) and the
// blink phase. The display lock (recursive) guards the colour lists, the action list and
// the whole archive step; a subclass may look up a colour while it holds it. It comes
// after the draw lock (pages/component.h). The shown
// flag is written by the drawing and read by the click, frame and cursor checks. A click
// runs the actions without the display lock, since an action may run a modal dialog; it
// counts itself as running under the lock, and a reset of the actions asked for on another
// thread meanwhile (a drawing thread's Rebuild) waits for the last running click to end,
// which then does it, so a click never runs an action that another thread freed.
class CDisplayComponentBase : public CComponent {
    KV_DECLARE_SERIAL(CDisplayComponentBase)

public:
    // The version written; schemas 1 and 2 are read too.
    static constexpr uint32_t kSchema = 3;

    CDisplayComponentBase();
    // Deletes the seven arrays' objects under the display lock.
    ~CDisplayComponentBase() override;
    CDisplayComponentBase(const CDisplayComponentBase&) = delete;
    CDisplayComponentBase& operator=(const CDisplayComponentBase&) = delete;

    // The component record, the two colour lists, an always empty value list, the version,
    // the texts and limits, then the action list. Schemas 1 and 2 hold one old action in
    // place of the list (kept unless it is "Nothing"); schema 1 also a text and a device
    // command, both dropped. A failure empties the colour lists and the actions and goes on.
    void Serialize(CArchive& ar) override;

    // The colour for a value from the foreground or background thresholds (0x00BBGGRR).
    // An empty or damaged list gives the default: white for the background; for the
    // foreground white when whiteWhenEmpty, else black.
    uint32_t GetColorForValue(double value, bool foreground, bool whiteWhenEmpty);

    // After the action list was edited: from the last action to the first, an entry that is
    // not an action empties the whole list; an action named "Nothing" is deleted; any other
    // gets this component as its owner and is reset. While a click on another thread runs
    // the actions, this is done when that click ends instead.
    void ResetActions();

    // --- Overrides of the component ------------------------------------------------------

    // The actions' find and replace (in list order), then the component's own.
    void ReplaceName(const std::string& find, const std::string& replacement, int matchCase) override;
    void FireOnPaint(CDC& dc) override;
    // While pressed, shown, visible and with actions: a sunken edge around the rectangle
    // grown by 2 pixels; otherwise the component's own frame rule.
    void DrawClickFrame(CDC& dc) override;
    // Clears the rebuild mark, empties the four compiled forms, then what ResetActions does.
    void Rebuild() override;
    // Runs every action in list order (the count re-read after each), each with this
    // component as its owner. False when hidden (shown or Visible clear) or without actions;
    // else whether any action answered true.
    bool OnClick(const std::string& text, bool pressed) override;
    // Hidden: false. Otherwise the component's rule; failing that, the hand while the last
    // mouse position lies inside and there are actions.
    bool OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message) override;

    // --- Member accessors for "ForeColor" / "BackColor" and the like -----------------------

    // Assignment: the list becomes one entry at threshold 0 with the value's number
    // truncated to 32 bits. Read: the first entry's colour as an unsigned number, 0 for an
    // empty list. Both answer 1; the owner is the component.
    static int BackColorMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                               int isAssignment);
    static int ForeColorMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                               int isAssignment);

    // --- Fields (in the order the component keeps them) ---------------------------------------

    CSectionLock m_displayLock;
    int32_t m_nBlinkPhase = 0; // 0 or 1, toggled by each visible draw
    std::atomic<int32_t> m_bShown{1}; // the last draw let the component be seen
    std::string strExpression;
    CFormulaList m_compiledExpression; // owned; emptied by Rebuild, compiled again by the draw
    CObArray m_foreColors;             // owned CColors, in list order
    CObArray m_backColors;             // owned CColors, in list order
    int32_t DisplayOutline = 0;
    CObArray m_actions;                // owned CComponentAction, run in list order
    std::string strXSize;
    CFormulaList m_compiledXSize;
    float XSizeMin = 16.0f; // also the size when strXSize is empty or fails
    float XSizeMax = 100.0f;
    std::string strVisible; // empty or failing: visible
    CFormulaList m_compiledVisible;
    std::string strBlink; // empty or failing: no blinking
    CFormulaList m_compiledBlink;

protected:
    // The colour members' rule on one of the component's lists, under the display lock.
    int ColorListMember(CObArray& colors, CValue& value, int isAssignment);

private:
    static int ColorMember(CObArray CDisplayComponentBase::*list, CValue& value, void* owner, int isAssignment);
    // The check that ends loading and editing of the action list; the caller holds the
    // display lock.
    void CheckActions();
    void EmptyColorsAndActions();

    class CRunningClick;

    // The clicks running the actions now, the thread of the outermost, and a reset asked
    // for by another thread meanwhile; all under the display lock.
    int32_t m_nRunningClicks = 0;
    std::thread::id m_clickThread;
    bool m_bActionsResetDue = false;
};
