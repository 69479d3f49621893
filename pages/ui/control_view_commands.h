#pragma once
// The page view's commands: creating components, the clipboard and dropped pictures,
// aligning and ordering the selection, the grid, the movement lock and the two context
// menus of the development layout. The actions belong to the view (their object name is
// the command's id) and run while it has the focus. GUI thread.
#include <QPoint>
#include <map>
#include <memory>

class CControlDoc;
class CControlView;
class CControlViewInput;
class QAction;
class QDragMoveEvent;
class QDropEvent;
class QMenu;

class CControlViewCommands {
public:
    // Makes the view's actions and follows the clipboard.
    CControlViewCommands(CControlView& view, CControlDoc& document, CControlViewInput& input);
    CControlViewCommands(const CControlViewCommands&) = delete;
    CControlViewCommands& operator=(const CControlViewCommands&) = delete;

    QAction* Command(int id) const;
    void RunCommand(int id);
    void UpdateCommandStates();
    std::unique_ptr<QMenu> MakeComponentMenu();
    std::unique_ptr<QMenu> MakePageMenu();
    // Opens the component menu or the page menu at the screen point and answers the
    // chosen command (0 for none).
    int ShowContextMenu(bool componentMenu, int32_t screenX, int32_t screenY);

    // A metafile picture or a bitmap dragged over the view is taken as a copy; dropped, it
    // becomes a symbol on the first shown page.
    void DragMove(QDragMoveEvent* event);
    void Drop(QDropEvent* event);

private:
    void UpdateCommandState(int id, QAction& action);
    void NoteClipboardChange();
    void RunCommandUnguarded(int id);
    // The context point in client coordinates.
    QPoint ContextClientPoint() const;
    void CopyToClipboard(bool cut);
    // The page menu's paste lands at the point; the other one (null) where it was copied.
    void PasteFromClipboard(const QPoint* at);
    void PromptForGrid();
    void ChangeSelectionPage();
    void CreateAtContextPoint(int typeCode, int width, int height);
    void TogglePendingType(int typeCode);

    CControlView& m_view;
    CControlDoc& m_document;
    // The pending type, the movement lock, the context point and the selection frame.
    CControlViewInput& m_input;
    std::map<int, QAction*> m_commands;
    bool m_clipboardOffersPaste = false;
};
