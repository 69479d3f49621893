#pragma once
#include <QWidgetAction>

// The toolbar's "How do I...?" box (command 60792, which runs nothing): a drop-down list
// whose only entry, selected, is the caption "How do I...?" at creation and whenever the
// list closes. Dropped down it lists the topics it knows, none so far, each drawn white on
// dark grey with the chosen one red. As a command of the frame it is kept in saved toolbar
// layouts like any other and can stand on several toolbars, each with its own box.
class CHowDoIComboButton : public QWidgetAction {
    Q_OBJECT
public:
    static constexpr int kId = 60792;
    static constexpr const char* kCaption = "How do I...?";
    // The width of the dropped-down list.
    static constexpr int kDroppedWidth = 300;

    explicit CHowDoIComboButton(QObject* parent);

protected:
    QWidget* createWidget(QWidget* parent) override;
};
