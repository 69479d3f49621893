#pragma once
#include <QString>
#include <memory>
#include <string>

#include "alarms/pid_core.h"
#include "shell/controls/expression_formater.h"
#include "shell/frame_view.h"

class CComponentHostWnd;
class CDialogButton;
class CExpressionEdit;
class CPID;
class CPIDView;
class CPropSheetAutoSize;
class CSequenceProp;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// What a number box was given: while it still shows that text, it stands for the exact
// value (the text may show fewer digits).
struct SShownNumber {
    QString text;
    double value = 0;
};

// The "Settings" page of the PID view (26137): the loop's expressions, gains, ranges and
// flags, the live values of the running loop and its graph. The page keeps the values
// between its controls and the view (UpdateData). GUI thread only.
class CPIDMainProp : public QWidget {
    Q_OBJECT

public:
    enum EControl : int {
        kPageId = 26137,
        kPV = 1558,
        kSP = 1557,
        kOutput = 1162,
        kP = 1559,
        kI = 1560,
        kD = 1128,
        kType = 1663,
        kSPMin = 1130,
        kSPMax = 1131,
        kOutMin = 1132,
        kOutMax = 1133,
        kInterval = 1129,
        kIntLimit = 1561,
        kReverse = 1115,
        kResetOnSP = 1116,
        kResetOnStart = 1117,
        kGraphPlace = 1025
    };
    static constexpr int kStatusTimer = 140, kStatusPeriod = 1000;
    // PV, SP, output, the P, I and D terms and the integral sum, as the loop last computed them.
    static constexpr int kLiveLabels[7] = {1562, 1563, 1564, 1565, 1566, 1567, 1568};

    explicit CPIDMainProp(CPIDView& owner);
    ~CPIDMainProp() override;

    // Saving: the fields take the controls' values (a number box that holds no number
    // keeps its field); otherwise the controls show the fields.
    void UpdateData(bool save);
    // The connection whose names the boxes offer, and the keyword lists reloaded.
    void SetConnection(const std::string& connection);
    // One tick of the status timer: the live values of the view's loop ("---" unless it
    // runs without an autotune) and the graph repainted.
    void OnStatusTimer();
    CComponentHostWnd* GraphHost() const { return m_graphHost; }

    // The page's values; only the settings this page shows are used.
    SPIDSettings m_values;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CPIDView& m_owner;
    CExpressionFormater m_formater;
    CExpressionEdit* m_pv;
    CExpressionEdit* m_sp;
    CExpressionEdit* m_output;
    QLineEdit* m_numbers[9] = {}; // P, I, D, SP range, output range, interval, integral limit
    SShownNumber m_shown[9];
    QComboBox* m_type;
    QCheckBox* m_flags[3] = {}; // reverse acting, reset on SP change, reset on start
    QLabel* m_live[7] = {};
    QFrame* m_graphPlace;
    CComponentHostWnd* m_graphHost;
    QTimer* m_timer;
};

// The "AutoTune" page of the PID view (26138): the relay height, the autotune's state and
// results, "Start" (or "Stop") and "Use Results", and the loop's graph. GUI thread only.
class CPIDAutoTuneProp : public QWidget {
    Q_OBJECT

public:
    enum EControl : int {
        kPageId = 26138,
        kRelayHeight = 1134,
        kStatus = 1023,
        kCalcP = 1561,
        kCalcI = 1562,
        kCalcD = 1563,
        kStart = 1075,
        kUseResults = 1076,
        kGraphPlace = 1025
    };
    static constexpr int kRepaintTimer = 140, kStateTimer = 150, kRepaintPeriod = 1000, kStatePeriod = 500;

    explicit CPIDAutoTuneProp(CPIDView& owner);
    ~CPIDAutoTuneProp() override;

    void UpdateData(bool save);
    // One tick of the state timer: the results, the button's and the status's texts.
    void OnStateTimer();
    // "Start": stops a running autotune of the view's loop, else starts one.
    void OnStart();
    // "Use Results": the loop accepts the results and the Settings page takes them.
    void OnUseResults();
    CComponentHostWnd* GraphHost() const { return m_graphHost; }

    double m_relayHeight = 0.1;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CPIDView& m_owner;
    QLineEdit* m_height;
    SShownNumber m_shownHeight;
    QLabel* m_status;
    QLabel* m_results[3] = {};
    QPushButton* m_start;
    QFrame* m_graphPlace;
    CComponentHostWnd* m_graphHost;
    QTimer* m_repaint;
    QTimer* m_state;
};

// The view of one PID loop (26116, view kind 10): the loop's name, "Auto-Start:", a sheet
// with "Settings", "AutoTune" and "Event", "A&pply" and "Dis&card". It edits a working copy
// read through its connection (never running); the edits reach the loop only through
// Apply, or a Yes when the view is left, and only on the Local connection. GUI thread
// only; no model lock is held while a question is open.
class CPIDView : public CFrameView {
    Q_OBJECT

public:
    static constexpr int kViewKind = 10;
    enum EControl : int {
        kViewId = 26116,
        kSheetPlace = 1605,
        kAutoStart = 1064,
        kApply = 1028,
        kDiscard = 1135,
        kCaption = 1627,
        kLoopName = 1609
    };

    explicit CPIDView(QWidget* parent = nullptr);
    ~CPIDView() override;

    void SetUpView() override { CreateSheet(); }
    void LoadView() override { LoadLoop(); }
    // Both graph hosts drop the graph, then Apply with the question.
    bool CanLeaveView() override;

    void CreateSheet();
    // The working copy and every control from the named loop of the named connection.
    void LoadLoop();
    // Compares the pages with the loop and applies them; unless `quiet` it asks first.
    // False keeps the view.
    bool Apply(bool quiet);
    // Every page's and the view's controls to their values.
    void TakeValues();

    const std::string& ConnectionName() const { return m_first; }
    const std::string& LoopName() const { return m_second; }
    CPIDMainProp* MainPage() const { return m_main; }

    bool m_bAutoStart = false;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceSheet();
    // Both graph hosts show the working copy's graph, or (false) nothing.
    void LendGraph(bool shown);

    std::unique_ptr<CPID> m_working;
    SPIDSettings m_loaded; // the working copy's settings as loaded
    CDialogButton* m_apply;
    QCheckBox* m_autoStart;
    QLabel* m_loopName;
    QFrame* m_sheetPlace;
    CPropSheetAutoSize* m_sheet = nullptr;
    CPIDMainProp* m_main = nullptr;
    CPIDAutoTuneProp* m_autoTune = nullptr;
    CSequenceProp* m_event = nullptr;
};
