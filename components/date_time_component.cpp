/*
 * Shows a date and time as one or two painted fields and edits it through hosted pickers laid over
 * them. Contents is the shared state: a picker's change is merged into it, UpdateControls pushes
 * it back to both picker pairs, and the set button or Submit writes it to SetChannel. Draw paints
 * the fields and, in a page window's own paint, creates and places the page view's pair;
 * RouteMessage makes the popup pair on demand and forwards mouse messages. Off the GUI thread
 * UpdateControls merely sets m_bControlsStale, which a later page window paint settles.
 */
#include "components/date_time_component.h"

#include "components/date_time_value.h"
#include "components/input_component_sheets.h"
#include "components/picker_format.h"
#include "components/value_text.h"
#include "core/clock.h"
#include "core/exposer.h"
#include "core/string_table.h"
#include "core/translation.h"
#include "expr/value.h"
#include "pages/archive_forms.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "platform/archive.h"
#include "platform/thread.h"

KV_IMPLEMENT_SERIAL(CDateTimeComponent, CComponent, VERSIONABLE_SCHEMA | 1)

namespace {
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0;
constexpr uint32_t kButtonGrey = KvRgb(160, 160, 160);
constexpr uint32_t kFaceGrey = KvRgb(212, 208, 200);
constexpr int kSetCaptionId = 60629;

// The arrow of a field's button, pointing down or up, centred on the point.
void DrawArrow(CDC& dc, int x, int y, int size, bool down) {
    // Stacks one-pixel rows whose widths are odd, so the tip is centred on x. With size 4 pointing
    // down, half runs 3, 2, 1, 0 and the rows are 7, 5, 3 and 1 pixels wide; pointing up reverses
    // them.
    for (int row = 0; row < size; ++row) {
        const int half = down ? size - 1 - row : row;
        dc.FillSolidRect(x - half, y - size / 2 + row, 2 * half + 1, 1, kBlack);
    }
}
} // namespace

CDateTimeComponent::CDateTimeComponent()
    : strSetButtonCaption(LoadStringResource(kSetCaptionId)), Contents(GetClockTime()) {
    // The component owns hosted pickers, which belong to the GUI thread, so its destruction has to
    // happen there too.
    m_bDestroyOnGuiThread = 1;
    strCaption.clear();
    strFontName = "Arial";
}

CDateTimeComponent::~CDateTimeComponent() {
    // The pickers were created with a reference to this component, so they go first, while its
    // members are still intact.
    m_timePicker.reset();
    m_datePicker.reset();
    m_popupTimePicker.reset();
    m_popupDatePicker.reset();
    CSingleLock lock(&m_displayLock, true);
    for (CObArray* array : {&m_reserved1, &m_reserved2, &m_reserved3}) DeleteAllObjects(*array);
}

// --- Archive -----------------------------------------------------------------------------------

void CDateTimeComponent::Serialize(CArchive& ar) {
    // Storing and loading run through this same sequence, so the order of the fields is the
    // archive format: a field moved or inserted without a version test shifts everything read
    // after it.
    CDisplayValueComponent::Serialize(ar);
    uint32_t version = kVersion;
    // On loading, this replaces kVersion with the number found in the archive, which the test
    // before Contents relies on.
    ExchangeField(ar, version);
    for (int32_t* flag : {&DoOnSet, &DoOnSubmit}) ExchangeField(ar, *flag);
    for (std::string* text : {&strSetButtonCaption, &strTimeFormat, &strDateFormat, &m_strReserved})
        ExchangeField(ar, *text);
    for (int32_t* flag : {&DisplayDate, &DisplayTime}) ExchangeField(ar, *flag);
    ExchangeField(ar, Ratio);
    SetChannel.Serialize(ar);
    // Archives up to version 3 hold no value here; loading one leaves Contents as it was, which
    // for a new component is the clock time taken in the constructor.
    if (ar.IsStoring() || version > 3) ExchangeField(ar, Contents);
    // The display lock guards the object arrays here as it does in the destructor.
    CSingleLock lock(&m_displayLock, true);
    SerializeObArray(ar, m_reserved2, KV_RUNTIME_CLASS(CObject));
    SerializeObArray(ar, m_reserved3, KV_RUNTIME_CLASS(CObject));
    // The loaded formats and value have to reach pickers that already exist; a load on another
    // thread just marks them stale.
    if (!ar.IsStoring()) UpdateControls();
}

