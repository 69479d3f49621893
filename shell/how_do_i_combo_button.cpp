#include "shell/how_do_i_combo_button.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include "shell/control_id.h"
#include "shell/ui_text.h"

namespace {

const QColor kBackground(60, 60, 60);
const QColor kText(255, 255, 255);
const QColor kChosenText(255, 0, 0);
constexpr int kLeftMargin = 5;

// The entries the list shows when it drops down: no help topics are installed, so the one
// entry says so. Choosing it finds no topic and does nothing.
const char* const kTopics[] = {"(No help topics are installed)"};

// Each entry on the dark background, white, the chosen one red, as high as its text.
class CHowDoIItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        painter->fillRect(option.rect, kBackground);
        painter->setPen((option.state & QStyle::State_Selected) ? kChosenText : kText);
        painter->setFont(option.font);
        painter->drawText(option.rect.adjusted(kLeftMargin, 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QFontMetrics metrics(option.font);
        const QString text = index.data(Qt::DisplayRole).toString();
        return {metrics.horizontalAdvance(text) + 2 * kLeftMargin, metrics.height()};
    }
};

class CHowDoIComboBox : public QComboBox {
public:
    explicit CHowDoIComboBox(QWidget* parent) : QComboBox(parent) {
        setItemDelegate(new CHowDoIItemDelegate(this));
        ShowCaption();
        connect(this, &QComboBox::activated, this, [this](int index) { LookUp(itemText(index)); });
    }

    void showPopup() override {
        // The list fills as it drops down.
        clear();
        addItem(ResourceText(CHowDoIComboButton::kId, QString(CHowDoIComboButton::kCaption)));
        for (const char* topic : kTopics)
            addItem(ResourceText(CHowDoIComboButton::kId, QString(topic)));
        setCurrentIndex(0);
        view()->setMinimumWidth(CHowDoIComboButton::kDroppedWidth);
        QComboBox::showPopup();
    }

    // The caption is drawn from the field's left edge plus the margin: room for both.
    QSize sizeHint() const override { return QComboBox::sizeHint() + QSize(2 * kLeftMargin, 0); }
    QSize minimumSizeHint() const override { return QComboBox::minimumSizeHint() + QSize(2 * kLeftMargin, 0); }

    void hidePopup() override {
        QComboBox::hidePopup();
        ShowCaption();
    }

protected:
    // The closed box shows the caption white on the dark background, on one line,
    // centred vertically, with the frame and arrow of the style.
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        option.currentText.clear();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field =
            style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        painter.fillRect(field, kBackground);
        painter.setPen(kText);
        painter.drawText(field.adjusted(kLeftMargin, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, currentText());
    }

private:
    void ShowCaption() {
        clear();
        addItem(ResourceText(CHowDoIComboButton::kId, QString(CHowDoIComboButton::kCaption)));
        setCurrentIndex(0);
    }

    // The table of topics is empty: a choice finds nothing to show.
    static void LookUp(const QString&) {}
};

} // namespace

CHowDoIComboButton::CHowDoIComboButton(QObject* parent) : QWidgetAction(parent) {
    setText(ResourceText(kId, QString(kCaption)));
}

QWidget* CHowDoIComboButton::createWidget(QWidget* parent) {
    return Named(new CHowDoIComboBox(parent), kId, "howDoI");
}
