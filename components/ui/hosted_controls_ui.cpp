// The window library makes the editors that the edit boxes and the date and time
// component lay over the page windows.
#include <QAbstractScrollArea>

#include "components/hosted_controls.h"
#include "components/ui/component_date_time_ctrl.h"
#include "components/ui/component_edit.h"
#include "document/global_accessors.h"
#include "pages/ui/control_view.h"

namespace {

class CHostedControlsUi : public CHostedControls {
public:
    QWidget* HostOf(QWidget* window) override {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(window)) return area->viewport();
        return window;
    }

    QWidget* PageViewHost() override {
        CControlView* view = nullptr;
        if (!GetControlView(view) || !view) return nullptr;
        return view->viewport();
    }

    void FocusWindow(QWidget* window) override {
        // The client area of a scrolling window hands the focus to the window itself.
        if (QWidget* parent = window->parentWidget(); parent && HostOf(parent) == window) window = parent;
        window->setFocus(Qt::MouseFocusReason);
    }

    std::unique_ptr<CHostedEdit> CreateEdit(QWidget* host, uint32_t style, CHostedEditOwner& owner) override {
        if (!host) return nullptr;
        return std::make_unique<CComponentEdit>(host, style, owner);
    }

    std::unique_ptr<CHostedDateTime> CreateDateTime(QWidget* host, bool timePicker,
                                                    CHostedDateTimeOwner& owner) override {
        if (!host) return nullptr;
        return std::make_unique<CComponentDateTimeCtrl>(host, timePicker, owner);
    }
};

// Installed as the library loads.
const bool g_installed = [] {
    static CHostedControlsUi controls;
    SetHostedControls(&controls);
    return true;
}();

} // namespace