// --- Members -----------------------------------------------------------------------------------

void CDateTimeComponent::InitProperties() {
    // Registration hands out the addresses of the fields, and the flag keeps a second call from
    // adding every entry twice.
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddMember("strDateFormat", kMemberText, &strDateFormat, "Format", "", "string");
    AddMember("strTimeFormat", kMemberText, &strTimeFormat, "Format", "", "string");
    AddMember("DisplayDate", kMemberInt, &DisplayDate, "Format", "", "bool");
    AddMember("DisplayTime", kMemberInt, &DisplayTime, "Format", "", "bool");
    AddMember("Ratio", kMemberFloat, &Ratio, "Format", "", "double");
    AddMember("strSetButtonCaption", kMemberText, &strSetButtonCaption, "Contents", "", "string");
    AddMember("DoOnSet", kMemberInt, &DoOnSet, "Contents", "", "bool");
    AddMember("strSetChannel", kMemberSpecifier, &SetChannel, "Contents", "", "string");
    AddMember("DoOnSubmit", kMemberInt, &DoOnSubmit, "Contents", "", "bool");
    AddMember("strBlink", kMemberText, &strBlink, "Visibility", "", "expression");
    AddMember("strVisible", kMemberText, &strVisible, "Visibility", "", "expression");
    AddMember("strXSize", kMemberText, &strXSize, "Style", "", "expression");
    AddMember("XSizeMin", kMemberFloat, &XSizeMin, "Style", "", "pinteger");
    AddMember("XSizeMax", kMemberFloat, &XSizeMax, "Style", "", "pinteger");
    // Contents is registered only as a variable. The other entries repeat fields registered above
    // under names without the "str" prefix, so both names reach the same storage: "DateFormat" and
    // "strDateFormat" are one string.
    AddVariable("Contents", kMemberDouble, &Contents, 1, 1, 1, 0);
    AddVariable("SetButtonCaption", kMemberText, &strSetButtonCaption, 1, 1, 1, 0);
    AddVariable("Blink", kMemberText, &strBlink, 1, 1, 1, 0);
    AddVariable("Visible", kMemberText, &strVisible, 1, 1, 1, 0);
    AddVariable("XSize", kMemberText, &strXSize, 1, 1, 1, 0);
    AddVariable("DateFormat", kMemberText, &strDateFormat, 1, 1, 1, 0);
    AddVariable("TimeFormat", kMemberText, &strTimeFormat, 1, 1, 1, 0);
    AddVariable("SetChannel", kMemberSpecifier, &SetChannel, 1, 1, 1, 0);
}

// --- The value ---------------------------------------------------------------------------------

void CDateTimeComponent::OnPickerChanged(CHostedDateTime& picker) {
    ReadControlTimes(picker);
}

void CDateTimeComponent::ReadControlTimes(CHostedDateTime& changed) {
    // The address of the reporting picker tells which pair to read. Date and time must come from
    // the same pair, since the other one may still show the previous value.
    const bool second = &changed == m_popupDatePicker.get() || &changed == m_popupTimePicker.get();
    CHostedDateTime* date = second ? m_popupDatePicker.get() : m_datePicker.get();
    CHostedDateTime* time = second ? m_popupTimePicker.get() : m_timePicker.get();
    // A report that arrives while MakePair has made only one of the two pickers is dropped,
    // because a value needs both.
    if (!date || !time) return;
    // Without the date field the day is today's, by the program clock.
    const int64_t day = DisplayDate ? date->GetTime() : PickerTimeOf(GetClockTime());
    // With the time field off, the time picker is not asked: 0 goes in as the time, and the last
    // argument tells that no time takes part.
    Contents = CombinePickerTimes(day, DisplayTime ? time->GetTime() : 0, DisplayTime != 0);
    // Both pairs receive the merged value, so the page view and a popup window show the same after
    // an edit in either.
    UpdateControls();
}

