#pragma once
// The OPC browsing components the set-up screens use, over the program's OPC browse
// source (none registered: they list nothing):
// - COPCServerBrowser, the server browser: hosts and their servers; choosing a server
//   reports host and server, a double click reports itself.
// - COPCItemBrowser, the item browser: a modal browse that gives one item, and a modeless
//   "OPC Item Browser" window whose "&Apply" reports the selected item through an events
//   interface, which also hears of the window's closing.
// - COPCBrowserEventSink, the wizard's events interface; COPCBrowserHookWnd, the filter
//   that turns OK or Enter in the item browser's window into a click on "&Add Tag".
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QTreeWidget>
#include <cstdint>
#include <memory>
#include <string>

class COPCBrowseSource;
class COPCWizard;
class QListWidget;
class QPushButton;

class COPCServerBrowser : public QTreeWidget {
    Q_OBJECT

public:
    // Its number in either dialog that shows it.
    static constexpr int kControlId = 1000;
    explicit COPCServerBrowser(QWidget* parent = nullptr);

    // Lists the source's hosts and their servers again.
    void Refill();
    // Adds a host to the source and lists it; the source's answer (0 without a source).
    int32_t AddHost(const QString& host, int16_t first, int16_t second);

signals:
    // A server was chosen: host, server, then two texts and a number this browser leaves
    // empty.
    void ServerChosen(const QString& host, const QString& server, const QString&, const QString&, int32_t);
    void DoubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// How the item browser's window reports.
class COPCBrowserEvents {
public:
    virtual ~COPCBrowserEvents() = default;
    virtual void OnItemAdded(const std::string& item) = 0;
    virtual void OnClosed() = 0;
};

// The modeless "OPC Item Browser" window: the items of one server, "&OK" (id 1),
// "&Help", "&Apply" (id 7) and "&Cancel". "&Apply" reports the selected item; "&OK"
// reports it and closes; closing in any way reports the closing once.
class COPCItemBrowserWnd : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "OPC Item Browser";
    COPCItemBrowserWnd(const std::vector<std::string>& items, COPCBrowserEvents* events);
    ~COPCItemBrowserWnd() override;
    QListWidget* Items() const { return m_items; }
    void Detach() { m_events = nullptr; }

    void accept() override;
    void reject() override;

private:
    void ReportSelected();
    void ReportClosed();

    QListWidget* m_items;
    COPCBrowserEvents* m_events; // not owned; cleared by the closing report
};

class COPCItemBrowser {
public:
    // An item browser over the registered source; null when there is none (the browser
    // "is not registered").
    static std::unique_ptr<COPCItemBrowser> Create();
    ~COPCItemBrowser();

    // The modal browse: false when closed without an item.
    bool Browse(const std::string& host, const std::string& server, std::string& item);
    // Opens the modeless window over host and server reporting to `events`; false when one
    // is open already.
    bool Open(const std::string& host, const std::string& server, COPCBrowserEvents* events);
    COPCItemBrowserWnd* Window() const { return m_window; }

private:
    explicit COPCItemBrowser(std::shared_ptr<COPCBrowseSource> source) : m_source(std::move(source)) {}
    std::shared_ptr<COPCBrowseSource> m_source;
    QPointer<COPCItemBrowserWnd> m_window;
};

class COPCBrowserEventSink : public COPCBrowserEvents {
public:
    void SetWizard(COPCWizard* wizard) { m_wizard = wizard; }
    void OnItemAdded(const std::string& item) override;
    void OnClosed() override;

private:
    COPCWizard* m_wizard = nullptr;
};

class COPCBrowserHookWnd : public QObject {
public:
    // Filters the window and its children until detached.
    void Attach(QWidget* window);
    void Detach();
    QWidget* Attached() const { return m_window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
};

// The visible top-level window of that caption, or null.
QWidget* FindTopLevelWindow(const QString& caption);
// The push button of that text among the window's children, or null.
QPushButton* FindButton(QWidget* window, const QString& text);
