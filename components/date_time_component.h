#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "components/hosted_controls.h"
#include "components/value_component.h"
#include "expr/channel_specifier.h"

class CArchive;
class CDC;

// The date and time component: a date field and a time field side by side (either may be
// left out), with an optional caption to the left and an optional Set button to the
// right. Its value (Contents) is seconds since 1970 in local time; the Set button, or a
// "Submit" action, writes it as a number to the target. The component draws the fields
// in its formats in every draw; while the operator works with one, a picker (a date edit
// with a calendar, or a time edit) lies over it in the page view, or, for a popup page
// window, a second pair of pickers in that window. A change in a picker only changes the
// value.
//
// Threads: drawing, routing, the pickers' notifications, the Set button and the properties
// dialog run on the GUI thread, the pickers' steps only in a page window's own paint;
// scripts write the members. The component is destroyed on the GUI thread, where its
// pickers go.
class CDateTimeComponent : public CDisplayValueComponent, protected CHostedDateTimeOwner {
    KV_DECLARE_SERIAL(CDateTimeComponent)

public:
    static constexpr uint32_t kVersion = 4;

    CDateTimeComponent();
    ~CDateTimeComponent() override;

    // The value component's form, then the version, DoOnSet, DoOnSubmit, the Set button's
    // caption, the time and date formats, a reserved text, DisplayDate, DisplayTime,
    // Ratio, the target, Contents (version 4; older files keep the clock value of the
    // moment they were read) and two reserved object arrays.
    void Serialize(CArchive& ar) override;
    // The display base's rebuild; the pickers show the value and formats again.
    void Rebuild() override;
    void Draw(CDC& dc, bool fullBackground, bool background, int32_t* cancel) override;
    void InitProperties() override;
    bool EditProperties() override;
    // With `pressed` nothing (false); otherwise Contents as a number to the target, as a
    // script assignment in the component's scope would (true).
    bool OnClick(const std::string& text, bool pressed) override;
    // A release on the Set button writes the value; the component's own release handling
    // does not run.
    bool OnLButtonUp(uint32_t flags, int32_t x, int32_t y, const std::string& pageName) override;
    // Writes the value whatever DoOnSet holds.
    void Submit() override;
    // Mouse messages inside the rectangle go to the picker under the point (the page
    // view's pair, or the popup window's, made on first use); a press outside gives the
    // window the keyboard focus.
    bool RouteMessage(const SWindowMessage& message, QWidget* window) override;

    // Contents from the pickers of the pair that changed (ReadControlTimes), then every
    // picker shows it (UpdateControls; off the GUI thread it waits for the next page
    // window's paint).
    void ReadControlTimes(CHostedDateTime& changed);
    void UpdateControls();

    // Where the fields lie in the rectangle: with both shown the date takes the width times
    // Ratio and the time the width times (1 - Ratio) after it (products truncated); one
    // field takes the whole rectangle. An empty rectangle for a field not shown.
    void FieldRects(const CRect& rect, CRect& date, CRect& time) const;

    // --- Fields (in the order the component keeps them) -----------------------------------

    int32_t DisplayDate = 1;
    int32_t DisplayTime = 1;
    float Ratio = 0.7f;
    QWidget* m_hostWindow = nullptr; // the window whose message reached the pickers last
    std::unique_ptr<CHostedDateTime> m_timePicker;  // GUI thread
    std::unique_ptr<CHostedDateTime> m_datePicker;
    std::unique_ptr<CHostedDateTime> m_popupTimePicker;
    std::unique_ptr<CHostedDateTime> m_popupDatePicker;
    std::string strDateFormat = "dddd MMMM d',' yyyy";
    std::string strTimeFormat = "h':'mm':'ss tt";
    CRect m_setButtonRect;
    int32_t m_bSetPressed = 0; // never set: the button is drawn raised
    std::string strSetButtonCaption;
    int32_t DoOnSet = 1;
    int32_t DoOnSubmit = 0; // kept and edited; a Submit action writes whatever it holds
    CChannelSpecifier SetChannel;
    double Contents = 0;
    std::string m_strReserved;
    CObArray m_reserved1, m_reserved2, m_reserved3; // owned; never filled
    std::atomic<int32_t> m_bControlsStale{0}; // the pickers wait to show the value and formats

protected:
    void OnPickerChanged(CHostedDateTime& picker) override;

private:
    void DrawField(CDC& dc, const CRect& part, const std::string& text, bool timeField);
    // The pickers' steps of a page window's paint.
    void PlacePickers(QWidget* window, const CRect& date, const CRect& time, const CDC& dc);
    void GiveFont(CHostedDateTime& picker) const;
    void MakePair(QWidget* host, std::unique_ptr<CHostedDateTime>& date, std::unique_ptr<CHostedDateTime>& time);
};