void CDateTimeComponent::UpdateControls() {
    // Pickers live on the GUI thread: a rebuild or a load elsewhere leaves the showing to
    // the next page window's paint.
    if (!IsGuiThread()) {
        m_bControlsStale = 1;
        return;
    }
    // Cleared before the pickers are filled; what follows uses the current fields, so whatever was
    // left over from another thread is covered as well.
    m_bControlsStale = 0;
    const int64_t shown = PickerTimeOf(Contents);
    for (CHostedDateTime* picker : {m_datePicker.get(), m_popupDatePicker.get()}) {
        if (!picker) continue;
        picker->SetFormat(strDateFormat);
        picker->SetTime(shown);
    }
    for (CHostedDateTime* picker : {m_timePicker.get(), m_popupTimePicker.get()}) {
        if (!picker) continue;
        picker->SetFormat(strTimeFormat);
        picker->SetTime(shown);
    }
}

// Only the release acts. The value goes out as a plain number, and the result is true even if the
// assignment reports an error, so true means the click was used, not that the target changed.
bool CDateTimeComponent::OnClick(const std::string&, bool pressed) {
    if (pressed) return false;
    CValue value;
    value.SetNumber(Contents);
    std::string error;
    // Puts the specifier back to its first segment, so that the assignment resolves the whole name
    // and not the rest left by an earlier use.
    SetChannel.SetSegmentIndex(0);
    SetOuterMember(SetChannel, value, error);
    return true;
}

bool CDateTimeComponent::OnLButtonUp(uint32_t, int32_t x, int32_t y, const std::string& pageName) {
    // Draw refreshes m_setButtonRect only while DoOnSet is on; testing the flag first keeps a
    // rectangle from an earlier draw from reacting after the button is turned off.
    if (DoOnSet && m_setButtonRect.PtInRect({x, y})) return OnClick(pageName, false);
    return false;
}

// Takes the button's release path without a hit test and without looking at DoOnSet or DoOnSubmit.
void CDateTimeComponent::Submit() {
    OnClick(std::string(), false);
}

// The base goes first; the pickers then get the current formats and value. Draw calls this when a
// rebuild is due, before it evaluates anything.
void CDateTimeComponent::Rebuild() {
    CDisplayComponentBase::Rebuild();
    UpdateControls();
}

// --- Pickers -----------------------------------------------------------------------------------

void CDateTimeComponent::FieldRects(const CRect& rect, CRect& date, CRect& time) const {
    // Both start empty, and a field that is switched off stays so; DrawField and PlacePickers take
    // an empty rectangle as "not shown".
    date = time = CRect();
    if (DisplayDate && DisplayTime) {
        const double width = rect.Width();
        // Each width is truncated by itself, so the two may fall short of the whole: width 101
        // with Ratio 0.75 gives 75 and 25, leaving one column uncovered. The time field starts
        // where the date field ends, so they never overlap.
        const auto dateWidth = static_cast<int32_t>(width * static_cast<double>(Ratio));
        const auto timeWidth = static_cast<int32_t>(width * static_cast<double>(1.0f - Ratio));
        date = CRect(rect.left, rect.top, rect.left + dateWidth, rect.bottom);
        time = CRect(rect.left + dateWidth, rect.top, rect.left + dateWidth + timeWidth, rect.bottom);
    } else if (DisplayDate) {
        date = rect;
    } else if (DisplayTime) {
        time = rect;
    }
}

// Until a font size has been recorded there is nothing to hand over, and the picker keeps the font
// it has.
void CDateTimeComponent::GiveFont(CHostedDateTime& picker) const {
    if (m_fLastFontSize > 0) picker.SetFont(m_strLastFontName, static_cast<int>(m_fLastFontSize));
}

