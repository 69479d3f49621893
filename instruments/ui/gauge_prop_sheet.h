#pragma once
// The gauges' property sheet: one sheet class holding every gauge page, of which each
// gauge shows its own four (SGaugeSheet::EKind). The sheet works on a copy of the gauge's
// fields (m_data): a page loads its controls from it each time it becomes the one shown
// and saves them back when the user leaves it (another tab, or OK while it is shown). A
// real or integer field that does not hold a number refuses the change: the message
// "Please enter a number." (or "... an integer.") and the field keeps the focus. Pages
// and their controls have readable names and keep their numbers (shell/control_id.h).
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "instruments/gauge_sheet.h"
#include "shell/help_dialog.h"

class CColorButton;
class CExpressionEdit;
class CExpressionFormater;
class CGaugePropSheet;
class CLEDMainProp;
class CLEDSectionsProp;
class QCheckBox;
class QGridLayout;
class QLineEdit;
class QRadioButton;

// A page of the gauge sheet, with the helpers that build its controls.
class CGaugePage : public QWidget {
    Q_OBJECT

public:
    // The hidden page buttons.
    enum EControl : int { kPreviousPage = 1048, kNextPage = 1049 };
    // A radio choice: its text, number and name.
    struct SChoice {
        QString text;
        int id;
        const char* name;
    };

    CGaugePage(CGaugePropSheet& sheet, int dialogId, const char* name, const QString& caption,
               bool pageButtons = true);

    // The sheet's data into the controls.
    virtual void Load(const SGaugeSheet& data) = 0;
    // The controls into the sheet's data; false (after the message, with the focus on the
    // field) when a number field does not hold a number.
    virtual bool Save(SGaugeSheet& data) = 0;

    const QString& Caption() const { return m_caption; }
    CGaugePropSheet& Sheet() const { return m_sheet; }

protected:
    QLineEdit* NumberBox(int id, const char* name);
    QCheckBox* CheckBox(const QString& text, int id, const char* name);
    CColorButton* ColorButton(int id, const char* name);
    CExpressionEdit* ExpressionBox(int id, const char* name);
    // Radio buttons for the choices 0, 1 ... in the order given. On a linear page a click
    // first saves the page, then sets the choice, then loads the page again.
    std::vector<QRadioButton*> Radios(const std::vector<SChoice>& buttons, bool linearRule,
                                      uint8_t SGaugeSheet::*field = nullptr);
    // A label with its mnemonic for the control.
    void AddRow(QGridLayout* grid, int row, int column, const QString& label, QWidget* control);

    static void Show(QLineEdit* box, double value);
    static void Show(QLineEdit* box, int32_t value);
    // The number in the box; false after the message.
    static bool Read(QLineEdit* box, double& value);
    static bool Read(QLineEdit* box, int32_t& value);
    static void Check(const std::vector<QRadioButton*>& radios, int choice);
    static int Checked(const std::vector<QRadioButton*>& radios, int previous);

private:
    CGaugePropSheet& m_sheet;
    QString m_caption;
};

// What the two main pages share: the expression, range, pointer (with its four kinds of
// radio), background and speed key.
class CGaugeMainPage : public CGaugePage {
    Q_OBJECT
public:
    enum EControl : int {
        kSpeedKey = 1024,
        kExpression = 1032,
        kBackground = 1042,
        kRangeMin = 1224,
        kRangeMax = 1225,
        kTransparent = 1226,
        kSize = 1227,
        kMargin = 1228,
        kColor = 1251
    };

    void Load(const SGaugeSheet& data) override;
    // All but the radio choices.
    bool Save(SGaugeSheet& data) override;

protected:
    CGaugeMainPage(CGaugePropSheet& sheet, int dialogId, const char* name,
                   const std::vector<SChoice>& pointerTypes, bool linearRule);
    // The transparency, background and speed key rows from the row on.
    void AddTail(int row);
    QGridLayout* Grid() const { return m_grid; }
    const std::vector<QRadioButton*>& PointerTypes() const { return m_type; }

private:
    CExpressionEdit* m_expression;
    QLineEdit *m_rangeMin, *m_rangeMax, *m_size, *m_margin, *m_speedKey;
    CColorButton *m_color, *m_background;
    QCheckBox* m_transparent;
    QGridLayout* m_grid;
    std::vector<QRadioButton*> m_type;
};

