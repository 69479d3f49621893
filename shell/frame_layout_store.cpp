/*
 * Captures the main window's bars and geometry as named values under a per-layout key and rebuilds
 * them from there. Save reads the live widgets at once and posts the finished values to the I/O
 * object, while Load and RestoreWindowPlacement read the settings store directly. Runtime and full
 * screen each keep their own in-memory snapshot, which has to be taken before HideAllBars runs.
 * m_base tells which layout is active, and m_windowRect holds the geometry that leaving full
 * screen applies.
 */
#include "shell/frame_layout_store.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/command_line.h"
#include "platform/settings_store.h"
#include "shell/control_id.h"
#include "shell/frame_command_table.h"
#include "shell/frame_io.h"

namespace {

// Where a layout base lives in the per-user profile.
std::string LayoutKey(const char* base) {
    return std::string("\\CurrentUser\\Software\\Kelvara\\Kelvara\\") + base;
}

// The object name of the user toolbar with that index, for the saved layout.
std::string UserToolbarKey(int index) {
    // Slots count from 0 but names from 1: index 0 gives "UserToolbar1". Save and Load must build
    // the same name to find each other's values.
    return "UserToolbar" + std::to_string(index + 1);
}

// The ids of the bar's commands (the customize button is none).
QString CommandList(const QToolBar* toolbar) {
    QStringList ids;
    // Bar order is kept, so ids 5 and 12 give "5,12"; a bar without commands gives an empty text,
    // which Load takes as a bar to empty.
    for (const QAction* action : toolbar->actions())
        if (const int id = ControlIdOf(action); id >= 0) ids << QString::number(id);
    return ids.join(',');
}

QByteArray Bytes(const std::string& data) {
    // The explicit length keeps zero bytes inside the binary state from cutting it short.
    return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
}

} // namespace

CFrameLayoutStore::CFrameLayoutStore(QMainWindow& window, CFrameCommandTable& commands, CFrameIo& io,
                                     const std::map<int, QDockWidget*>& panes)
    : m_window(window), m_commands(commands), m_io(io), m_panes(panes) {}

bool CFrameLayoutStore::IsDevelopment() const {
    return std::strcmp(m_base, kDevelopmentLayout) == 0;
}

void CFrameLayoutStore::Save(const char* base) {
    const std::string key = LayoutKey(base);
    const QByteArray state = m_window.saveState();
    std::vector<std::pair<std::string, SSettingValue>> values;
    values.emplace_back("State", SSettingValue::Binary(std::vector<uint8_t>(state.begin(), state.end())));
    for (int i = 0; i < CFrameCommandTable::kUserToolbarCount; ++i) {
        QToolBar* toolbar = m_commands.UserToolbar(i);
        // A slot without a toolbar still writes an empty title, which replaces a name saved there
        // earlier.
        values.emplace_back(UserToolbarKey(i),
                            SSettingValue::Text(toolbar ? toolbar->windowTitle().toStdString() : ""));
    }
    for (QToolBar* toolbar : m_commands.AllToolbars())
        values.emplace_back("Buttons" + toolbar->objectName().toStdString(),
                            SSettingValue::Text(CommandList(toolbar).toStdString()));
    // Full screen is no place to come back to: the placement before it stays.
    if (!m_fullScreen) {
        const QByteArray placement = m_window.saveGeometry();
        values.emplace_back("Placement",
                            SSettingValue::Binary(std::vector<uint8_t>(placement.begin(), placement.end())));
    }
    // The task owns its key and values, so it touches no widget when it runs.
    m_io.Post([key, values = std::move(values)] {
        for (const auto& [name, value] : values)
            CSettingsStore::User().Write(key, name, value);
    });
}

