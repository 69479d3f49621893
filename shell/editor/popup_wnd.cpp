/*
 * Places the editor's call tip and completion list on screen, draws them, and keeps a popup at a
 * fixed offset from the widget that owns it. MoveTo records the owner's screen position and puts
 * an event filter on the owner's top-level window; when that window moves, the filter shifts the
 * popup by the difference. The tip measures its text, lets LayoutTip choose the rectangle and
 * finishes through MoveTo, so a new layout also renews that record. The list wraps an entry in a
 * row that knows its sort order, and a delegate paints the row from the flags stored with it,
 * which hold both image index and colour selector.
 */
#include "shell/editor/popup_wnd.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyledItemDelegate>

#include "pages/ui/resource_pictures.h"
#include "shell/control_id.h"

namespace {

// Rows carry their item; the list orders them as the completion list wants.
class CListRow : public QListWidgetItem {
public:
    // The row keeps its own copy of the item for sorting; text and flags also go into item roles
    // because the delegate reads them through a model index.
    CListRow(const CQRListItem& item, const CQRListBox& list) : m_item(item), m_list(list) {
        setText(QString::fromStdString(item.m_strText));
        setData(CQRListBox::kFlagsRole, item.m_nFlags);
    }
    // The cast holds because AddItem puts in CListRow objects; a plain QListWidgetItem in this
    // list would be read as the wrong type. The grouping flag is read at each comparison, so
    // changing it does not by itself reorder rows already present.
    bool operator<(const QListWidgetItem& other) const override {
        return ListItemLess(m_item, static_cast<const CListRow&>(other).m_item, m_list.m_bGroupByColor);
    }

private:
    CQRListItem m_item;
    const CQRListBox& m_list;
};

// Image column, then the text in the selector's colour (highlighted when selected).
class CListDelegate : public QStyledItemDelegate {
public:
    explicit CListDelegate(CQRListBox& list) : QStyledItemDelegate(&list), m_list(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QPalette& pal = option.palette;
        const QRect r = option.rect;
        const int flags = index.data(CQRListBox::kFlagsRole).toInt();
        // Two bits give 0 to 3: 0 means the palette's text colour, and 1 to 3 pick entries 0 to 2
        // of the item colours, hence the minus one below.
        const int selector = (flags >> CQRListItem::kColorShift) & 3;
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const QRect textRect(r.left() + CQRListBox::kIconColumn, r.top(), r.width() - CQRListBox::kIconColumn, r.height());
        painter->fillRect(textRect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
        painter->setPen(selected ? pal.color(QPalette::HighlightedText)
                                 : (selector == 0 ? pal.color(QPalette::Text)
                                                  : m_list.ItemColors()[static_cast<size_t>(selector - 1)]));
        painter->setFont(option.font);
        painter->drawText(textRect.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(pal.color(QPalette::Text), 1, Qt::DotLine));
            // A one-pixel pen draws a rectangle's right and bottom edges one pixel outside it, so
            // the frame is shrunk to stay within the row.
            painter->drawRect(textRect.adjusted(0, 0, -1, -1));
        }
        // The icon column is filled with the base colour even on a selected row, so the highlight
        // covers the text alone. The fill has to come before the image, or it would paint over it.
        painter->fillRect(QRect(r.left(), r.top(), CQRListBox::kIconColumn, r.height()), pal.color(QPalette::Base));
        if (const QPixmap* image = m_list.Image(flags & CQRListItem::kImageMask))
            painter->drawPixmap(r.left() + 1, r.top() + 1, *image);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width() + CQRListBox::kIconColumn, m_list.ItemHeight()};
    }

private:
    CQRListBox& m_list;
};

// The program's own item images: fourteen small shapes in distinct colours; which stands
// for what is the filler's choice.
QPixmap ProgramItemImage(int index) {
    // One colour per image, so the index must lie in 0 to 13.
    static const QColor kColors[] = {QColor(0, 0, 160),   QColor(160, 0, 160), QColor(0, 128, 128), QColor(128, 0, 0),
                                     QColor(0, 128, 0),   QColor(128, 128, 0), QColor(96, 96, 96),  QColor(0, 96, 192),
                                     QColor(192, 96, 0),  QColor(96, 0, 192),  QColor(0, 160, 96),  QColor(192, 0, 96),
                                     QColor(64, 64, 160), QColor(160, 64, 64)};
    QPixmap pixmap(CQRListBox::kImageWidth, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(kColors[index]);
    painter.setPen(kColors[index].darker());
    // The shape follows the index modulo 3, so neighbours differ in shape as well as colour: 3 is
    // a circle, 4 a square, 5 a diamond.
    if (index % 3 == 0)
        painter.drawEllipse(QRect(3, 3, 10, 10));
    else if (index % 3 == 1)
        painter.drawRect(QRect(3, 3, 9, 9));
    else {
        QPainterPath diamond;
        diamond.moveTo(8, 2);
        diamond.lineTo(14, 8);
        diamond.lineTo(8, 14);
        diamond.lineTo(2, 8);
        diamond.closeSubpath();
        painter.drawPath(diamond);
    }
    return pixmap;
}

// Runs during static initialisation. The drawing is handed over as a function because a QPixmap
// needs the application object, which does not exist that early.
const bool kRegistered = [] {
    RegisterProgramBitmap(CQRListBox::kImagesBitmap,
                          [] { return JoinImages(CQRListBox::kImageCount, ProgramItemImage); });
    return true;
}();

} // namespace