// "Main" (26072): the angular gauges' main page, with the hidden "&Analog Clock" preset.
class CGaugeMainProp : public CGaugeMainPage {
    Q_OBJECT
public:
    enum EControl : int {
        kPage = 26072,
        kPointerArrowLine = 1230,
        kPointerArrow = 1231,
        kPointerLine = 1252,
        kPointerTriangle = 1253,
        kClock = 1254
    };

    explicit CGaugeMainProp(CGaugePropSheet& sheet);
    bool Save(SGaugeSheet& data) override;
    // Saves the page, applies the preset to the sheet's data and loads the page again.
    void OnAnalogClock();
};

// "Arc + Min/Max" (26073).
class CGaugeArcProp : public CGaugePage {
    Q_OBJECT
public:
    enum EControl : int {
        kPage = 26073,
        kMax = 1033,
        kMin = 1034,
        kHubColor = 1043,
        kMinColor = 1044,
        kMaxColor = 1045,
        kInner = 1227,
        kOuter = 1228,
        kRangeDegrees = 1229,
        kMmSize = 1230,
        kMmMargin = 1231,
        kTypeArrowLine = 1232,
        kTypeArrow = 1233,
        kStartDegrees = 1234,
        kHubSize = 1235,
        kHub = 1236,
        kTypeLine = 1237,
        kTypeTriangle = 1238
    };

    explicit CGaugeArcProp(CGaugePropSheet& sheet);
    void Load(const SGaugeSheet& data) override;
    bool Save(SGaugeSheet& data) override;

private:
    QLineEdit *m_rangeDegrees, *m_startDegrees, *m_hubSize, *m_mmSize, *m_mmMargin;
    QCheckBox *m_inner, *m_outer, *m_hub;
    CColorButton *m_hubColor, *m_maxColor, *m_minColor;
    CExpressionEdit *m_max, *m_min;
    std::vector<QRadioButton*> m_type;
};

// "Ticks" (26074): the angular and linear gauges' ticks and labels.
class CGaugeTicksProp : public CGaugePage {
    Q_OBJECT
public:
    enum EControl : int {
        kPage = 26074,
        kLabelMargin = 1225,
        kMajor = 1237,
        kMajorLength = 1238,
        kMinorCount = 1239,
        kMinor = 1240,
        kMinorLength = 1241,
        kTickMargin = 1242,
        kLabels = 1243,
        kPrecision = 1244,
        kMajorCount = 1245,
        kMajorColor = 1246,
        kMinorColor = 1247,
        kAlignInside = 1248,
        kAlignCenter = 1249,
        kAlignOutside = 1250,
        kLabelColor = 1251
    };

    explicit CGaugeTicksProp(CGaugePropSheet& sheet);
    void Load(const SGaugeSheet& data) override;
    bool Save(SGaugeSheet& data) override;

private:
    QLineEdit *m_tickMargin, *m_precision, *m_labelMargin, *m_majorCount, *m_majorLength, *m_minorCount,
        *m_minorLength;
    QCheckBox *m_labels, *m_major, *m_minor;
    CColorButton *m_labelColor, *m_majorColor, *m_minorColor;
    std::vector<QRadioButton*> m_alignment;
};

// "Sections" (26075).
class CGaugeSectionProp : public CGaugePage {
    Q_OBJECT
public:
    enum EControl : int {
        kPage = 26075,
        kCount = 1231,
        kEnd1 = 1232,
        kEnd2 = 1233,
        kEnd3 = 1234,
        kEnd4 = 1235,
        kColor1 = 1236,
        kColor2 = 1237,
        kColor3 = 1238,
        kColor4 = 1239,
        kColor5 = 1240
    };

    explicit CGaugeSectionProp(CGaugePropSheet& sheet);
    void Load(const SGaugeSheet& data) override;
    bool Save(SGaugeSheet& data) override;

private:
    QLineEdit* m_count;
    std::array<QLineEdit*, 4> m_ends{};
    std::array<CColorButton*, 5> m_colors{};
};

