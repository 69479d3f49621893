#pragma once
// The base of every instrument component: a page component whose picture a drawing control
// of the instrument kit paints (instruments/controls/). It makes the control on the first
// draw that finds none, puts the component's properties into it at every draw at the
// context's scale, lets it paint into the page's drawing context at the scaled rectangle,
// and hands mouse messages inside the rectangle to it in the control's own coordinates.
// It stores the two settings every instrument has: the back colour and transparency.
//
// How an instrument joins (the shape every subclass follows):
//   class CFooComponent : public CIoCompComponent {
//       KV_DECLARE_SERIAL(CFooComponent)
//       ...
//       void CreateControl() override { MakeControl<CFooCtrl>(handlesEvents); }
//       void ApplyPropertiesScaled(double scale) override {
//           if (auto* c = ControlAs<CFooCtrl>()) { c->PutInt(..); ... }
//       }
//   };
//   KV_IMPLEMENT_SERIAL(CFooComponent, CIoCompComponent, VERSIONABLE_SCHEMA | 1)
// The page factory finds the class by its registered name. InitProperties registers the
// members once; Serialize writes this base record first, then a version and the fields;
// Rebuild is this Rebuild followed by dropping compiled expressions; Draw (ordinary pass)
// rebuilds when marked, evaluates and puts into ControlAs<...>(), then calls this Draw.
// A class that handles operator changes passes handlesEvents = true and overrides
// OnControlChanged, which runs on the GUI thread with no lock of the component held;
// it reads the control through WithControl.
//
// Threads: Draw runs on whichever thread draws the page (under the page lock), the mouse
// and the dialogs on the GUI thread. The control pointer and the control's state are
// guarded by the component lock (re-entrant), held by Draw, ApplyProperties and the mouse
// forwarding, never while actions, event code or OnControlChanged run.
#include <cstdint>
#include <functional>
#include <memory>

#include "instruments/controls/io_comp_ctrl.h"
#include "pages/display_component_base.h"

class CArchive;
class CDC;
class QWidget;
struct SWindowMessage;

class CIoCompComponent : public CDisplayComponentBase, public CIoCompCtrlOwner {
    KV_DECLARE_SERIAL(CIoCompComponent)

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr int32_t kDefaultSize = 175;
    static constexpr uint32_t kDefaultBackColor = 0xB4B4B4;

    CIoCompComponent();
    // Deletes the control, then the display base.
    ~CIoCompComponent() override;

    // The component record (not the display base's), then the version (read unchecked),
    // BackColor and Transparent.
    void Serialize(CArchive& ar) override;
    // ApplyProperties, then the display base's rebuild.
    void Rebuild() override;
    // Ordinary pass only, visible and inside the clip: puts the properties at the context's
    // scale, makes the control when there is none, sets its size (and back colour when not
    // transparent) and lets it paint at the scaled rectangle.
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    // 175 x 175 at the top-left corner.
    void SetDefaultSize() override;
    // Mouse messages inside the rectangle: a press runs the click actions first; the message
    // goes to the control at the point relative to the rectangle's top-left corner and the
    // component is repainted; answers true. While the control holds the mouse after a
    // press, moves and the release reach it wherever they are. A press outside gives the
    // focus to the page view (through the focus handler). No control: false.
    bool FilterMessage(const SWindowMessage& message) override;

    // An operator's change on the control; nothing in the base.
    void OnControlChanged() override {}
    // Makes the class's control when there is none, then CreateControlWindow; nothing in
    // the base, which shows no control of its own.
    virtual void CreateControl() {}
    // ApplyPropertiesScaled at scale 1, under the component lock; true.
    virtual bool ApplyProperties();
    // Puts the component's properties into its control, pixel sizes multiplied by the
    // scale and truncated toward zero; nothing in the base. Called with the lock held.
    virtual void ApplyPropertiesScaled(double scale);

    // The creation step every CreateControl ends with: the control's own creation, then
    // ApplyProperties. On failure the control is dropped (the next draw tries again).
    bool CreateControlWindow();

    // Runs fn with the control (null when there is none) under the component lock.
    template <class F> auto WithControl(F&& fn) {
        CSingleLock lock(&m_componentLock, true);
        return fn(m_control.get());
    }
    bool HasControl();

    int32_t Transparent = 1;
    uint32_t BackColor = kDefaultBackColor;

protected:
    // Makes a control of kind T when there is none (its Owner this component when the class
    // handles operator changes) and runs CreateControlWindow.
    template <class T> void MakeControl(bool handlesEvents) {
        if (m_control) return;
        auto control = std::make_unique<T>();
        if (handlesEvents) control->Owner = this;
        m_control = std::move(control);
        CreateControlWindow();
    }
    // When the component is visible and its scaled rectangle inside the context's clip:
    // makes the control when there is none (CreateControl, then its after-creation call).
    // True when there is a control. A class whose draw puts values before the base's draw
    // calls it first, so that the first picture already shows them.
    bool MakeControlFor(CDC& dc);
    // The rectangle at the scale, each edge truncated toward zero.
    CRect ScaledRect(double scale) const;
    // The control when it is of kind T, else null. Called with the lock held.
    template <class T> T* ControlAs() { return dynamic_cast<T*>(m_control.get()); }
    CIoCompCtrl* Control() { return m_control.get(); }

private:
    // After a forwarded message raised a change: repaint, then the owner's handler.
    void RunControlEvent(CIoCompCtrlOwner* owner);

    std::unique_ptr<CIoCompCtrl> m_control; // guarded by the component lock
};

// What a press outside every instrument does to the page view: give it the keyboard focus.
// The windows install the handler (GUI thread); without one nothing happens.
void SetInstrumentFocusHandler(std::function<void(QWidget* window)> handler);