// --- Popup ----------------------------------------------------------------------------------------

CQRPopupWnd::CQRPopupWnd(QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), m_owner(owner) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

CQRPopupWnd::~CQRPopupWnd() {
    // m_watched is a QPointer, so it is null here if the window was destroyed first.
    if (m_watched) m_watched->removeEventFilter(this);
}

void CQRPopupWnd::MoveTo(QPoint point) {
    move(point);
    if (!m_owner) return;
    // The base for the next difference in eventFilter. It is taken on each call, even when the
    // watched window stays the same.
    m_ownerPos = m_owner->mapToGlobal(QPoint(0, 0));
    // The owner's window as it is now (the owner may have been put into another since).
    QWidget* window = m_owner->window();
    if (window == m_watched) return;
    if (m_watched) m_watched->removeEventFilter(this);
    window->installEventFilter(this);
    m_watched = window;
}

// The owner is usually a child widget, so its screen position is asked for again instead of being
// taken from the event. If its origin goes from (100, 50) to (130, 40), the popup moves by (30,
// -10). False is returned throughout, so the window still handles its own events.
bool CQRPopupWnd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move && isVisible() && m_owner && watched == m_watched) {
        const QPoint now = m_owner->mapToGlobal(QPoint(0, 0));
        const QPoint delta = now - m_ownerPos;
        if (!delta.isNull()) {
            m_ownerPos = now;
            move(pos() + delta);
            OnOwnerMoved(delta.x(), delta.y());
        }
    }
    return false;
}

// --- Tip ----------------------------------------------------------------------------------------------

void CQRTipWnd::SetPosition(int x, int y, bool above) {
    m_x = x;
    m_y = y;
    m_bAbove = above;
    Layout();
}

// The layout comes before show, so the tip appears at its final place and size. The update is
// needed because a new text may fit the old geometry exactly, which would cause no repaint.
void CQRTipWnd::SetText(const QString& text) {
    m_text = text;
    Layout();
    update();
    show();
}

// Shifts the anchor along with the popup; otherwise the next SetText would lay the tip out where
// the owner used to be.
void CQRTipWnd::OnOwnerMoved(int dx, int dy) {
    m_x += dx;
    m_y += dy;
}

void CQRTipWnd::Layout() {
    QWidget* owner = Owner();
    const int ownerWidth = owner ? owner->width() : 400;
    const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // The text wraps at the owner's width less 30, at least 1: an owner 500 wide gives 470. The
    // large height lets it grow to as many lines as it needs.
    const QRect bound = metrics.boundingRect(QRect(0, 0, std::max(1, ownerWidth - 30), 100000),
                                             Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_text);
    const int ownerRight = owner ? owner->mapToGlobal(QPoint(owner->width(), 0)).x() : 100000;
    const QScreen* screen = owner ? owner->screen() : QApplication::primaryScreen();
    // QRect::bottom is the last row inside, so a screen 1080 high from 0 gives 1079, and one more
    // makes the exclusive edge.
    const int screenBottom = screen ? screen->geometry().bottom() + 1 : 100000;
    const QRect r = LayoutTip(bound.size(), m_x, m_y, m_bAbove, ownerRight, screenBottom);
    setGeometry(r);
    // The geometry is already set; this call is for the owner's position and the event filter.
    MoveTo(r.topLeft());
}

void CQRTipWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& pal = palette();
    const QRect r = rect();
    painter.fillRect(r, pal.color(QPalette::ToolTipBase));
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(pal.color(QPalette::ToolTipText));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    painter.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // Font and flags match those Layout measured with, and the insets keep the text off the frame.
    // A difference in font or flags would wrap the lines differently from the space reserved.
    painter.drawText(r.adjusted(3, 2, -3, -2), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_text);
}

// --- List ------------------------------------------------------------------------------------------------

CQRListBox::CQRListBox(QWidget* parent) : QListWidget(parent) {
    Named(this, kControlId, "completionList");
    setItemDelegate(new CListDelegate(*this));
    setUniformItemSizes(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::ClickFocus);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    // With sorting on, addItem puts a row in its place by CListRow's comparison.
    setSortingEnabled(true);
    m_images = LoadImageStrip(kImagesBitmap, kImageWidth, Qt::white);
}

// The pointer refers into m_images, which is filled in the constructor and not changed afterwards,
// so it stays good while the list lives.
const QPixmap* CQRListBox::Image(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_images.size() ? &m_images[static_cast<size_t>(index)] : nullptr;
}

int CQRListBox::ItemHeight() const {
    // 17 is the 16-pixel image plus the one pixel the delegate leaves above it; a taller font
    // raises the row.
    return std::max(QFontMetrics(font()).height(), 17);
}

void CQRListBox::AddItem(const CQRListItem& item) {
    CQRListItem cut = item;
    // Keeps the low 16 bits of the flags; anything higher is dropped before the row is made. The
    // list owns the row.
    cut.m_nFlags &= 0xFFFF;
    addItem(new CListRow(cut, *this));
}

// The texts come in the sorted order shown, not in the order they were added.
std::vector<std::string> CQRListBox::Texts() const {
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(count()));
    for (int i = 0; i < count(); ++i) texts.push_back(item(i)->text().toStdString());
    return texts;
}