bool CFrameLayoutStore::Load(const char* base) {
    const std::string key = LayoutKey(base);
    CSettingsStore& store = CSettingsStore::User();
    const auto state = store.Read(key, "State");
    // Leaves before any bar is changed, so a false answer means the window is as it was.
    if (!state || state->type != ESettingType::Binary || state->data.empty()) return false;
    std::vector<QString> names;
    for (int i = 0; i < CFrameCommandTable::kUserToolbarCount; ++i) {
        const auto name = store.Read(key, UserToolbarKey(i));
        // A missing name still takes its place, so position i in the list stays slot i.
        names.push_back(name ? QString::fromStdString(name->data) : QString());
    }
    m_commands.SetUserToolbars(names);
    for (QToolBar* toolbar : m_commands.AllToolbars()) {
        const auto buttons = store.Read(key, "Buttons" + toolbar->objectName().toStdString());
        // A bar with no saved entry keeps its present commands; one with an empty entry is cleared
        // below.
        if (!buttons) continue;
        toolbar->clear();
        for (const QString& id : QString::fromStdString(buttons->data).split(',', Qt::SkipEmptyParts))
            if (QAction* command = m_commands.Command(id.toInt())) toolbar->addAction(command);
    }
    m_commands.AddCustomizeButtons();
    // Qt matches saved bars to existing ones by object name, so the user toolbars must be set up
    // before this.
    m_window.restoreState(Bytes(state->data));
    m_commands.UpdateUserToolbarCommands();
    return true;
}

void CFrameLayoutStore::RestoreWindowPlacement() {
    // The development key is read whatever layout is active.
    const auto placement = CSettingsStore::User().Read(LayoutKey(kDevelopmentLayout), "Placement");
    if (placement && placement->type == ESettingType::Binary && !placement->data.empty() &&
        m_window.restoreGeometry(Bytes(placement->data)))
        return;
    // The first start: room for the page, the workspace and the Command / Alert pane, on
    // any screen.
    QSize size(1280, 800);
    if (const QScreen* screen = m_window.screen()) {
        const QRect available = screen->availableGeometry();
        // Each side is limited separately: with 1024 x 740 available, 1280 x 800 becomes 1024 x
        // 740. With 1920 x 1040 at the origin it stays whole and is centred at (320, 120).
        size = size.boundedTo(available.size());
        m_window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, available));
        return;
    }
    m_window.resize(size);
}

void CFrameLayoutStore::EnterRuntime(uint32_t width, uint32_t height) {
    // Once in runtime the bars are already hidden, so capturing them again would overwrite the
    // good snapshot.
    if (IsDevelopment()) {
        m_developmentState = m_window.saveState();
        Save(kDevelopmentLayout);
        m_base = kRuntimeLayout;
    }
    HideAllBars();
    // A zero in either dimension leaves the window's size and place alone.
    if (width > 0 && height > 0) {
        const QRect runtime(0, 0, static_cast<int>(width), static_cast<int>(height));
        // Full screen stays; leaving it lands on the runtime size.
        if (m_fullScreen) {
            m_windowRect = runtime;
        } else {
            m_window.showNormal();
            m_window.setGeometry(runtime);
        }
    }
}

void CFrameLayoutStore::LeaveRuntime() {
    m_base = kDevelopmentLayout;
    m_window.menuBar()->show();
    m_window.statusBar()->show();
    // The snapshot covers toolbars and docks only, hence the separate calls for the menu and
    // status bars; the window keeps its runtime size. It is empty if runtime was never entered.
    if (!m_developmentState.isEmpty()) m_window.restoreState(m_developmentState);
}

void CFrameLayoutStore::HideAllBars() {
    m_window.menuBar()->hide();
    m_window.statusBar()->hide();
    for (const auto& [id, pane] : m_panes)
        pane->hide();
    for (QToolBar* toolbar : m_window.findChildren<QToolBar*>())
        toolbar->hide();
}

void CFrameLayoutStore::SetFullScreen(bool on) {
    // A repeated "on" must stop here, or the snapshots below would record the full-screen window
    // with its bars hidden.
    if (on == m_fullScreen || (!on && m_fullScreenLocked)) return;
    m_fullScreen = on;
    if (on) {
        m_windowRect = m_window.geometry();
        m_fullScreenState = m_window.saveState();
        HideAllBars();
        m_window.showFullScreen();
        if (QScreen* screen = m_window.screen()) m_window.setGeometry(screen->geometry());
        return;
    }
    m_window.showNormal();
    // In runtime mode the bars stay hidden, and only the geometry is put back.
    if (!IsRuntimeMode()) {
        m_window.menuBar()->show();
        m_window.statusBar()->show();
        m_window.restoreState(m_fullScreenState);
    }
    // Follows showNormal so that the rectangle applies to the normal window. After
    // EnterRuntime(800, 600) during full screen, it is 800 x 600 at (0, 0).
    m_window.setGeometry(m_windowRect);
}
