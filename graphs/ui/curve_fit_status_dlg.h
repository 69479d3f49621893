#pragma once
#include <QDialog>

#include <memory>

#include "expr/fit_runner.h"
#include "graphs/analysis/curve_fit_calc.h"

class QLabel;
class QPushButton;
class QTimer;

// The small modal window shown while a curve fit runs: it starts the fit once it is up,
// shows the fit's current chi-square about every 0.6 s, and "&Cancel" ends the fit at its
// next model evaluation. The window closes when the fit has ended (accepted when it ran to
// its end, rejected after a cancel); Escape and the close box do nothing meanwhile. A fit
// still running a second after "&Cancel" is abandoned with an alert and the window closes.
// The GUI thread never waits for the fit: the fit's end arrives as a queued call.
class CCurveFitStatusDlg : public QDialog {
    Q_OBJECT

public:
    enum EControl : int { kDialog = 181, kStatus = 1023, kStart = 1075, kCancel = 1191 };

    static constexpr int kStopWaitMs = 1000;

    // The context is prepared (PrepareCurveFit); the window starts the fit on it.
    explicit CCurveFitStatusDlg(std::shared_ptr<CFitContext> context, QWidget* parent = nullptr);
    ~CCurveFitStatusDlg() override;

    // How the fit ended; meaningful once the window has closed.
    ECurveFitEnd End() const { return m_end; }
    bool HasEnded() const { return m_ended; }

    void reject() override;

    // Shows the window modally until the fit has ended: the driver of a calculation.
    static ECurveFitEnd Run(const std::shared_ptr<CFitContext>& context);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnStart();
    void OnCancel();
    void OnFitEnded();
    void OnStatusTimer();
    void OnStopWaitExpired();

    std::shared_ptr<CFitContext> m_context;
    CFitRunner m_runner;
    QLabel* m_status;
    QPushButton* m_cancel;
    QPushButton* m_start;
    QTimer* m_statusTimer;
    QTimer* m_stopWait;
    ECurveFitEnd m_end = ECurveFitEnd::Finished;
    bool m_started = false;
    bool m_ended = false;
};
