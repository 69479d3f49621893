#pragma once
#include <QWidget>
#include <string>

class CSequenceEditCtrl;

// The property page "Event" (page 26142): a sequence editor for one event script, which
// the channel, alarm and PID-loop views put into their property sheets. The hosts decide
// when the data exchange runs and what they do with m_strScript. GUI thread only.
class CSequenceProp : public QWidget {
    Q_OBJECT

public:
    enum EControl : int { kPageId = 26142 };

    explicit CSequenceProp(QWidget* parent = nullptr);
    ~CSequenceProp() override;

    // Saving: m_strScript takes the editor's text. Filling: the editor shows m_strScript
    // as an unmodified text without undo history.
    void UpdateData(bool save);

    std::string m_strScript;

protected:
    // The editor at (0, 6), 6 pixels narrower and 12 lower than the page.
    void resizeEvent(QResizeEvent* event) override;

private:
    CSequenceEditCtrl* m_Editor;
};
