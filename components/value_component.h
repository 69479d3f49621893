#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "components/component_expression.h"
#include "components/value_text.h"
#include "core/object_clone.h"
#include "expr/value.h"
#include "pages/display_component_base.h"
#include "pages/gdi_types.h"

class CArchive;
class CDC;
class CFont;
struct SComponentSheet;

// The value component: the value of an expression as text on a page, with an optional
// caption, a precision and units, in a bold font whose size may follow an expression,
// coloured by value through the display base's threshold lists, blinking or hidden by
// expressions. With value-to-text entries it shows the entry the value picks instead of
// the number. Align 0 sizes the component to its text (top left); 1 to 3 keep the
// rectangle and place the text left with padding, centred or right with padding.
//
// Ownership: the component owns the value-text entries and the font object.
//
// Threads: the page draws it on its drawing threads (the view at its scaling, web images
// at theirs), one at a time under the page's draw lock, which guards the draw state: the
// font cache, the measuring state and the rectangle it sizes, the draw value and text, the
// blink phase and the compiled expressions. The re-measure flag is set from the GUI
// thread. The value-text list is guarded by the display lock (scripts assign it on the
// descriptive text), and the archive step runs under it as well. The destructor stops the
// local threads before any member goes.
class CDisplayValueComponent : public CDisplayComponentBase {
    KV_DECLARE_SERIAL(CDisplayValueComponent)

public:
    // The version written after the value texts; versions 1 and 2 are read too.
    static constexpr uint32_t kVersion = 3;

    CDisplayValueComponent();
    // Stops the local threads, then deletes the font object and every value-text entry.
    ~CDisplayValueComponent() override;

    // The display base's record, the value texts, the version, caption, units, precision,
    // face, then Align (from version 2) and Padding (from version 3). A failure while
    // reading empties the value texts and goes on to the caller.
    void Serialize(CArchive& ar) override;
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    // A value draws in the foreground only (so do the date-time and edit-box values).
    bool DrawsOnBackground() const override { return false; }
    void InitProperties() override;
    // The display property sheet with the main, colour, size and on-click pages; true after OK.
    bool EditProperties() override;
    // Sizing handles only where the rectangle is the user's.
    bool CanResize() override { return Align != 0; }
    // The next draw measures the text again (Align 0).
    void RefreshAutoSize() override;

    // --- Fields (in the order the component keeps them) -----------------------------------

    std::string strCaption;
    std::string strUnits = "V";
    uint32_t Precision = 3;
    CObArray m_valueTexts; // owned CStrings, in list order
    std::string strFontName = "Arial";
    int32_t Align = 0;
    int32_t Padding = 2;
    std::unique_ptr<CFont> m_font; // the font last created for drawing
    float m_fLastFontSize = -1;    // negative: no font made yet
    std::string m_strLastFontName;
    float m_fLastTextLength = -1; // negative: never measured
    std::atomic<int32_t> m_bRemeasure{0};

protected:
    // The font of height `height` (page pixels at the draw's scale) and face strFontName,
    // made anew only when the height or the face changed (then `forceMeasure` is set);
    // selected into the context. Answers the font selected before.
    CFont* SelectCachedFont(CDC& dc, double height, bool& forceMeasure);

    // The value, blink, visibility and size expressions evaluated as the draw takes them.
    struct SDrawValues {
        bool failed = false; // the value expression failed
        double blink = 0;
        double visible = 1.0;
        double size = 0;
    };
    void EvaluateDrawValues(CValue& value, SDrawValues& values, bool withValue);

    // The members the value family registers alike, in their order: the blink, visibility
    // and size expressions and the size limits; the value members add the expression, the
    // two colour functions, the outline, the caption and the face.
    void AddVisibilityAndSizeMembers();
    void AddValueMembers();

    // The font height for a size at the scale: the size within XSizeMin ... XSizeMax,
    // then size * scale - scale + 1 (the size itself at scale 1).
    double FontHeight(double size, double scale) const;

    // Copies the fields the value family's sheets edit into the data (under the display
    // lock) and takes them back after OK: the actions are reset and the component marked
    // for rebuild, which drops the compiled forms at the next draw. The descriptive text
    // takes the value texts back, the value component the units and precision.
    void FillSheet(SComponentSheet& sheet);
    void TakeBackSheet(SComponentSheet& sheet, bool withValueTexts, bool withUnits);
    // Runs the installed sheet; false without one or after Cancel.
    static bool RunSheet(SComponentSheet& sheet);

    static void DrawErrorCross(CDC& dc, const CRect& rect);

    // The drawing thread's value and text, kept so that a steady redraw reuses them.
    CValue m_drawValue;
    CValue m_drawResult;
    std::string m_text;
    SFormattedNumber m_formatted;
    // The expression's channel row when it is one, read without resolving its name.
    SComponentRowRead m_expressionRow;

private:
    void DeleteValueTexts();
    static void FrameOutline(CDC& dc, const CRect& rect, uint32_t color);
};
