#pragma once
#include <QWidget>
#include <cstdint>
#include <string>

#include "channels/channel_edit_rules.h"
#include "channels/v_channel.h"
#include "shell/controls/expression_formater.h"
#include "shell/frame_view.h"

class CExpressionEdit;
class CNotesEdit;
class CPropSheetAutoSize;
class CValueProp;
class QFrame;
class QLabel;
class QLineEdit;

// The "Settings" page (28175) of the virtual channel view: the expression (in a colouring
// expression box, greyed for a data channel), the history length, the quick note and the
// notes. GUI thread only.
class CVChannelMainProp : public QWidget {
    Q_OBJECT

public:
    enum EControl : int { kPageId = 28175, kExpression = 1056, kHistory = 1061, kNote = 1014, kNotes = 1017 };

    explicit CVChannelMainProp(QWidget* parent = nullptr);
    ~CVChannelMainProp() override;

    void UpdateData(bool save);
    void SetFormater(CExpressionFormater* formater);
    CExpressionEdit* ExpressionBox() const { return m_expression; }

    SVChannelEdits m_values;

private:
    CExpressionEdit* m_expression;
    QLineEdit* m_history;
    QLineEdit* m_note;
    CNotesEdit* m_notes;
};

// The view of one virtual channel (26048, view kind 7): its name, Apply and Discard, and a
// sheet with the Settings and Table pages. Apply writes the four settings into the live
// channel and keeps the history it has by then. GUI thread only; no model lock is held
// while the question is open.
class CVChannelView : public CFrameView {
    Q_OBJECT

public:
    static constexpr int kViewKind = 7;
    enum EControl : int {
        kViewId = 26048,
        kCaption = 1627,
        kChannelName = 1609,
        kCapture = 1126,
        kApply = 1028,
        kDiscard = 1135,
        kSheetPlace = 1605
    };

    explicit CVChannelView(QWidget* parent = nullptr);
    ~CVChannelView() override;

    void SetUpView() override { CreatePages(); }
    void LoadView() override { LoadChannel(); }
    bool CanLeaveView() override { return ApplyChanges(true); }

    void CreatePages();
    void LoadChannel();
    // Compares the Settings page with the channel as loaded and writes it back; with the
    // question asks first. False keeps the view.
    bool ApplyChanges(bool ask);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceSheet();

    CExpressionFormater m_formater;
    CVChannel m_working;
    bool m_bDiscard = false;
    QLabel* m_name;
    QFrame* m_sheetPlace;
    CPropSheetAutoSize* m_sheet = nullptr;
    CVChannelMainProp* m_settings = nullptr;
    CValueProp* m_values = nullptr;
};
