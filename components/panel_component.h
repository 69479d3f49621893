#pragma once
#include <cstdint>

#include "pages/display_component_base.h"

class CArchive;
class CDC;

// The panel component: a filled rectangle with an optional raised or sunken edge, drawn in
// the page's background passes so that the other components lie on top of it. It carries
// click actions; its colour lists, expressions and size limits are unused.
class CPanelComponent : public CDisplayComponentBase {
    KV_DECLARE_SERIAL(CPanelComponent)

public:
    static constexpr uint32_t kVersion = 1;

    CPanelComponent();
    ~CPanelComponent() override;

    // The display base's record, the version (read back unchecked), the colour and the two
    // edge flags.
    void Serialize(CArchive& ar) override;
    // Only in the background and full-background passes.
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    void InitProperties() override;
    // The panel and on-click pages; true whether the sheet ended with OK or Cancel.
    bool EditProperties() override;

    uint32_t BackColor = 13160660; // 0x00BBGGRR: (212, 208, 200)
    int32_t DrawEdge = 1;
    int32_t RaisedEdge = 1;
};
