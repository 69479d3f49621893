#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "components/hosted_controls.h"
#include "components/value_component.h"
#include "expr/channel_specifier.h"

class CArchive;
class CDC;

// The text an edit box sends: contents longer than one character lose one trailing line
// feed and then one trailing carriage return ("\r\n", "\n" or "\r"); one character is sent
// as it is.
std::string SubmittedText(const std::string& contents);

// The edit boxes: a caption, a sunken box with the contents, optional units and an
// optional Set button, through which an operator types a text and sends it to a target (a
// channel, variable or other assignable name). While the operator edits, a hosted editor
// (hosted_controls.h) lies over the box in the page view, or, for a popup page window, a
// second editor in that window. The text goes to the target on Enter (single line), on
// leaving the box, on the Set button and on a "Submit" action, unless the read-only
// expression is not 0. The three kinds differ in the editor's style, the drawn text (a
// "*" per character for passwords) and the archive tail.
//
// Threads: drawing, message routing, the editors' notifications, the Set button, Submit
// and the properties dialog run on the GUI thread, the editors' steps only in a page
// window's own paint. The contents are also written by "UpdateEdits" from script threads:
// the contents lock guards them (never held while anything else is called, so it comes
// after the page's draw lock, as every lock of a component's own: pages/component.h). The
// colour lists are guarded by the display lock. The component is destroyed on the GUI thread,
// where its editors go.
class CEditBoxComponent : public CDisplayValueComponent, protected CHostedEditOwner {
    KV_DECLARE_SERIAL(CEditBoxComponent)

public:
    static constexpr uint32_t kVersion = 4;

    CEditBoxComponent();
    ~CEditBoxComponent() override;

    // The value component's form, then the version, contents, set on exit, Set button, set
    // on Submit, the button's caption, the target as text (versions 1 and 2 take the
    // target from it), the colour expression, only-if-changed (2), the target (3), the
    // auto-update flag (4), and the read-only text and background lists. Loading empties
    // the contents.
    void Serialize(CArchive& ar) override;
    // The outer rectangle of the last draw is repainted.
    bool Invalidate() override;
    // The display base's rebuild; the colour expression compiles again.
    void Rebuild() override;
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    void InitProperties() override;
    bool EditProperties() override;
    // The submit: with `pressed` nothing (false); read-only, nothing (true); otherwise the
    // contents (SubmittedText) as a text value to the target, as a script assignment in the
    // component's scope would; a failed assignment is not reported.
    bool OnClick(const std::string& text, bool pressed) override;
    // The contents from the target: its text, or its number formatted; kept when the
    // target cannot be read. Any thread.
    bool UpdateEdit() override;
    // The Set button only.
    bool OnLButtonDown(uint32_t flags, int32_t x, int32_t y) override;
    bool OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string& pageName) override;
    // Every edit box is 16 pixels high when made.
    void SetDefaultSize() override;
    // Submits whatever DoOnSubmit holds.
    void Submit() override;
    // Takes the component focus and a click at its bottom-right pixel in the page view.
    bool SetFocus() override;
    // Mouse messages inside the rectangle go to the editor of the window they came to
    // (the page view's, or the popup window's, made on first use); a press outside gives
    // the window the keyboard focus. Key messages are not read: the focused editor takes
    // its keys itself.
    bool RouteMessage(const SWindowMessage& message, QWidget* window) override;

    // The contents (any thread).
    std::string Contents() const;
    void SetContents(const std::string& text);

    // --- Fields (in the order the component keeps them) -----------------------------------

    uint32_t m_editStyle = CHostedControls::kMultiLineStyle;
    std::unique_ptr<CHostedEdit> m_viewControl;  // GUI thread
    std::unique_ptr<CHostedEdit> m_popupControl; // GUI thread
    int32_t m_bPopupActive = 0;
    int32_t m_bPassword = 0;
    CRect m_outerRect;
    CObArray m_invalidBackColors; // owned CColors: background while read-only
    CObArray m_invalidForeColors; // owned CColors: text while read-only
    CChannelSpecifier SetChannel;
    int32_t DoOnCR = 0;
    int32_t DoOnSet = 0;
    int32_t DoOnSubmit = 0; // kept and edited; a Submit action submits whatever it holds
    int32_t OnlyIfChanged = 1;
    std::string strSetButtonCaption;
    int32_t m_bWasActive = 0;
    int32_t m_bActive = 0; // one of the editors had the keyboard focus at the last window paint
    std::string strColorExpression;
    CFormulaList m_compiledColor;
    CRect m_setButtonRect;
    int32_t m_bEditable = 1;
    int32_t m_bAutoUpdate = 0;

protected:
    // The editor's notifications.
    void OnEditText(const std::string& text) override;
    void OnEditEnter(CHostedEdit& edit) override;

    // The archive tails of the single-line and password kinds.
    static void SerializeTailWord(CArchive& ar);

private:
    static int ContentsMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                              int isAssignment);
    static int InvalidForeColorMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                                      int isAssignment);
    static int InvalidBackColorMember(CChannelSpecifier& spec, CValue& value, std::string& error, void* owner,
                                      int isAssignment);

    // The editor that was active: the popup editor while it was, else the page view's.
    CHostedEdit* ActiveControl() const;
    bool SubmitsOnExit(CHostedEdit* control) const;
    // The editors' steps of a window paint.
    void LeaveIfFocusMoved();
    void PlaceControls(QWidget* window, const CRect& rect, const CDC& dc, uint32_t back, uint32_t text);
    void GiveFont(CHostedEdit& control) const;
    // The Set button's repaint: the component and the button.
    void InvalidateWithButton();

    mutable std::mutex m_contentsLock;
    std::string m_strContents; // guarded by m_contentsLock
    // The colours of the last draw, for an editor made later.
    uint32_t m_activeBack = 0xFFFFFF, m_activeText = 0;
    uint32_t m_readOnlyBack = 0xFFFFFF, m_readOnlyText = 0;
};

// The single-line kind: its own style and one tail word.
class CSingleEditBoxComponent : public CEditBoxComponent {
    KV_DECLARE_SERIAL(CSingleEditBoxComponent)

public:
    static constexpr uint32_t kTailVersion = 1;
    CSingleEditBoxComponent();
    void Serialize(CArchive& ar) override;
};

// The password kind: a "*" per character, a second tail word, and an empty contents text
// in the archive (the password is never stored or shown).
class CPasswordEditBoxComponent : public CSingleEditBoxComponent {
    KV_DECLARE_SERIAL(CPasswordEditBoxComponent)

public:
    CPasswordEditBoxComponent();
    void Serialize(CArchive& ar) override;
};
