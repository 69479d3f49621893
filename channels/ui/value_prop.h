#pragma once
#include <QWidget>
#include <cstdint>
#include <string>

class CValue;
class CValueGrid;
class QFrame;
class QTimer;

// The "Table" page (28174) of the channel and virtual channel views: the values of one
// channel with their times, refreshed once a second while the page is visible. With the
// row limit set only the 100 newest rows are read. GUI thread only; the document lock is
// held only for the look-up and the read, never while the grid draws.
class CValueProp : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRefreshTimer = 140, kRefreshPeriod = 1000;
    enum EControl : int { kPageId = 28174, kGridPlace = 1025 };

    explicit CValueProp(QWidget* parent = nullptr);
    ~CValueProp() override;

    // Reads the channel afresh and sets the grid up for its shape (a channel that cannot
    // be read gives an empty grid).
    void UpdateValues();
    // One tick of the refresh timer: nothing while the page is hidden; else the channel is
    // read and the grid's rows follow it.
    void OnTimer();

    std::string m_strChannelName;
    std::string m_strConnectionName;
    int32_t m_bRowLimit = 0;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Reads the channel into the value under the document lock; false when the
    // connection is missing (nothing read) and `failed` when the read failed.
    bool Read(CValue& value, bool& failed);

    QFrame* m_place;
    CValueGrid* m_grid;
    QTimer* m_timer;
};
