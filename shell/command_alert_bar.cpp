#include "shell/command_alert_bar.h"

#include <QLineEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/command_line.h"
#include "core/registry_settings.h"
#include "core/time_text.h"

namespace {

QColor FromColorRef(uint32_t color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

} // namespace

CCommandAlertBar::CCommandAlertBar(QWidget* parent)
    : QWidget(parent), m_output(new QTextEdit(this)), m_commandLine(new QLineEdit(this)) {
    m_whiteOnBlack = GetRegistryNumber("WhiteOnBlack", 0, "") != 0;
    m_fontName = QString::fromStdString(GetRegistryString("SeqFont", "Courier", "")).left(31);
    m_fontSize = GetRegistryNumber("SeqFontSize", 10, "");
    if (m_fontSize <= 0) m_fontSize = 10;
    m_output->setObjectName("148");
    m_output->setReadOnly(true);
    m_output->setUndoRedoEnabled(false);
    if (m_whiteOnBlack) m_output->setStyleSheet("QTextEdit { background: black; }");
    m_commandLine->setObjectName("154");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 0, 1, 1);
    layout->setSpacing(2);
    layout->addWidget(m_output, 1);
    layout->addWidget(m_commandLine);
}

void CCommandAlertBar::AppendText(const std::string& text, uint32_t color) {
    if (m_whiteOnBlack && color == 0) color = 0xFFFFFF;
    QTextCharFormat format;
    format.setForeground(FromColorRef(color));
    format.setFontFamilies({m_fontName});
    format.setFontPointSize(m_fontSize);
    format.setFontWeight(QFont::Normal);
    QTextCursor cursor(m_output->document());
    cursor.movePosition(QTextCursor::End);
    if (!m_output->document()->isEmpty()) cursor.insertBlock();
    cursor.insertText(QString::fromStdString(text), format);
    // Keep only the newest characters, as the output never grows without bound.
    const int length = m_output->document()->characterCount();
    if (length > kMaxOutput + 1) {
        QTextCursor cut(m_output->document());
        cut.setPosition(0);
        cut.setPosition(length - 1 - kMaxOutput, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
    }
    m_output->moveCursor(QTextCursor::End);
    m_output->ensureCursorVisible();
}

void CCommandAlertBar::AddAlert(const std::string& text, int, double time) {
    const uint32_t color = m_alternate ? kAlertColorAlternate : kAlertColor;
    m_alternate = !m_alternate;
    if (time == 0) time = GetClockTime();
    if (IsRuntimeMode()) return;
    AppendText(FormatTimeLocale(time), color);
    AppendText(text, color);
}
