#pragma once
#include <QWidget>
#include <cstdint>
#include <string>

class QLineEdit;
class QTextEdit;

// The "Command / Alert" pane's contents: a read-only output in which alerts and command
// results scroll by, over a one-line command line. GUI thread only; alerts reach it from
// the frame's timer, which drains the alert queue.
class CCommandAlertBar : public QWidget {
    Q_OBJECT

public:
    // The output keeps about this many characters; older text leaves at the top.
    static constexpr int kMaxOutput = 10000;
    // Alert colours, alternating (Windows colour values: red in the low byte).
    static constexpr uint32_t kAlertColor = 0x006EDD, kAlertColorAlternate = 0x0C21E6;

    explicit CCommandAlertBar(QWidget* parent = nullptr);

    // Appends one line in a Windows colour value (0 = the default text colour).
    void AppendText(const std::string& text, uint32_t color);
    // One alert of the alert queue: a time of 0 is now; the development layout shows the
    // time and the text in the alert colour, which alternates from alert to alert.
    void AddAlert(const std::string& text, int flag, double time);

    QTextEdit* Output() const { return m_output; }
    QLineEdit* CommandLine() const { return m_commandLine; }

private:
    QTextEdit* m_output;
    QLineEdit* m_commandLine;
    bool m_alternate = false;
    bool m_whiteOnBlack = false;
    QString m_fontName;
    int m_fontSize = 10;
};
