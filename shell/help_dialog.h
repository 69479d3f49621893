#pragma once
#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QTabWidget;

// The base of the program's dialogs: a help topic, and the follow-me help window that
// opens under the dialog with the topic's page when the dialog is first shown (none for an
// empty topic). A derived dialog sets its topic in its constructor.
class CHelpDialog : public QDialog {
    Q_OBJECT

public:
    explicit CHelpDialog(QWidget* parent = nullptr, const QString& topic = {});
    ~CHelpDialog() override;

    void SetHelpTopic(const QString& topic) { m_topic = topic; }
    const QString& HelpTopic() const { return m_topic; }

private:
    QString m_topic;
    class CHelpWindowOwner* m_help;
};

// The base of the program's property sheets: pages on tabs over OK and Cancel (no Apply,
// no Help), with a topic and a help window like `CHelpDialog`'s that follows the sheet when
// it moves.
class CHelpPropertySheet : public QDialog {
    Q_OBJECT

public:
    explicit CHelpPropertySheet(QWidget* parent = nullptr, const QString& topic = {});
    ~CHelpPropertySheet() override;

    void SetHelpTopic(const QString& topic) { m_topic = topic; }
    const QString& HelpTopic() const { return m_topic; }

    // Adds a page as the last tab; the sheet owns it.
    void AddPage(QWidget* page, const QString& title);
    QTabWidget* Tabs() const { return m_tabs; }

private:
    QString m_topic;
    QTabWidget* m_tabs;
    QDialogButtonBox* m_buttons;
    class CHelpWindowOwner* m_help;
};
