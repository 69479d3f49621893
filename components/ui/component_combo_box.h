#pragma once
#include <QComboBox>
#include <QPointer>
#include <memory>

#include "components/hosted_combo_box.h"

// The drop-down list the combo box component lays over a page window: hidden until a
// press in the component's top strip opens it; picking an entry calls the owner's
// SelectChoice with its index and hides the list, as does closing the list.
class CComponentComboBox : public QComboBox {
    Q_OBJECT

public:
    enum EControl : int { kComboBox = 1005 };

    CComponentComboBox(QWidget* parent, CComboBoxComponent& owner);

    // Selects the entry of exactly that text (letter case counts); nothing without one.
    void SelectExact(const QString& text);
    bool IsListOpen() const { return m_bListOpen; }

    void showPopup() override;
    void hidePopup() override;

private:
    void OnActivated(int index);

    CComboBoxComponent& m_owner;
    bool m_bListOpen = false;
};

// The maker the windows library installs: lists as children of the page view or of a
// popup page window. The page view is the program's, or one a test gives.
class CHostedComboBoxesUi : public CHostedComboBoxes {
public:
    QWidget* PageView() override;
    void FocusWindow(QWidget* window) override;
    std::unique_ptr<CHostedComboBox> Create(QWidget* window, CComboBoxComponent& owner) override;

    void SetPageView(QWidget* view) { m_pageView = view; }

private:
    QPointer<QWidget> m_pageView;
};

// Makes these lists the ones combo box components lay over the page windows; the view
// given (null: the program's page view) stands for the page view.
void InstallHostedComboBoxes(QWidget* pageView = nullptr);
