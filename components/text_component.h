#pragma once
#include "components/descriptive_text_component.h"

// The text component: a fixed text word-wrapped in the component's rectangle, left,
// centred or right, in one text colour on one background colour. It keeps its text as
// the only value-text entry, its alignment word ("Left", "Center", "Right", compared
// without case) in strExpression, and its colours as the first entries of the colour
// lists; it evaluates no value. A text hidden by its visibility expression still runs its
// click actions. The archive form is the value component's.
class CTextComponent : public CDisplayStringComponent {
    KV_DECLARE_SERIAL(CTextComponent)

public:
    CTextComponent();
    ~CTextComponent() override;

    // Under the display lock for the whole draw.
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    void InitProperties() override;
    // The display property sheet with the text and on-click pages.
    bool EditProperties() override;
    bool CanResize() override { return true; }
};
