#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "components/hosted_combo_box.h"
#include "components/radio_component.h"

class CDC;

// The combo box: the radio's choices in a drop-down list. The page shows its closed look
// (a white band with the current text); a press in its top strip lays the hosted list
// over the page window (the page view's own, or one per popup page window) and opens it;
// picking an entry assigns that choice's value to the target and shows its translated
// prompt as the contents. A new one offers "Combo0", "Combo1" and "Combo2".
class CComboBoxComponent : public CRadioComponent {
    KV_DECLARE_SERIAL(CComboBoxComponent)

public:
    // The band painted with the current text, and the strip a press opens the list in.
    static constexpr int32_t kBandHeight = 24;
    static constexpr int32_t kStripHeight = 20;

    CComboBoxComponent();
    ~CComboBoxComponent() override;

    // The check box's, then the rebuild mark.
    void OnMemberChanged() override;
    // The display base's rebuild, then both lists filled with the translated prompts and
    // the entry equal to the contents selected.
    void Rebuild() override;
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    void InitProperties() override;
    // "Radio Button Properties" without the font rows; true after OK and after Cancel.
    bool EditProperties() override;
    // The first choice matching the target becomes the contents (nothing when the target
    // cannot be read); the next draw rebuilds.
    bool UpdateEdit() override;
    // Nothing: the list takes the mouse.
    bool OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string& pageName) override;
    // The hand over the top strip.
    bool OnSetCursor(int32_t& cursor, uint32_t hitTest, uint32_t message) override;
    void OnAddToPage() override;
    // A mouse message in the top strip goes to the list of that window; a press below it
    // gives the window the focus.
    bool RouteMessage(const SWindowMessage& message, QWidget* window) override;

    // A list picked the entry: the contents become its translated prompt, both lists
    // select it, and the choice's value is assigned to the target. An index outside the
    // choices does nothing.
    void SelectChoice(int index);

    std::string m_strContents;
    // The lists; null until a window library made them.
    CHostedComboBox* ViewList() const { return m_view.get(); }
    CHostedComboBox* PopupList() const { return m_popup.get(); }

private:
    // Makes the page view's list when there is a maker and a page view.
    CHostedComboBox* EnsureViewList();
    void FillList(CHostedComboBox& list);
    // The text of the closed look.
    std::string ShownText();

    uint64_t m_nTranslationSeen = 0;
    std::unique_ptr<CHostedComboBox> m_view;
    std::unique_ptr<CHostedComboBox> m_popup;
    QWidget* m_popupWindow = nullptr;
};
