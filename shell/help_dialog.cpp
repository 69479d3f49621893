#include "shell/help_dialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/registry_settings.h"
#include "shell/dialog_button.h"
#include "shell/help_window.h"

// Watches a help dialog or sheet: on its first showing it builds the help window under
// it; it hides the window with the dialog and, for a sheet, keeps it under the sheet as
// the sheet moves. An event filter, so that derived dialogs' own event handlers cannot
// skip it.
class CHelpWindowOwner : public QObject {
public:
    CHelpWindowOwner(QWidget* dialog, const QString* topic, bool followMoves)
        : QObject(dialog), m_dialog(dialog), m_topic(topic), m_followMoves(followMoves) {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_dialog) return false;
        switch (event->type()) {
        case QEvent::Show:
            if (!m_window) Create();
            break;
        case QEvent::Hide:
            if (m_window) m_window->hide();
            break;
        case QEvent::Move:
            if (m_window && m_followMoves) m_window->PlaceUnder(m_dialog);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Create() {
        m_window = new CHelpRollup(m_dialog);
        m_window->PlaceUnder(m_dialog);
        if (m_window->ShowTopic(*m_topic)) m_window->show();
        if (GetRegistryNumber("HelpRolled", 0, "") != 0) m_window->SetRolled(true);
    }

    QWidget* m_dialog;
    const QString* m_topic;
    bool m_followMoves;
    CHelpRollup* m_window = nullptr;
};

CHelpDialog::CHelpDialog(QWidget* parent, const QString& topic)
    : QDialog(parent), m_topic(topic),
      m_help(new CHelpWindowOwner(this, &m_topic, false)) {}

CHelpDialog::~CHelpDialog() = default;

CHelpPropertySheet::CHelpPropertySheet(QWidget* parent, const QString& topic)
    : QDialog(parent), m_topic(topic), m_tabs(new QTabWidget(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)),
      m_help(new CHelpWindowOwner(this, &m_topic, true)) {
    m_tabs->setObjectName("tabs");
    m_buttons->setObjectName("buttons");
    NameOkCancel(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(m_buttons);
}

CHelpPropertySheet::~CHelpPropertySheet() = default;

void CHelpPropertySheet::AddPage(QWidget* page, const QString& title) {
    m_tabs->addTab(page, title);
}
