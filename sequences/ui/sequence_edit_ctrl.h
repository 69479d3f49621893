#pragma once
#include <QLineEdit>
#include <string>

// Who takes what a sequence edit control does not handle itself: Enter, and the keys it
// passes on (Up, Down, Tab).
class CSequenceEditOwner {
public:
    virtual ~CSequenceEditOwner() = default;
    virtual void OnEditEnter() = 0;
    virtual void OnEditKey(int key) = 0;
};

// The script editor control, here in its one-line form for command lines: the editor font
// of the machine settings ("SeqFont", "SeqFontSize"), Enter handed to its owner (after
// which the line empties), and the keys Up, Down and Tab passed on to the owner.
class CSequenceEditCtrl : public QLineEdit {
    Q_OBJECT

public:
    explicit CSequenceEditCtrl(QWidget* parent = nullptr);

    void SetEnterCallback(CSequenceEditOwner* owner) { m_owner = owner; }
    // Applies the editor settings.
    void SetupEditor();
    std::string GetText() const { return text().toStdString(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CSequenceEditOwner* m_owner = nullptr;
};
