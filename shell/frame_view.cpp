/*
 * Puts the apply-changes question to the user in a modal box over the view, with both texts taken
 * from the string table.
 */
#include "shell/frame_view.h"

#include <QMessageBox>

#include "core/string_table.h"

CFrameView::~CFrameView() = default;

int CFrameView::AskToApplyChanges() {
    constexpr int kApplyQuestion = 8017, kPleaseConfirm = 8018;
    QMessageBox box(QMessageBox::Question, QString::fromStdString(LoadStringResource(kPleaseConfirm)),
                    QString::fromStdString(LoadStringResource(kApplyQuestion)),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setObjectName("ApplyQuestion");
    const int answer = box.exec();
    // Any result other than Yes or No becomes Cancel, so callers have three answers to handle.
    return answer == QMessageBox::Yes || answer == QMessageBox::No ? answer : QMessageBox::Cancel;
}