// Assigning to the references destroys the pair held before, which is how the single popup pair
// moves to another window. The closing UpdateControls is needed because new pickers know neither
// the formats nor Contents.
void CDateTimeComponent::MakePair(QWidget* host, std::unique_ptr<CHostedDateTime>& date,
                                  std::unique_ptr<CHostedDateTime>& time) {
    CHostedControls* hosted = GetHostedControls();
    if (!hosted) return;
    date = hosted->CreateDateTime(host, false, *this);
    time = hosted->CreateDateTime(host, true, *this);
    for (CHostedDateTime* picker : {date.get(), time.get()})
        if (picker) GiveFont(*picker);
    UpdateControls();
}

bool CDateTimeComponent::RouteMessage(const SWindowMessage& message, QWidget* window) {
    if (!IsMouseMessage(message.message)) return false;
    CHostedControls* hosted = GetHostedControls();
    QWidget* viewHost = hosted ? hosted->PageViewHost() : nullptr;
    // The set button is drawn to the right of the fields, so its messages leave here with false
    // and the picker never sees them.
    if (!m_rect.PtInRect({message.x, message.y})) {
        if (message.message == kMsgLButtonDown && hosted && window) hosted->FocusWindow(window);
        return false;
    }
    // The page view's pair has to exist under the current view before anything is forwarded. It is
    // made in PlacePickers, so a component not yet painted there takes no mouse input, in popups
    // either.
    if (!viewHost || !m_datePicker || m_datePicker->Parent() != viewHost) return false;
    QWidget* host = hosted->HostOf(window);
    if (!host) return false;
    m_hostWindow = window;
    CHostedDateTime* date = m_datePicker.get();
    CHostedDateTime* time = m_timePicker.get();
    if (host != viewHost) {
        // One popup pair serves all popup windows: a message from a window other than its parent
        // makes a new pair there in place of the old one.
        if (!m_popupDatePicker || m_popupDatePicker->Parent() != host) MakePair(host, m_popupDatePicker, m_popupTimePicker);
        date = m_popupDatePicker.get();
        time = m_popupTimePicker.get();
    }
    if (!date || !time) return false;
    CRect dateRect, timeRect;
    FieldRects(m_rect, dateRect, timeRect);
    // A picker gets coordinates relative to its own field. With m_rect.left at 10 and the time
    // field starting at 85, a press at x 90 reaches the time picker as 5, and one at x 30 the date
    // picker as 20.
    if (timeRect.PtInRect({message.x, message.y}))
        time->SendMouse(message, message.x - timeRect.left, message.y - m_rect.top, timeRect);
    else
        date->SendMouse(message, message.x - m_rect.left, message.y - m_rect.top, dateRect);
    Invalidate();
    return true;
}

// The caller must have checked that hosted controls are installed, as the pointer is used
// untested. Only the page view's pair is created here; in a popup window there is nothing to place
// until RouteMessage has made a pair.
void CDateTimeComponent::PlacePickers(QWidget* window, const CRect& date, const CRect& time, const CDC& dc) {
    CHostedControls* hosted = GetHostedControls();
    QWidget* host = hosted->HostOf(window);
    QWidget* viewHost = hosted->PageViewHost();
    if (host == viewHost && (!m_datePicker || m_datePicker->Parent() != viewHost))
        MakePair(viewHost, m_datePicker, m_timePicker);
    const bool inView = host == viewHost;
    CHostedDateTime* datePicker = inView ? m_datePicker.get() : m_popupDatePicker.get();
    CHostedDateTime* timePicker = inView ? m_timePicker.get() : m_popupTimePicker.get();
    const CPoint origin = dc.GetViewportOrg();
    const auto place = [&](CHostedDateTime* picker, CRect part) {
        // The popup pair may sit in a different popup window than the one being painted; moving it
        // by this window's layout would misplace it there.
        if (!picker || picker->Parent() != host) return;
        // The fields are in the drawing's coordinates; the viewport origin turns them into the
        // window's, so a scrolled page keeps picker and painted field together.
        part.OffsetRect(origin.x, origin.y);
        // The flag is true only for a field that has an area and whose picker holds the focus;
        // otherwise the painted field stands for it.
        picker->Place(part, !part.IsRectEmpty() && picker->HasFocus());
    };
    place(datePicker, date);
    place(timePicker, time);
}

