#pragma once
// The pickers of the date and time component: a date edit with a calendar, or a time edit
// with up-down buttons, a hidden child of a page window. A change the operator makes
// reaches the owner; a value or format the component sets does not. Losing the keyboard
// focus hides the picker, unless the focus goes to its own window (whose paint hides it)
// or to the calendar it opened. GUI thread only; the widget goes with its parent window
// too, after which the picker answers as one without a window.
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <string>

#include "components/hosted_controls.h"

class QDateTimeEdit;

class CComponentDateTimeCtrl : public CHostedDateTime {
public:
    CComponentDateTimeCtrl(QWidget* host, bool timePicker, CHostedDateTimeOwner& owner);
    ~CComponentDateTimeCtrl() override;
    CComponentDateTimeCtrl(const CComponentDateTimeCtrl&) = delete;
    CComponentDateTimeCtrl& operator=(const CComponentDateTimeCtrl&) = delete;

    QWidget* Parent() const override;
    bool HasFocus() const override;
    void TakeFocus() override;
    void Place(const CRect& rect, bool shown) override;
    void SetFont(const std::string& face, int height) override;
    void SendMouse(const SWindowMessage& message, int32_t x, int32_t y, const CRect& fallback) override;
    int64_t GetTime() const override;
    void SetTime(int64_t time) override;
    void SetFormat(const std::string& format) override;

    QDateTimeEdit* Widget() const;
    bool IsTimePicker() const { return m_timePicker; }
    // The operator changed the value.
    void ValueChanged();

private:
    CHostedDateTimeOwner* m_owner;
    bool m_timePicker;
    QPointer<QDateTimeEdit> m_widget;
    bool m_setting = false;
    std::string m_format;
    QRect m_place;
    std::string m_face; // the font last given
    int m_height = 0;
};
