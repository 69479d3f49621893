#pragma once
#include <QListWidget>
#include <QPointer>
#include <QWidget>
#include <array>
#include <vector>

#include "shell/editor/auto_complete.h"

// A borderless popup that never takes activation and follows its owner's window when it
// moves (it watches the owner's window for moves instead of asking on a timer).
class CQRPopupWnd : public QWidget {
    Q_OBJECT

public:
    explicit CQRPopupWnd(QWidget* owner);
    ~CQRPopupWnd() override;
    QWidget* Owner() const { return m_owner; }
    // Moves the popup (screen point) and remembers where the owner's window stands.
    void MoveTo(QPoint point);

protected:
    // The owner's window moved by (dx, dy) while the popup was visible.
    virtual void OnOwnerMoved(int dx, int dy) { (void)dx, (void)dy; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_watched; // the owner's window whose moves the popup follows
    QPoint m_ownerPos;
};

// The call tip: word-wrapped text in a frame, placed below a point or above it.
class CQRTipWnd : public CQRPopupWnd {
    Q_OBJECT

public:
    using CQRPopupWnd::CQRPopupWnd;
    void SetPosition(int x, int y, bool above);
    // Sets the text, lays out and shows without activation.
    void SetText(const QString& text);
    const QString& Text() const { return m_text; }
    bool IsAbove() const { return m_bAbove; }

protected:
    void OnOwnerMoved(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Layout();
    QString m_text;
    bool m_bAbove = false;
    int m_x = 0;
    int m_y = 0;
};

// The completion list: entries sorted by colour selector and text, drawn with their image
// and colour. Each row holds its item's flags.
class CQRListBox : public QListWidget {
    Q_OBJECT

public:
    static constexpr int kControlId = 100;
    static constexpr int kFlagsRole = Qt::UserRole + 1;
    static constexpr int kIconColumn = 18;
    // The items' images: bitmap 28168 cut 16 pixels wide, white see-through; the program's
    // own has kImageCount of them.
    static constexpr int kImagesBitmap = 28168, kImageWidth = 16, kImageCount = 14;

    explicit CQRListBox(QWidget* parent);
    void AddItem(const CQRListItem& item);
    std::vector<std::string> Texts() const;
    void SetItemColors(const std::array<QColor, 3>& colors) { m_itemColors = colors; }
    const std::array<QColor, 3>& ItemColors() const { return m_itemColors; }
    bool m_bGroupByColor = true;
    int ItemHeight() const;
    // The item image of the index; null for an index the images lack.
    const QPixmap* Image(int index) const;

private:
    // Taken from the language pack or the program as the list is made.
    std::vector<QPixmap> m_images;
    std::array<QColor, 3> m_itemColors{QColor(0, 0, 0), QColor(0, 0, 0), QColor(0, 0, 0)};
};

