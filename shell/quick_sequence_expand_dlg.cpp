/*
 * Shows a sequence text in a larger editor and hands the edited text back through m_strText. Each
 * show loads m_strText into the editor and accept copies the editor back, so Cancel leaves
 * m_strText as it was. The editor lies over a hidden placeholder whose position sets the margins
 * at every resize.
 */
#include "shell/quick_sequence_expand_dlg.h"

#include <QPushButton>
#include <algorithm>

#include "sequences/ui/sequence_edit_ctrl.h"
#include "core/resource_text.h"
#include "shell/control_id.h"

namespace {
// The buttons in a row at the top; the placeholder (494 by 300 dialog units) under them.
constexpr int kMargin = 10;
constexpr int kPlaceholderWidth = 741, kPlaceholderHeight = 488;
constexpr int kButtonWidth = 75, kButtonHeight = 23;
// A margin above and below the button row: 2 * 10 + 23 = 43.
constexpr int kPlaceholderTop = 2 * kMargin + kButtonHeight;
} // namespace

CQuickSequenceExpandDlg::CQuickSequenceExpandDlg(QWidget* parent)
    : QDialog(parent), m_ok(new QPushButton(ResourceText(0, "OK"), this)), m_cancel(new QPushButton(ResourceText(0, "Cancel"), this)),
      m_placeholder(new QWidget(this)) {
    setObjectName("CQuickSequenceExpandDlg");
    setWindowTitle(ResourceText(0, "Quick Sequence (expanded):"));
    Named(m_ok, kOkButton, "ok");
    Named(m_cancel, kCancelButton, "cancel");
    m_ok->setDefault(true);
    Named(m_placeholder, kSequencePlace, "sequencePlace");
    m_placeholder->setGeometry(kMargin, kPlaceholderTop, kPlaceholderWidth, kPlaceholderHeight);
    m_ok->setGeometry(kMargin, kMargin, kButtonWidth, kButtonHeight);
    m_cancel->setGeometry(2 * kMargin + kButtonWidth, kMargin, kButtonWidth, kButtonHeight);
    m_placeholder->hide();
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Gives 761 by 541, at which FitEditor yields exactly the placeholder's 741 by 488.
    resize(kPlaceholderWidth + 2 * kMargin, kPlaceholderTop + kPlaceholderHeight + kMargin);
    InitDialog();
}

void CQuickSequenceExpandDlg::InitDialog() {
    m_editor = new CSequenceEditCtrl(this);
    m_editor->setObjectName("sequence");
    m_editor->setFocusPolicy(Qt::StrongFocus);
    m_editor->SetupEditor();
    m_editor->setGeometry(m_placeholder->geometry());
    m_editor->show();
}

void CQuickSequenceExpandDlg::LoadText() {
    const QByteArray text = m_strText.toUtf8();
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETTEXT, static_cast<unsigned long>(0), text.constData());
    // Loading the text counts as an edit. Without this, undo could take the loaded text away
    // again; the save point then marks it as unmodified.
    m_editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
}

void CQuickSequenceExpandDlg::showEvent(QShowEvent* event) {
    // The caller's text is there by now.
    LoadText();
    QDialog::showEvent(event);
    m_editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(0));
    m_editor->setFocus();
}

void CQuickSequenceExpandDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FitEditor();
}

void CQuickSequenceExpandDlg::FitEditor() {
    // The editor keeps the placeholder's corner and leaves the placeholder's left offset
    // free on the right and at the bottom.
    const QPoint corner = m_placeholder->pos();
    const int margin = corner.x();
    // At a width of 761 this gives 761 - 10 - 10 = 741. The lower limit of 1 keeps the size
    // positive when the dialog is smaller than its margins.
    if (m_editor)
        m_editor->setGeometry(corner.x(), corner.y(), std::max(1, width() - margin - corner.x()),
                              std::max(1, height() - margin - corner.y()));
}

void CQuickSequenceExpandDlg::accept() {
    // fromStdString decodes UTF-8, the encoding LoadText put in. The text is taken before the base
    // call ends the dialog, so the caller finds it after exec.
    m_strText = QString::fromStdString(m_editor->GetText());
    QDialog::accept();
}
