// The windows' side of the graph's interaction, put in for the graph when the windows
// library loads: the screen-to-page conversion of the page view, the graph's context menus
// (their commands go through the page view to the focused graph, the analysis tools' to the
// main frame), the status pane and the images of the graph's three cursors.
#include "graphs/ui/graph_interaction_ui.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <utility>

#include "core/command_line.h"
#include "document/control_doc.h"
#include "document/global_accessors.h"
#include "graphs/graph_interaction.h"
#include "graphs/ui/analysis_tools.h"
#include "pages/component.h"
#include "pages/ui/control_view.h"
#include "shell/control_id.h"
#include "shell/frame_services.h"
#include "shell/ui_text.h"

using namespace graph_ui;

namespace {

bool IsGraphCommand(int id) {
    return id >= 3000 && id <= 3999;
}

bool IsAnalysisCommand(int id) {
    return id >= kFirstAnalysisCommand && id <= kLastAnalysisCommand;
}

// The readable names of the menus' entries; the analysis tools are named after their texts.
constexpr std::pair<int, const char*> kCommandNames[] = {
    {kCapture, "capture"}, {kFreezeY, "freezeY"}, {kExportPrint, "exportPrint"},
    {kZoomInHorizontal, "zoomInHorizontal"}, {kZoomInVertical, "zoomInVertical"}, {kZoomInBoth, "zoomInBoth"},
    {kZoomOutHorizontal, "zoomOutHorizontal"}, {kZoomOutVertical, "zoomOutVertical"},
    {kZoomOutBoth, "zoomOutBoth"}, {kMarkerAAdd, "markerAAdd"}, {kMarkerAClear, "markerAClear"},
    {kMarkerBAdd, "markerBAdd"}, {kMarkerBClear, "markerBClear"}, {kPeakMarkerAAdd, "peakMarkerAAdd"},
    {kPeakMarkerAClear, "peakMarkerAClear"}, {kPeakMarkerBAdd, "peakMarkerBAdd"},
    {kPeakMarkerBClear, "peakMarkerBClear"}, {kZoomPrevious, "zoomPrevious"},
    {kAutoScaleBoth, "autoScaleBoth"}, {kZoomInTime, "zoomInTime"},
    {kZoomOutTime, "zoomOutTime"}, {kMakeNaNRange, "makeNaNRange"}, {kMakeNaNMarkerA, "makeNaNMarkerA"},
    {kProperties, "properties"}, {kAutoScaleX, "autoScaleX"}, {kAutoScaleY, "autoScaleY"},
    {kAutoScaleFromBoth, "autoScaleFromBoth"}, {kAutoScaleFromX, "autoScaleFromX"},
    {kAutoScaleFromY, "autoScaleFromY"}, {kFreezeX, "freezeX"}, {kFreezeBoth, "freezeBoth"}
};

QString CommandName(const SMenuItem& item) {
    for (const auto& [id, name] : kCommandNames)
        if (id == item.id) return QString::fromLatin1(name);
    return NameFromText(QString::fromLatin1(item.text));
}

void AddItems(QMenu& menu, std::span<const SMenuItem> items, size_t& at, CControlDoc* document) {
    while (at < items.size()) {
        const SMenuItem& item = items[at++];
        switch (item.id) {
        case kEndSubmenu: return;
        case kSeparator: menu.addSeparator(); break;
        case kSubmenu: {
            QMenu* sub = menu.addMenu(ResourceText(MenuResourceId(&menu), item.text));
            sub->setObjectName(item.text);
            AddItems(*sub, items, at, document);
            break;
        }
        default: {
            QAction* action = Named(menu.addAction(ResourceText(MenuResourceId(&menu), item.text)), item.id,
                                    CommandName(item));
            action->setData(item.id);
            if (IsGraphCommand(item.id)) UpdateGraphCommandAction(*action, document);
            break;
        }
        }
    }
}

// Our own pictures, 32 x 32 with the hot spot in the middle: a magnifier over the zoom box,
// four arrows (outlined: ready to pan; filled: panning).
QPixmap CursorPicture(int32_t id) {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2));
    if (id == kCursorOverBox) {
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPoint(13, 13), 8, 8);
        painter.drawLine(19, 19, 28, 28);
        painter.drawLine(9, 13, 17, 13);
        painter.drawLine(13, 9, 13, 17);
        return picture;
    }
    painter.setBrush(id == kCursorPanning ? QBrush(Qt::black) : QBrush(Qt::white));
    painter.drawLine(16, 4, 16, 28);
    painter.drawLine(4, 16, 28, 16);
    const QPolygon heads[] = {QPolygon({QPoint(16, 1), QPoint(11, 7), QPoint(21, 7)}),
                              QPolygon({QPoint(16, 31), QPoint(11, 25), QPoint(21, 25)}),
                              QPolygon({QPoint(1, 16), QPoint(7, 11), QPoint(7, 21)}),
                              QPolygon({QPoint(31, 16), QPoint(25, 11), QPoint(25, 21)})};
    for (const QPolygon& head : heads) painter.drawPolygon(head);
    return picture;
}

