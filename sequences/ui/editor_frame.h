#pragma once
#include <QMainWindow>
#include <QString>
#include <string>

class QLabel;

// A separate editor window of one sequence (see editor_frame.cpp).
class CEditorFrame : public QMainWindow {
    Q_OBJECT

public:
    explicit CEditorFrame(QWidget* parent = nullptr);
    ~CEditorFrame() override;

    // Pane 1 of the status bar, only while the main frame shows the development layout.
    void SetStatusText(const QString& text);
    QString StatusText(int pane) const;

private:
    QLabel* m_panes[2] = {};
};