// --- Drawing -----------------------------------------------------------------------------------

void CDateTimeComponent::DrawField(CDC& dc, const CRect& part, const std::string& text, bool timeField) {
    if (part.IsRectEmpty()) return;
    dc.FillSolidRect(part, kWhite);
    // The field's button: a drop-down arrow for the date, an up-down pair for the time.
    const int side = std::max(8, part.Height() - 4);
    // The button is inset by 2 on each side. In a field 24 high, side is 20, so it spans right -
    // 22 to right - 2, and the arrow size is 20 / 4 = 5. The minimum of 8 keeps a very low field's
    // button from vanishing.
    CRect button(part.right - 2 - side, part.top + 2, part.right - 2, part.bottom - 2);
    dc.SetTextColor(kBlack);
    CRect textRect(part.left + 4, part.top, button.left - 2, part.bottom);
    dc.DrawText(text, textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    const int arrow = std::max(2, side / 4);
    if (timeField) {
        // The halves share the middle line as bottom and top, so they meet without a gap or
        // overlap even when the height is odd.
        const int middle = (button.top + button.bottom) / 2;
        for (const bool upper : {true, false}) {
            CRect half(button.left, upper ? button.top : middle, button.right, upper ? middle : button.bottom);
            dc.FillSolidRect(half, kFaceGrey);
            dc.DrawEdge(&half, EDGE_RAISED, BF_RECT);
            DrawArrow(dc, (half.left + half.right) / 2, (half.top + half.bottom) / 2, std::max(2, arrow - 1), !upper);
        }
    } else {
        dc.FillSolidRect(button, kFaceGrey);
        CRect edge = button;
        dc.DrawEdge(&edge, EDGE_RAISED, BF_RECT);
        DrawArrow(dc, (button.left + button.right) / 2, (button.top + button.bottom) / 2, arrow, true);
    }
    CRect frame = part;
    dc.DrawEdge(&frame, EDGE_SUNKEN, BF_RECT);
}

void CDateTimeComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t*) {
    // Neither of the two background passes paints this component; it appears in the normal pass
    // alone.
    if (!Visible || fullBackground || background) return;
    const double scale = CkvDC::ScaleOf(&dc);
    const CRect rect = ScaleRect(m_rect, scale);
    if (NeedsRebuild()) Rebuild();

    SDrawValues values;
    EvaluateDrawValues(m_drawValue, values, false);
    if (values.visible == 0) return;
    // The phase flips at every draw that gets this far, so a blinking component is painted at
    // every second one. The draw that turns 0 into 1 is the skipped one.
    m_nBlinkPhase = m_nBlinkPhase ? 0 : 1;
    if (values.blink != 0 && m_nBlinkPhase == 1) return;

    bool newFont = false;
    // The early returns all lie above this line, so a font selected here is put back at the end on
    // every path.
    CFont* previousFont = SelectCachedFont(dc, FontHeight(values.size, scale), newFont);
    dc.SetBkMode(TRANSPARENT);

    if (!strCaption.empty()) {
        const std::string caption = TranslateText(strCaption) + ":";
        const CSize extent = dc.GetTextExtent(caption);
        dc.SetTextColor(GetColorForValue(0, true, false));
        // The caption ends 3 pixels left of the fields and is centred on their height: with
        // rect.left 100 and a text 40 wide it starts at 57.
        dc.TextOut(rect.left - 3 - extent.cx, rect.top + (rect.Height() - extent.cy) / 2, caption);
    }

    CRect date, time;
    FieldRects(rect, date, time);
    // The pickers' steps run only in a page window's own paint.
    if (QWidget* window = PaintWindowOf(dc); window && GetHostedControls()) {
        // Placing comes first because it may create the view's pair, which the font loop then
        // covers too.
        PlacePickers(window, date, time, dc);
        for (CHostedDateTime* picker : {m_datePicker.get(), m_timePicker.get(), m_popupDatePicker.get(),
                                        m_popupTimePicker.get()})
            if (picker) GiveFont(*picker);
        // Catches up on an UpdateControls that was called from another thread.
        if (m_bControlsStale) UpdateControls();
    }
    const int64_t local = static_cast<int64_t>(Contents);
    DrawField(dc, date, FormatPickerTime(strDateFormat, local), false);
    DrawField(dc, time, FormatPickerTime(strTimeFormat, local), true);

    if (DoOnSet) {
        const std::string caption = TranslateText(strSetButtonCaption);
        const CSize extent = dc.GetTextExtent(caption);
        // With rect.right 100 and a caption 40 wide, the button runs from 108 to 155, and from 106
        // to 157 once inflated. The inflated rectangle is kept because OnLButtonUp tests the
        // release against it.
        CRect button(rect.right + 8, rect.top, rect.right + 8 + extent.cx + 7, rect.bottom - 3);
        button.InflateRect(2, 2);
        m_setButtonRect = button;
        dc.FillSolidRect(button, kButtonGrey);
        CRect edge = button;
        dc.DrawEdge(&edge, EDGE_RAISED, BF_RECT);
        dc.SetTextColor(kBlack);
        dc.SetBkColor(kButtonGrey);
        dc.TextOut(button.left + 5, rect.top + (rect.Height() - extent.cy) / 2, caption);
    }
    dc.SelectObject(previousFont);
    dc.SetBkMode(TRANSPARENT);
    dc.SetBkColor(kWhite);
}