const bool kHooksInstalled = [] {
    SetScreenToViewHook([](int32_t& x, int32_t& y) {
        CControlView* view = nullptr;
        if (!GetControlView(view) || !view) return false;
        const QPoint client = view->viewport()->mapFromGlobal(QPoint(x, y));
        x = client.x();
        y = client.y();
        return true;
    });
    SetMenuHook([](int menuId, int32_t screenX, int32_t screenY) { RunGraphMenu(menuId, screenX, screenY); });
    // The page view writes the mouse's page position into the pane after the components
    // saw the move: the graph's read-out is written once that event is handled, so that it
    // is what the pane shows.
    SetStatusTextHook([](const std::string& text) {
        IFrameServices* frame = IFrameServices::Get();
        if (!frame) return;
        QMetaObject::invokeMethod(
            frame->Window(), [text] {
                if (IFrameServices* current = IFrameServices::Get())
                    current->SetStatusPaneText(QString::fromStdString(text));
            },
            Qt::QueuedConnection);
    });
    for (const int32_t id : {kCursorOverBox, kCursorPanReady, kCursorPanning})
        CControlView::RegisterAppCursor(id, [id] { return QCursor(CursorPicture(id), 16, 16); });
    return true;
}();

} // namespace

void UpdateGraphCommandAction(QAction& action, CControlDoc* document) {
    SCommandState state;
    state.id = static_cast<uint32_t>(action.data().toInt());
    const bool handled = document && document->OnUpdatePageCommand(state);
    action.setEnabled(handled && state.enabled);
    if (handled && !state.text.empty()) action.setText(QString::fromStdString(state.text));
}

std::unique_ptr<QMenu> MakeGraphMenu(int menuId, QWidget* owner) {
    CControlDoc* document = nullptr;
    CControlView* view = nullptr;
    if (GetControlView(view) && view) document = &view->Document();
    auto menu = std::make_unique<QMenu>(owner);
    const char* name = menuId == kMenuDevelopment ? "developmentMenu"
                       : menuId == kMenuRuntime   ? "runtimeMenu"
                                                  : "zoomMenu";
    Named(menu.get(), menuId, name);
    const std::span<const SMenuItem> items = ContextMenu(menuId);
    size_t at = 0;
    AddItems(*menu, items, at, document);
    return menu;
}

void RunGraphCommand(int id) {
    if (IsGraphCommand(id)) {
        CControlView* view = nullptr;
        if (GetControlView(view) && view) view->RunCommand(id);
        return;
    }
    if (!IsAnalysisCommand(id)) return;
    if (IFrameServices* frame = IFrameServices::Get()) {
        if (QAction* command = frame->Command(id)) {
            command->trigger();
            return;
        }
    }
    if (!IsRuntimeMode()) RunAnalysisTool(id);
}

void RunGraphMenu(int menuId, int32_t screenX, int32_t screenY) {
    CControlView* view = nullptr;
    if (!GetControlView(view) || !view) return;
    std::unique_ptr<QMenu> menu = MakeGraphMenu(menuId, view);
    // The menu key gives no point: the menu opens where the mouse is.
    const QPoint at = screenX < 0 ? QCursor::pos() : QPoint(screenX, screenY);
    int chosen = 0;
    {
        CControlView::CComponentMenuScope scope;
        if (const QAction* action = menu->exec(at)) chosen = action->data().toInt();
    }
    if (chosen) RunGraphCommand(chosen);
}
