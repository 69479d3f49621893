#pragma once
// The drawing controls of the instrument components. A control is a drawing object, not a
// window: it keeps the values its component puts by dispid (an integer, a double, a
// Boolean or a text), answers gets by dispid, paints its picture into a page drawing
// context at (x, y) at the width and height last put (PaintTo, dispid 4300), and takes
// the operator's mouse in its own coordinates; an operator's change raises the change
// event, which the component turns into OnControlEvent.
//
// Each kind of control is one subclass with its own dispids for width, height, the call
// after creation, the back colour and, where it has one, the update switch. A put of a
// dispid that the control does not know is kept and otherwise ignored, so fixed values of
// no meaning to the drawing cost nothing.
//
// Controls draw with QPainter on the drawing context's device only (no widget, no pixmap),
// curves as polygons and polylines in solid colours, so the PDF recording keeps them; on
// an image a control may copy what it drew before of its unchanging parts (the angular
// gauges' face). A control is used by one thread at a time: its component guards it with
// its component lock. Once warm, puts of numbers and paints allocate nothing.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

class CDC;
class QPainter;

// A value put into or got from a control.
using CtrlValue = std::variant<std::monostate, int32_t, double, bool, std::string>;

// What a control's change event reaches: the component that handles operator changes.
class CIoCompCtrlOwner {
public:
    // An operator's change on the control (a knob turned, a switch flipped).
    virtual void OnControlChanged() = 0;

protected:
    ~CIoCompCtrlOwner() = default;
};

// The dispids that differ per kind of control; -1: the control has no such member.
struct SIoCompDispids {
    int32_t width = -1;
    int32_t height = -1;
    int32_t afterCreate = -1;
    int32_t backColor = -1;
    int32_t enableUpdates = -1;
};

class CIoCompCtrl {
public:
    // The method that paints the control; every control has it.
    static constexpr int32_t kDispPaintTo = 4300;
    // Dispids at and above this are kept in a side list; below it in a flat table.
    static constexpr int32_t kTableDispids = 256;

    explicit CIoCompCtrl(const SIoCompDispids& dispids);
    virtual ~CIoCompCtrl();
    CIoCompCtrl(const CIoCompCtrl&) = delete;
    CIoCompCtrl& operator=(const CIoCompCtrl&) = delete;

    // --- Creation ------------------------------------------------------------------------

    // The control's creation step: true when the control can draw. A control of ours
    // always can; a subclass may refuse (the component then drops it and tries again at
    // the next draw).
    virtual bool CreateControl();
    // Called once after creation (the dispid of the kind's after-creation call).
    void AfterCreate();

    // --- Properties by dispid --------------------------------------------------------------

    // Keeps the value under the dispid; OnPut tells the subclass. Numbers of the same kind
    // as the value held before take no memory.
    void Put(int32_t dispid, const CtrlValue& value);
    void PutInt(int32_t dispid, int32_t value) { Put(dispid, CtrlValue(value)); }
    void PutDouble(int32_t dispid, double value) { Put(dispid, CtrlValue(value)); }
    void PutBool(int32_t dispid, bool value) { Put(dispid, CtrlValue(value)); }
    void PutText(int32_t dispid, const std::string& value);
    // The value last put, or what the control reports for the dispid (GetReported); empty
    // when it has neither.
    CtrlValue Get(int32_t dispid) const;
    // The value as a number of that kind; the default when nothing was put. Integers,
    // doubles and Booleans convert into each other (doubles truncated, non-finite ones
    // giving the default); a text gives the default.
    int32_t GetInt(int32_t dispid, int32_t defaultValue) const;
    double GetDouble(int32_t dispid, double defaultValue) const;
    bool GetBool(int32_t dispid, bool defaultValue) const;
    // The text last put under the dispid, or null when it holds none (no copy is made).
    const std::string* GetText(int32_t dispid) const;
    uint32_t GetColor(int32_t dispid, uint32_t defaultValue) const {
        return static_cast<uint32_t>(GetInt(dispid, static_cast<int32_t>(defaultValue)));
    }
    // A method by dispid: PaintTo is called through PaintTo below; the after-creation
    // dispid runs OnAfterCreate; others run the subclass's Invoke. True when handled.
    bool Call(int32_t dispid);

    // The common puts, through the kind's dispids (nothing where the kind has none).
    void SetWidth(int32_t pixels);
    void SetHeight(int32_t pixels);
    void SetBackColor(uint32_t color);
    void EnableUpdates(bool on);
    // Where the component placed the control (page pixels at the draw's scale); kept only.
    void MoveWindow(int32_t left, int32_t top, int32_t width, int32_t height);

    int32_t Width() const;
    int32_t Height() const;
    const SIoCompDispids& Dispids() const { return m_dispids; }

    // --- Painting --------------------------------------------------------------------------

    // Draws the control's picture with its top-left corner at (x, y) of the context, at
    // the width and height last put; without background when transparent. A context
    // without output, or a size not above 0, draws nothing.
    void PaintTo(CDC& dc, int32_t x, int32_t y, bool transparent);

    // --- Mouse, in the control's own pixels --------------------------------------------------

    // A mouse message (kMsgLButtonDown, kMsgMouseMove, kMsgLButtonUp, kMsgLButtonDblClk)
    // with its flags. A press the control takes keeps the mouse until the release
    // (HasCapture), as a window's capture would. True when the control used it.
    bool MouseMessage(uint32_t message, uint32_t flags, int32_t x, int32_t y);
    bool HasCapture() const { return m_bCapture; }

    // --- The change event ------------------------------------------------------------------

    // Set by the component when its class handles operator changes; not owned.
    CIoCompCtrlOwner* Owner = nullptr;
    // Whether a change was raised since the last call (and clears it). The component asks
    // after handing a message on, then runs its event path outside its lock.
    bool TakeChange();
    // The event handler: the owner's OnControlChanged when there is an owner.
    void OnControlEvent();

protected:
    // Subclass hooks. OnPut after a put was kept (the value is in Get); OnValueChanged
    // after it, when the put changed the value held (or was the dispid's first). Paint
    // draws at (0, 0) on a painter already moved to (x, y); curves as polygons and
    // polylines.
    virtual void OnPut(int32_t) {}
    virtual void OnValueChanged(int32_t) {}
    virtual void OnAfterCreate() {}
    virtual bool Invoke(int32_t) { return false; }
    virtual void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) = 0;
    // The default mouse handling takes nothing.
    virtual bool OnMouse(uint32_t, uint32_t, int32_t, int32_t) { return false; }
    // A value the control reports for a dispid nobody put (a position it keeps itself).
    virtual CtrlValue GetReported(int32_t) const { return {}; }
    // Called by the mouse handling when the operator changed the control's value.
    void RaiseChange() { m_bChanged = true; }
    // The back colour last put (0x00BBGGRR), or the default.
    uint32_t BackColor(uint32_t defaultValue) const;

private:
    const CtrlValue* Find(int32_t dispid) const;
    CtrlValue& SlotOf(int32_t dispid);

    SIoCompDispids m_dispids;
    std::vector<CtrlValue> m_table;                       // dispids below kTableDispids
    std::vector<std::pair<int32_t, CtrlValue>> m_others;  // the rest, in put order
    int32_t m_left = 0;
    int32_t m_top = 0;
    bool m_bCapture = false;
    bool m_bChanged = false;
};