// --- Properties dialog -------------------------------------------------------------------------

bool CDateTimeComponent::EditProperties() {
    // The dialog works on copies, so a cancelled one leaves the component untouched. The macro
    // lists are handed over for the dialog's use and not taken back.
    SDateTimeSheet sheet;
    sheet.macroNames = m_macroNames;
    sheet.macroTexts = m_macroTexts;
    sheet.caption = strCaption;
    sheet.setChannel = SetChannel.GetText();
    sheet.doOnSet = DoOnSet;
    sheet.setButtonCaption = strSetButtonCaption;
    sheet.doOnSubmit = DoOnSubmit;
    sheet.displayDate = DisplayDate;
    sheet.dateFormat = strDateFormat;
    sheet.ratio = Ratio;
    sheet.displayTime = DisplayTime;
    sheet.timeFormat = strTimeFormat;
    sheet.fontName = strFontName;
    sheet.fontSize = static_cast<int32_t>(XSizeMin);
    sheet.speedKey = m_strSpeedKey;
    FillSizeFields(sheet, *this);
    CComponentSheets* sheets = GetComponentSheets();
    if (!sheets || !sheets->Run(sheet)) return false;
    TakeBackSizeFields(sheet, *this);
    strCaption = sheet.caption;
    // The channel is a specifier, not a string: the new text has to go through its reset, so that
    // nothing derived from the old name stays in use.
    SetChannel.ResetAndSetText(sheet.setChannel);
    DoOnSet = sheet.doOnSet;
    strSetButtonCaption = sheet.setButtonCaption;
    DoOnSubmit = sheet.doOnSubmit;
    DisplayDate = sheet.displayDate;
    strDateFormat = sheet.dateFormat;
    Ratio = sheet.ratio;
    DisplayTime = sheet.displayTime;
    strTimeFormat = sheet.timeFormat;
    strFontName = sheet.fontName;
    m_strSpeedKey = sheet.speedKey;
    // Comes after the last field is stored, so whatever reacts to the change sees the complete new
    // set.
    OnMemberChanged();
    return true;
}
