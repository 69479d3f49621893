/*
 * Builds the title, the button row, the grid's placeholder and the refresh timer, and leaves the
 * row contents and the commands to subclasses. SetUpView must run before ShowRows, because the
 * grid does not exist until then. Button clicks reach RunCommand with the button's id, and timer
 * ticks reach OnRefreshTimer. The constructor only sets the timer's interval; ResumeView starts
 * it.
 */
#include "shell/summary_view.h"

#include <QFrame>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>

#include "shell/controls/summary_grid.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "core/resource_text.h"

namespace {

// The id is both the control's number and the command passed to RunCommand; the name is the
// control's readable name.
struct SButton {
    int id;
    const char* name;
    const char* text;
};

// The order here is the order on screen, left to right. The mnemonics must stay distinct:
// Duplicate uses U because Delete has D.
constexpr SButton kButtons[CSummaryView::kButtonCount] = {
    {CSummaryView::kAdd, "add", "&Add"},          {CSummaryView::kDuplicate, "duplicate", "D&uplicate"},
    {CSummaryView::kRename, "rename", "&Rename"}, {CSummaryView::kDelete, "remove", "&Delete"},
    {CSummaryView::kBegin, "begin", "&Begin"},    {CSummaryView::kEnd, "end", "&End"},
};

// The template's places, in pixels: the title, the button row and the grid's top edge.
constexpr int kMargin = 7, kTitleHeight = 20, kButtonTop = 32, kButtonWidth = 75, kButtonHeight = 23,
              kButtonGap = 6, kGridTop = 62;

} // namespace

CSummaryView::CSummaryView(QWidget* parent) : CFrameView(parent) {
    Named(this, kViewId, "summary");
    m_title = new QLabel(ResourceText(26144, "Channel:"), this);
    Named(m_title, kTitle, "title");
    m_title->setGeometry(kMargin, kMargin, 400, kTitleHeight);
    for (int i = 0; i < kButtonCount; ++i) {
        const SButton& button = kButtons[i];
        m_buttons[i] = new CDialogButton(this, button.text);
        Named(m_buttons[i], button.id, button.name);
        // Each button starts 81 pixels after the one before: the third, i = 2, is at 7 + 2 * 81 =
        // 169.
        m_buttons[i]->setGeometry(kMargin + i * (kButtonWidth + kButtonGap), kButtonTop, kButtonWidth,
                                  kButtonHeight);
        connect(m_buttons[i], &QPushButton::clicked, this, [this, id = button.id] { RunCommand(id); });
    }
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    Named(frame, kGridPlace, "items");
    frame->setGeometry(0, kGridTop, 400, 200);
    m_placeholder = frame;
    m_timer = new QTimer(this);
    Named(m_timer, kRefreshTimer, "refresh");
    m_timer->setInterval(kRefreshPeriod);
    connect(m_timer, &QTimer::timeout, this, [this] { OnRefreshTimer(); });
}

CSummaryView::~CSummaryView() = default;

// A repeated call keeps the grid that is already there.
void CSummaryView::SetUpView() {
    if (m_grid) return;
    m_grid = new CSummaryGrid(this);
    m_grid->AttachGrid(m_placeholder);
    PlaceGrid();
}

void CSummaryView::StopRefreshTimer() { m_timer->stop(); }

void CSummaryView::ResumeView() {
    if (m_grid) m_timer->start();
}

void CSummaryView::PlaceGrid() {
    if (!m_grid) return;
    const int top = m_grid->y();
    // Only the width and height follow the view. With its top at 62 in a view 300 high, the grid
    // gets 238; a view shorter than 62 gives 0 instead of a negative height.
    m_grid->setGeometry(0, top, width(), std::max(0, height() - top));
}

void CSummaryView::resizeEvent(QResizeEvent* event) {
    CFrameView::resizeEvent(event);
    // A resize may come before SetUpView; PlaceGrid then does nothing.
    PlaceGrid();
}

void CSummaryView::EnableButtons(bool local) {
    for (int i = 0; i < kButtonCount; ++i)
        m_buttons[i]->setEnabled(local || kButtons[i].id == kBegin || kButtons[i].id == kEnd);
}

void CSummaryView::ShowRows(const std::vector<std::string>& names, const std::vector<std::string>& states) {
    m_grid->SetNumberRows(static_cast<int>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        const int row = static_cast<int>(i);
        // A name without a state gets an empty text, and so the running colour. The reference
        // keeps the temporary string alive for this pass of the loop.
        const std::string& state = i < states.size() ? states[i] : std::string();
        m_grid->Table().SetText(0, row, names[i]);
        m_grid->Table().SetText(1, row, state);
        // rfind from position 0 tests the beginning only: "Stopped" matches, "Not Stopped" does
        // not.
        m_grid->Table().Cell(1, row)->textColor = state.rfind("Stop", 0) == 0 ? kStoppedColor : kRunningColor;
    }
}