// "Main" (28183) of the linear gauges, with the orientation; its radio clicks save the
// page, set the choice and load the page again.
class CLGaugeMainProp : public CGaugeMainPage {
    Q_OBJECT
public:
    enum EControl : int {
        kPage = 28183,
        kPointerPointer = 1230,
        kPointerTriangle = 1231,
        kOrientationTopLeft = 1232,
        kPointerTLine = 1252,
        kPointerColorBar = 1253,
        kOrientationBottomRight = 1255
    };

    explicit CLGaugeMainProp(CGaugePropSheet& sheet);
    void Load(const SGaugeSheet& data) override;

private:
    std::vector<QRadioButton*> m_orientation;
};

// "Min/Max" (28182) of the linear gauges; no page buttons.
class CLGaugeMinMaxProp : public CGaugePage {
    Q_OBJECT
public:
    enum EControl : int {
        kPage = 28182,
        kMax = 1033,
        kMin = 1034,
        kMinColor = 1044,
        kMaxColor = 1045,
        kSize = 1230,
        kMargin = 1231
    };

    explicit CLGaugeMinMaxProp(CGaugePropSheet& sheet);
    void Load(const SGaugeSheet& data) override;
    bool Save(SGaugeSheet& data) override;

private:
    CExpressionEdit *m_max, *m_min;
    CColorButton *m_maxColor, *m_minColor;
    QLineEdit *m_size, *m_margin;
};

// "Ticks" (28181) of the logarithmic gauges.
class CLGaugeTicksProp : public CGaugePage {
    Q_OBJECT
public:
    enum EControl : int {
        kPage = 28181,
        kLabelMargin = 1225,
        kMajorLength = 1238,
        kMinorLength = 1241,
        kTickMargin = 1242,
        kPrecision = 1244,
        kMajorColor = 1246,
        kMinorColor = 1247,
        kAlignInside = 1248,
        kAlignCenter = 1249,
        kAlignOutside = 1250,
        kLabelColor = 1251,
        kStyleValue = 1254,
        kStyleScientific = 1255
    };

    explicit CLGaugeTicksProp(CGaugePropSheet& sheet);
    void Load(const SGaugeSheet& data) override;
    bool Save(SGaugeSheet& data) override;

private:
    QLineEdit *m_tickMargin, *m_precision, *m_labelMargin, *m_majorLength, *m_minorLength;
    CColorButton *m_labelColor, *m_majorColor, *m_minorColor;
    std::vector<QRadioButton*> m_style;
    std::vector<QRadioButton*> m_alignment;
};

class CGaugePropSheet : public CHelpPropertySheet {
    Q_OBJECT

    // Made before the pages, whose expression boxes use it.
    std::unique_ptr<CExpressionFormater> m_formater;

public:
    // The sheet of the kind: its caption, help key and four pages, filled from the data.
    explicit CGaugePropSheet(const SGaugeSheet& data, QWidget* parent = nullptr);
    ~CGaugePropSheet() override;

    static QString CaptionOf(SGaugeSheet::EKind kind);
    static QString HelpKeyOf(SGaugeSheet::EKind kind);

    // The page shown before or after the current one, wrapping around.
    void SelectPreviousPropertyPage();
    void ActivateNextPage();
    CGaugePage* CurrentPage() const;
    CExpressionFormater& Formater() { return *m_formater; }

    // The copy the pages edit.
    SGaugeSheet m_data;

    // Every gauge page, in member order; a page the kind does not show is never added.
    CGaugeArcProp* const m_arcPage;
    CGaugeSectionProp* const m_sectionPage;
    CGaugeTicksProp* const m_ticksPage;
    CGaugeMainProp* const m_mainPage;
    CLGaugeTicksProp* const m_lTicksPage;
    CLGaugeMinMaxProp* const m_lMinMaxPage;
    CLGaugeMainProp* const m_lMainPage;
    CLEDMainProp* const m_ledMainPage;
    CLEDSectionsProp* const m_ledSectionsPage;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AddGaugePage(CGaugePage* page);
    void OnCurrentChanged(int index);

    CGaugePage* m_pCurrent = nullptr;
    bool m_bStarted = false;
    bool m_bReverting = false;
};

// Installs the gauge sheets, the LEDs' dialog and the instruments' focus handler for the
// windows (GUI thread); the owner is the sheets' parent.
void InstallGaugeSheets(QWidget* owner);
