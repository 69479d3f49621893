#pragma once
#include <cstdint>

#include "components/text_component.h"

class CArchive;
class CChannelSpecifier;
class CDC;
class CValue;
struct SControlDialog;

// The push button: a face of one colour with a raised edge (sunken while held, when a
// click would run an action) and a bold, word-wrapped caption centred on it. A press runs
// the display base's click actions and the component events; the button does nothing of
// its own. Its font size is the display base's XSizeMin; the text component's colour
// lists and alignment stay in the archive unused.
class CButtonComponent : public CTextComponent {
    KV_DECLARE_SERIAL(CButtonComponent)

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kFaceColor = 13160660; // (212, 208, 200)

    CButtonComponent();
    ~CButtonComponent() override;

    // The value component's record, then the version (read back unchecked) and the two
    // colours.
    void Serialize(CArchive& ar) override;
    // The foreground pass only.
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    // Its own list in place of the value family's.
    void InitProperties() override;
    // The main and on-click pages; true after OK and after Cancel.
    bool EditProperties() override;

    uint32_t ForeColor = 0;
    uint32_t BackColor = kFaceColor;

protected:
    // The font height of the font size at the scale: the size's whole part times the scale,
    // less the scale plus one, each step truncated.
    int ButtonFontHeight(double scale) const;
    // The face with its edge; the caption is drawn by the caller.
    void DrawFace(CDC& dc, const CRect& rect, bool sunken);
    // A channel, variable or member the component's code can name, read into the value
    // (false when it cannot be read) or assigned the value (a failure is not reported).
    bool ReadTarget(CChannelSpecifier& target, CValue& value);
    // The fields every control dialog edits (the completion lists, colours, caption, font,
    // speed key and the target's text), to the dialog data and back after OK (the target
    // parsed again).
    void FillControlDialog(SControlDialog& dialog, const CChannelSpecifier& target) const;
    void TakeBackControlDialog(const SControlDialog& dialog, CChannelSpecifier& target);
    // The display base's cursor first; otherwise the hand while the last mouse position
    // lies inside the rectangle.
    bool HandOverRect(int32_t& cursor, uint32_t hitTest, uint32_t message);
    void WriteTarget(CChannelSpecifier& target, CValue& value);
};
