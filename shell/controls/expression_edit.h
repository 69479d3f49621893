#pragma once
// The box users type expressions into: the margin edit control with the expression
// colours, completion lists and tips from the document's names, live validation shown as
// the box's background (and given to a result handler as text), keys that suit a dialog
// (Enter submits a single-line box, Tab moves on, F6 opens the expanded editor), and use
// as a grid's in-place editor. Owners set the members that differ from their defaults,
// call Initialize and give it a formatter. GUI thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/editor/margin_edit_ctrl.h"

class CDataGrid;
class CDocExposer;

class CExpressionEdit : public CQRMarginEditCtrl {
    Q_OBJECT

public:
    static constexpr int kExpandCommand = 33087;
    static constexpr int kContextMenu = 28579;
    // The text an in-grid box holds once it has committed, so that a second focus loss
    // commits nothing.
    static constexpr const char* kCommittedMarker = "ajdksleituf";

    // Completion sources (bits of m_nCompletionSources).
    enum : int {
        kListVariables = 0x1,
        kListConnections = 0x2,
        kListFunctions = 0x4,
        kListPages = 0x10,
        kListOwnWords = 0x20,
        kListValue = 0x40,
        kListSequences = 0x80,
        kListPIDs = 0x100,
    };

    using NotifyHandler = std::function<void(int key, int unused, void* data)>;
    using ResultHandler = std::function<void(const std::string& text, void* data)>;

    explicit CExpressionEdit(QWidget* parent = nullptr);
    ~CExpressionEdit() override;

    void Initialize(bool loadSettings) override;
    void SetMark(int line, uint8_t kinds, int operation) override;
    void AddListItems(const CQRWordContext& context, std::vector<CQRListItem>& items, int kind) override;
    std::string GetTipForContext(const CQRWordContext& context) override;
    // SetMark, and with notify on, breakpoint changes reported to the document under the
    // sequence name.
    virtual void SetMarkEx(int line, uint8_t kinds, int operation, bool notify);

    // The whole text.
    std::string GetText();
    // The background the last validation chose (a colour value, red in the low byte).
    uint32_t GetBackground() const { return m_nBackground; }
    // Opens the expanded editor on the box's text; its text comes back after OK.
    void ExpandEdit();

    bool m_bSingleLine = false;
    bool m_bPlainPaint = false;
    bool m_bEnterIsText = false;
    int m_nPreviousControl = 0; // object names (control ids) that Shift+Tab and Tab go to
    int m_nNextControl = 0;
    int m_nCompletionSources = kListVariables | kListConnections | kListFunctions;
    std::vector<std::string> m_ownWords;
    uint16_t m_nOwnWordKind = 0;
    NotifyHandler m_notifyHandler;
    void* m_pNotifyData = nullptr;
    ResultHandler m_resultHandler;
    void* m_pResultData = nullptr;
    CDataGrid* m_pOwningGrid = nullptr;
    std::string m_strConnection;
    CDocExposer* m_pEvaluationScope = nullptr;
    bool m_bChanged = false;
    bool m_bStatusReadout = false;
    bool m_bExpandAllowed = true;
    bool m_bTabIsText = false;
    bool m_bNoAutomaticList = false;
    std::vector<std::string> m_replacements;
    std::vector<std::string> m_placeholders;
    std::string m_strSequenceName;
    bool m_bIgnoreFocusLoss = false;

protected:
    void HandleChar(std::string_view character, Qt::KeyboardModifiers modifiers) override;
    void HandleKeyDown(int key, Qt::KeyboardModifiers modifiers) override;
    bool OnCommand(int id) override;
    bool OnUpdateCommand(int id, bool& enabled) override;
    void OnContextMenu(QPoint point) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Validate();
    void SetBackground(uint32_t color);
    void ShowCursorReadout();
    void SubmitDialog();
    void MoveFocus(bool backward);
    void CommitToGrid();
    bool CaretInsideString(int caret);

    uint32_t m_nBackground = 0xFFFFFF;
};

// Moves a grid's current cell to the next cell that is not read only, row by row (the
// previous one when backward); at the ends it stays. Answers whether it moved.
bool MoveToNextEditableCell(CDataGrid& grid, bool backward);
