/*
 * Puts a real drop-down list over a drawn combo box for as long as the user picks from it. The
 * component talks to a small wrapper, which passes calls on to a hidden Qt widget. A left press
 * shows the widget and opens its list; a pick goes back to the component, and closing the list
 * hides the widget again.
 */
#include "components/ui/component_combo_box.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>

#include "components/combo_box_component.h"
#include "components/ui/component_edit.h"
#include "document/global_accessors.h"
#include "pages/ui/control_view.h"
#include "shell/control_id.h"

namespace {

// The hosted face of one list; the widget may go with its parent window, after which
// every call does nothing.
class CHostedComboBoxUi : public CHostedComboBox {
public:
    explicit CHostedComboBoxUi(CComponentComboBox* box) : m_box(box) {}
    // The component's last owner may be a script or page-image thread: off the GUI thread
    // the list goes at the GUI thread's next turn, and no pick reaches the component
    // meanwhile.
    ~CHostedComboBoxUi() override {
        if (!m_box) return;
        // Cut first, because the widget may outlive this object until its deletion is carried out,
        // and its activated signal would still call the component.
        QObject::disconnect(m_box, nullptr, nullptr, nullptr);
        DeleteEditorWidget(m_box);
    }

    void ResetContent() override {
        if (m_box) m_box->clear();
    }
    void AddString(const std::string& text) override {
        if (m_box) m_box->addItem(QString::fromStdString(text));
    }
    void SelectExact(const std::string& text) override {
        if (m_box) m_box->SelectExact(QString::fromStdString(text));
    }
    std::string GetWindowText() const override { return m_box ? m_box->currentText().toStdString() : std::string(); }
    bool HasFocus() const override { return m_box && m_box->hasFocus(); }
    void Hide() override {
        // An open list stays: hiding the widget now would take the list away while the user is
        // choosing.
        if (m_box && !m_box->IsListOpen()) m_box->hide();
    }
    void Move(const CRect& r) override {
        // The height is fixed to the band, so only the position and the width of the rectangle
        // count.
        if (m_box) m_box->setGeometry(r.left, r.top, r.right - r.left, CComboBoxComponent::kBandHeight);
    }
    void SendMouse(const SWindowMessage& message, int32_t, int32_t) override {
        if (!m_box || message.message != kMsgLButtonDown) return;
        // Shown first, since a hidden widget can't take the focus and the list opens at the
        // widget's place.
        m_box->show();
        m_box->raise();
        m_box->setFocus();
        m_box->showPopup();
    }

private:
    QPointer<CComponentComboBox> m_box;
};

} // namespace

CComponentComboBox::CComponentComboBox(QWidget* parent, CComboBoxComponent& owner)
    : QComboBox(parent), m_owner(owner) {
    Named<QWidget>(this, kComboBox, "comboBox");
    hide();
    // The activated signal comes from user picks only, so the selection made by SelectExact is not
    // reported back as a choice.
    connect(this, qOverload<int>(&QComboBox::activated), this, &CComponentComboBox::OnActivated);
}

void CComponentComboBox::SelectExact(const QString& text) {
    const int index = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A text that is not in the list leaves the current selection alone.
    if (index >= 0) setCurrentIndex(index);
}

void CComponentComboBox::showPopup() {
    m_bListOpen = true;
    QComboBox::showPopup();
}

void CComponentComboBox::hidePopup() {
    // The flag stays set until the base has closed the list, so a Hide arriving meanwhile is
    // ignored. OnActivated ends in the same state, closed and hidden, so the order of the two does
    // not matter.
    QComboBox::hidePopup();
    m_bListOpen = false;
    hide();
}

void CComponentComboBox::OnActivated(int index) {
    m_owner.SelectChoice(index);
    m_bListOpen = false;
    hide();
}

QWidget* CHostedComboBoxesUi::PageView() {
    // The installed page view goes first; without one the current control view is used, and null
    // tells the caller that there is no window.
    if (m_pageView) return m_pageView.data();
    CControlView* view = nullptr;
    if (!GetControlView(view) || !view) return nullptr;
    return view;
}

void CHostedComboBoxesUi::FocusWindow(QWidget* window) {
    if (window) window->setFocus();
}

std::unique_ptr<CHostedComboBox> CHostedComboBoxesUi::Create(QWidget* window, CComboBoxComponent& owner) {
    if (!window) return nullptr;
    // A scrolling window shows the page in its client area.
    auto* area = qobject_cast<QAbstractScrollArea*>(window);
    // Coordinates are relative to the parent, so for a scrolling window the list must be a child
    // of the viewport and not of the frame around it.
    QWidget* parent = area ? area->viewport() : window;
    return std::make_unique<CHostedComboBoxUi>(new CComponentComboBox(parent, owner));
}

void InstallHostedComboBoxes(QWidget* pageView) {
    // One maker lives until the program ends, so the installed pointer stays valid; a later call
    // just gives it another page view.
    static CHostedComboBoxesUi maker;
    maker.SetPageView(pageView);
    SetHostedComboBoxes(&maker);
}
