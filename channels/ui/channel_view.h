#pragma once
#include <memory>
#include <string>

#include "channels/channel.h"
#include "channels/channel_edit_rules.h"
#include "shell/frame_view.h"

class CChannelDetailsProp;
class CChannelMainProp;
class CDialogButton;
class CGraphComponent;
class CComponentHostWnd;
class CPropSheetAutoSize;
class CSequenceProp;
class CValueProp;
class QFrame;
class QLabel;
class QPushButton;

// The view of one channel (26032, view kind 2): its name, Apply and Discard, the command
// buttons (Capture, Toggle, Set Value, Do Command) and a sheet with the pages Main,
// Details, Event, Graph and Table. It edits a copy of the channel; Apply writes the
// settings into the live channel of the Local connection, rebuilds the timing groups and
// sends the list to linked instances. A channel whose device is not in the device list
// shows its own settings with the device unselected and is not applied. GUI thread only;
// no model lock is held while a question, a prompt or a message is open.
class CChannelView : public CFrameView {
    Q_OBJECT

public:
    static constexpr int kViewKind = 2;
    enum EControl : int {
        kViewId = 26032,
        kCaption = 1627,
        kChannelName = 1609,
        kApply = 1028,
        kDiscard = 1135,
        kCapture = 1126,
        kToggle = 1075,
        kSetValue = 1156,
        kDoCommand = 1158,
        kSheetPlace = 1605
    };

    explicit CChannelView(QWidget* parent = nullptr);
    ~CChannelView() override;

    void SetUpView() override { CreatePages(); }
    void LoadView() override { LoadChannel(); }
    bool CanLeaveView() override;

    void CreatePages();
    void LoadChannel();
    // Compares the pages with the live channel and writes them back; unless `force` asks
    // first. False keeps the view.
    bool ApplyChannel(bool force);
    // The view's and the pages' controls into their values (save), or the other way.
    void UpdateData(bool save);

    void OnDiscard();
    void OnToggle();
    void OnSetValue();
    void OnDoCommand();
    void OnCapture();

    const std::string& ConnectionName() const { return m_first; }
    const std::string& ChannelName() const { return m_second; }
    CValueProp* ValuePage() const { return m_values; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceSheet();
    // The pages' values as channel settings; false when the chosen device is unknown (the
    // loaded channel's device and I/O type stand in then).
    bool PageEdits(SChannelEdits& edits);

    std::unique_ptr<CGraphComponent> m_graph;
    CChannel m_channel;
    bool m_bDiscard = false;
    QLabel* m_name;
    QPushButton* m_doCommand;
    QFrame* m_sheetPlace;
    CPropSheetAutoSize* m_sheet = nullptr;
    CChannelMainProp* m_main = nullptr;
    CChannelDetailsProp* m_details = nullptr;
    CSequenceProp* m_event = nullptr;
    QWidget* m_graphPage = nullptr;
    CComponentHostWnd* m_graphHost = nullptr;
    CValueProp* m_values = nullptr;
};
