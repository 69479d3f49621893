#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/object_clone.h"
#include "expr/formula_list.h"
#include "expr/value.h"
#include "pages/component.h"

class CArchive;
class CColors;
class CDC;
class QImage;
struct SComponentSheet;

// The image component: a two-dimensional array, the value of an expression, shown as a
// picture. Every element becomes a block of screen pixels whose colour comes from a colour
// table of thresholds (shaded between neighbours or not), from the element itself as an
// RGB colour, or from single bits of the element (32 black-and-white pixels per number).
// Expressions give the pixels per element across and down and the first element shown.
// With a depth above 1 the picture's rows are the depth layers of the array's row 0.
//
// Ownership: the component owns its colour table and compiled forms.
//
// Threads: the page draws it on its drawing threads, one at a time under the page's draw
// lock; scripts change the colour table through "ClearColors" and "AddColor" under the
// component lock, which the draw holds while it reads the table. The picture is gathered
// into an image of the component's (reused from draw to draw) and painted in one step; it
// is replaced, sampled and painted under the component lock.
class CImageComponent : public CComponent {
    KV_DECLARE_SERIAL(CImageComponent)

public:
    static constexpr uint32_t kVersion = 3;

    CImageComponent();
    ~CImageComponent() override;

    // The component record, the version, the texts and flags (the y scale from version 2,
    // a version 1 record copying the x scale's text; the black-and-white flag from 3), then
    // the colour table. A failure empties the colour table and goes on to the caller.
    void Serialize(CArchive& ar) override;
    // The component's rebuild, then the five compiled forms are dropped.
    void Rebuild() override;
    // In the background passes only.
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    void InitProperties() override;
    // The "Image Component" dialog; true whether it ended with OK or Cancel.
    bool EditProperties() override;

    // The colour of one element (0x00BBGGRR): the value itself with RGBColor; white for an
    // empty table; else the entry at or above the value, the colour below it or a blend of
    // the two (Shaded). Takes no lock: the caller guards the table.
    uint32_t ColorForValue(double value) const;

    void FillSheet(SComponentSheet& sheet);
    void TakeBackSheet(SComponentSheet& sheet);

    // --- Fields (in the order the component keeps them) -----------------------------------

    int32_t Shaded = 1;
    int32_t BW = 0;
    std::string strExpression;
    CFormulaList m_compiledExpression;
    std::string strXScale;
    CFormulaList m_compiledXScale;
    std::string strYScale;
    CFormulaList m_compiledYScale;
    std::string strXOffset;
    CFormulaList m_compiledXOffset;
    std::string strYOffset;
    CFormulaList m_compiledYOffset;
    CObArray m_colors; // owned CColors, in ascending threshold order as scripts add them
    int32_t RGBColor = 0;

private:
    static int ClearColorsMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                                 int isAssignment);
    static int AddColorMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                              int isAssignment);
    void DeleteColors();
    void DropCompiledForms();
    // Samples the data into the picture of (width x height) pixels; the component lock held.
    void Sample(CValue& data, double xOffset, double yOffset, double xScale, double yScale, int width, int height);

    // What the picture was last sampled with.
    struct SSampling {
        bool valid = false;
        double xOffset = 0, yOffset = 0, xScale = 0, yScale = 0;
        int left = 0, top = 0;
        int32_t rgb = 0, shaded = 0, blackAndWhite = 0;
    };
    // Whether the picture already shows the data, settings and colour table of `now`
    // (the component lock held).
    bool SameSampling(const SSampling& now) const;
    void KeepSampling(const SSampling& now);

    // The drawing thread's scratch values and picture, kept so that a steady redraw reuses them.
    CValue m_data;
    CValue m_scratch;
    std::unique_ptr<QImage> m_picture;
    std::vector<const CColors*> m_entries; // the colour table during one draw
    SSampling m_sampled;
    uint32_t m_sampledRows = 0, m_sampledColumns = 0, m_sampledDepth = 0;
    std::vector<double> m_sampledNumbers;
    std::vector<std::string> m_sampledTexts;
    std::vector<std::pair<double, uint32_t>> m_sampledColors;
};
