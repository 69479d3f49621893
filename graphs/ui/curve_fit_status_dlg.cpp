#include "graphs/ui/curve_fit_status_dlg.h"
#include "core/resource_text.h"
#include "shell/control_id.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// The first reading comes soon after the start, the others about every 0.6 s.
constexpr int kFirstStatusMs = 50;
constexpr int kStatusMs = 600;

} // namespace

CCurveFitStatusDlg::CCurveFitStatusDlg(std::shared_ptr<CFitContext> context, QWidget* parent)
    : QDialog(parent), m_context(std::move(context)) {
    Named<QWidget>(this, kDialog, "curveFitStatusDialog");
    setWindowTitle(ResourceText(kDialog, "Curve Fit Status:"));
    setModal(true);
    m_status = new QLabel(this);
    Named(m_status, kStatus, "status");
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setMinimumWidth(220);
    m_cancel = new QPushButton(ResourceText(kDialog, "&Cancel"), this);
    Named(m_cancel, kCancel, "cancel");
    m_cancel->setAutoDefault(false);
    m_start = new QPushButton(ResourceText(kDialog, "Start"), this);
    Named(m_start, kStart, "start");
    m_start->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);

    m_statusTimer = new QTimer(this);
    m_stopWait = new QTimer(this);
    m_stopWait->setSingleShot(true);
    connect(m_start, &QPushButton::clicked, this, &CCurveFitStatusDlg::OnStart);
    connect(m_cancel, &QPushButton::clicked, this, &CCurveFitStatusDlg::OnCancel);
    connect(m_statusTimer, &QTimer::timeout, this, &CCurveFitStatusDlg::OnStatusTimer);
    connect(m_stopWait, &QTimer::timeout, this, &CCurveFitStatusDlg::OnStopWaitExpired);
}

CCurveFitStatusDlg::~CCurveFitStatusDlg() {
    // The fitting thread must not post to a window that is gone.
    m_runner.ClearEndCallback();
}

ECurveFitEnd CCurveFitStatusDlg::Run(const std::shared_ptr<CFitContext>& context) {
    CCurveFitStatusDlg dialog(context);
    dialog.exec();
    return dialog.End();
}

void CCurveFitStatusDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The fit starts once the window is up.
    QMetaObject::invokeMethod(m_start, &QPushButton::click, Qt::QueuedConnection);
}

void CCurveFitStatusDlg::OnStart() {
    // One fit per window: a later start (the window shown again, the fit running or just
    // cancelled) does nothing.
    if (!m_context || m_context->Running() || m_started) return;
    m_started = true;
    const bool started = m_runner.Start(m_context, [this] {
        QMetaObject::invokeMethod(this, &CCurveFitStatusDlg::OnFitEnded, Qt::QueuedConnection);
    });
    if (!started) {
        m_ended = true;
        QDialog::done(Rejected);
        return;
    }
    m_statusTimer->start(kFirstStatusMs);
}

void CCurveFitStatusDlg::OnStatusTimer() {
    char text[64];
    std::snprintf(text, sizeof text, "Current ChiSqaure #%.6f", m_runner.FigureOfMerit());
    m_status->setText(text);
    m_statusTimer->setInterval(kStatusMs);
}

void CCurveFitStatusDlg::OnCancel() {
    if (!m_context) return;
    m_context->Cancel();
    if (m_runner.IsRunning() && !m_ended && !m_stopWait->isActive()) m_stopWait->start(kStopWaitMs);
}

void CCurveFitStatusDlg::OnFitEnded() {
    if (m_ended) return;
    m_ended = true;
    // The worker posted this under its end notice's lock, after its last write to the
    // context: taking that lock here orders what follows after those writes, in a way the
    // thread checker sees too (it does not see Qt's event queue).
    m_runner.ClearEndCallback();
    m_statusTimer->stop();
    m_stopWait->stop();
    // A fit that ran to its end leaves the running flag set; Cancel cleared it.
    m_end = m_context->Running() ? ECurveFitEnd::Finished : ECurveFitEnd::Cancelled;
    QDialog::done(m_end == ECurveFitEnd::Finished ? Accepted : Rejected);
}

void CCurveFitStatusDlg::OnStopWaitExpired() {
    if (m_ended) return;
    m_ended = true;
    m_statusTimer->stop();
    m_runner.Abandon();
    m_end = ECurveFitEnd::Abandoned;
    QDialog::done(Rejected);
}

void CCurveFitStatusDlg::reject() {
    // Escape does not stop the fit; the window closes when the fit has ended.
    if (m_ended) QDialog::reject();
}

void CCurveFitStatusDlg::closeEvent(QCloseEvent* event) {
    if (m_ended) QDialog::closeEvent(event);
    else event->ignore();
}
