#pragma once
#include <cstdint>

#include "components/button_component.h"
#include "components/drawn_scroll_bar.h"
#include "expr/channel_specifier.h"

class CArchive;
class CDC;
struct SControlDialog;

// The spin button: two arrow halves, stacked (vertical) or side by side; each click on a
// half adds or takes away the interval from the set channel (a channel, variable or any
// assignable name), once per click. It keeps the button's colours (ForeColor the arrows,
// BackColor the faces), caption, font and speed key, draws no caption and runs neither
// click actions nor the component's mouse events.
class CSpinButtonComponent : public CButtonComponent {
    KV_DECLARE_SERIAL(CSpinButtonComponent)

public:
    static constexpr uint32_t kVersion = 2;

    CSpinButtonComponent();
    ~CSpinButtonComponent() override;

    // The button's record, the version, the interval, Vertical (from version 2; older
    // ones stay vertical) and the set channel.
    void Serialize(CArchive& ar) override;
    // Parses the set channel again, then the display base's rebuild.
    void Rebuild() override;
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    void InitProperties() override;
    // "Spin Button Properties"; true after OK and after Cancel.
    bool EditProperties() override;
    // A press holds the half under it; the release on that half steps the set channel.
    bool OnLButtonDown(uint32_t flags, int32_t x, int32_t y) override;
    bool OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string& pageName) override;
    bool OnMouseMove(uint32_t flags, int32_t x, int32_t y) override;
    bool OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message) override;

    // The halves of a device rectangle: upper and lower, or left and right.
    static void Halves(const CRect& rect, bool vertical, CRect& first, CRect& second);

    int32_t Vertical = 1;
    int32_t m_bFirstPressed = 0;
    int32_t m_bSecondPressed = 0;
    CRect m_firstHalf;  // from the last draw
    CRect m_secondHalf; // from the last draw
    double Interval = 1.0;
    CChannelSpecifier m_setChannel;

protected:
    // The set channel's number; false when it cannot be read.
    bool ReadSetChannel(double& number);
    void WriteSetChannel(double number);
    // The members both kinds register first (colours, caption, font) and last (the script
    // variables).
    void AddFaceMembers();
    void AddScriptVariables();
    // The dialog fields both kinds share, to and from the dialog data.
    void FillDialog(SControlDialog& dialog);
    void TakeBackDialog(const SControlDialog& dialog);

private:
    // Adds the signed interval to the set channel (nothing when it cannot be read).
    void Step(double amount);
};

// The scroll bar: a self-drawn scroll bar whose position follows the set channel; every
// movement (arrow steps, repeats, page steps, each move of a drag) writes the new value
// back. It is vertical when the rectangle is narrower than it is tall; the spin button's
// interval is its step and the spin button's Vertical is not used.
class CScrollBarComponent : public CSpinButtonComponent {
    KV_DECLARE_SERIAL(CScrollBarComponent)

public:
    static constexpr uint32_t kVersion = 1;

    CScrollBarComponent();
    ~CScrollBarComponent() override;

    // The spin button's record, the version, the range and the two colours.
    void Serialize(CArchive& ar) override;
    // The range, colours, step, rectangle and the set channel's value go to the drawn
    // scroll bar, which draws; nothing for an empty range.
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    void InitProperties() override;
    // "ScrollBar Properties"; true after OK and after Cancel.
    bool EditProperties() override;
    // Inside the rectangle: handed to the drawn scroll bar (the release after the set
    // channel's value was loaded into it); outside nothing.
    bool OnLButtonDown(uint32_t flags, int32_t x, int32_t y) override;
    bool OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string& pageName) override;
    bool OnMouseMove(uint32_t flags, int32_t x, int32_t y) override;
    bool OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message) override;

    // The drawn scroll bar's callback: a changed value is written to the set channel (1);
    // a repaint request redraws the component.
    static int32_t OnDrawnNotify(int32_t code, void* component, int32_t argument);

    double RangeMax = 100.0;
    double RangeMin = 0.0;
    uint32_t TrackColor = KvRgb(230, 230, 230);
    uint32_t TrackerColor = KvRgb(212, 208, 200);
    CDrawnScrollBar m_scrollBar;

private:
    // The set channel's value into the drawn scroll bar (left as it is when unreadable).
    void LoadValue();
};
