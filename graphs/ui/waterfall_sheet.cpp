/*
 * Edits the settings of a 3D graph in a sheet of two pages. RunWaterfallSheet has Fill copy the
 * caller's struct into the pages' public fields, and the pages load those fields into their
 * controls. On OK each page saves its controls into its fields, and TakeBack copies the fields
 * into the struct, so a cancelled sheet changes nothing for the caller. Colour entries are cloned
 * at each of these steps, so the struct, the page and the grid each hold their own objects. The
 * expression boxes share one formatter, which must outlive them.
 */
#include "graphs/ui/waterfall_sheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

#include "components/colors.h"
#include "core/resource_text.h"
#include "shell/ui_text.h"
#include "shell/control_id.h"
#include "shell/controls/color_button.h"
#include "shell/controls/colors_grid.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"

namespace {

// LoadControls and SaveControls pair these three texts with the graph style codes 1, 2 and 4; code
// 3 has no text.
const QString kSurface = "3D Surface";
const QString kBars = "3D Bars";
const QString kScatter = "Scatter / Waterfall";

// Style and method texts stay English in the lists' item data; the user reads the pack's.
// Method texts by code: the surface and bar styles', and the scatter style's.
const QStringList kSurfaceMethods = {"Wire Frame", "Surface", "Surface with Shading", "Surface with Pixels",
                                     "Surface with Contours"};
// The position in either list is the plotting method code, so inserting or reordering entries
// changes the meaning of stored codes: code 1 is "Surface" in the list above and "Lines" here. No
// text may stand in both lists, because SaveControls looks a text up in both without asking for
// the style.
const QStringList kScatterMethods = {"Points", "Lines", "Points + Lines", "Waterfall"};

QString ToQ(const std::string& text) { return QString::fromStdString(text); }

// Deep copies between the sheet's typed list and the grid's list.
template <class From, class To> void CopyColors(const std::vector<From*>& source, std::vector<To*>& destination) {
    // The destination's old objects go first, so source and destination must be different lists.
    DeleteAllObjects(destination);
    for (const From* object : source) {
        // The cast yields null for a null entry or one of another type. Such entries, and those
        // that fail to clone, are skipped, so the copy can be shorter than the source.
        const auto* entry = dynamic_cast<const CColors*>(object);
        CColors* copy = nullptr;
        if (entry && CloneObject(entry, copy)) destination.push_back(copy);
    }
}

// The buddy is the control that gets the focus when the user presses the shortcut marked by an
// ampersand in the label's text.
QLabel* Label(QWidget* parent, const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

// --- Main page -------------------------------------------------------------------------------

CWaterfallMainProp::CWaterfallMainProp(CExpressionFormater& formater, QWidget* parent)
    : QWidget(parent), m_style(new QComboBox(this)), m_method(new QComboBox(this)) {
    setObjectName("CWaterfallMainProp");
    Named(m_style, kStyle, "style");
    Named(m_method, kMethod, "method");
    AddResourceItems(m_style, 0, {kSurface, kBars, kScatter});
    // Ids, names and boxes share one index, which is also the index into m_expressions and the
    // order used by Fill and TakeBack. Box 3, for instance, is the viewing height in all of them,
    // so a change of order has to be made in each place.
    static constexpr EControl kIds[11] = {kExpression, kYFrom, kYTo, kHeight, kRotation, kX,
                                          kXFrom,      kXTo,   kZ,   kZFrom,  kZTo};
    static const char* const kNames[11] = {"expression", "yFrom", "yTo", "height", "rotation", "x",
                                           "xFrom",      "xTo",   "z",   "zFrom",  "zTo"};
    for (size_t k = 0; k < m_boxes.size(); ++k) {
        auto* box = Named(new CExpressionEdit(this), kIds[k], kNames[k]);
        box->m_bSingleLine = true;
        box->Initialize(false);
        box->SetFormater(&formater);
        box->setFixedHeight(22);
        m_boxes[k] = box;
    }
    auto* grid = new QGridLayout(this);
    grid->addWidget(Label(this, ResourceText(0, "Graph Style:"), m_style), 0, 0);
    grid->addWidget(m_style, 0, 1, 1, 2);
    grid->addWidget(Label(this, ResourceText(0, "&Plotting Method:"), m_method), 0, 3);
    grid->addWidget(m_method, 0, 4, 1, 2);
    grid->addWidget(Label(this, ResourceText(0, "&Expression:"), m_boxes[0]), 1, 0);
    grid->addWidget(m_boxes[0], 1, 1, 1, 5);
    grid->addWidget(Label(this, ResourceText(0, "&Scale From:"), m_boxes[1]), 2, 0);
    grid->addWidget(m_boxes[1], 2, 1, 1, 2);
    grid->addWidget(Label(this, ResourceText(0, "&to:"), m_boxes[2]), 2, 3);
    grid->addWidget(m_boxes[2], 2, 4, 1, 2);
    grid->addWidget(Label(this, ResourceText(0, "Viewing Height:"), m_boxes[3]), 3, 0);
    grid->addWidget(m_boxes[3], 3, 1, 1, 2);
    grid->addWidget(Label(this, ResourceText(0, "Rotation:"), m_boxes[4]), 3, 3);
    grid->addWidget(m_boxes[4], 3, 4, 1, 2);
    auto* axes = new QGroupBox(ResourceText(0, "XZ Axis Scaling (optional):"), this);
    auto* axesGrid = new QGridLayout(axes);
    // Each entry covers three neighbouring boxes starting at first: the expression, its lower
    // bound and its upper bound. For X these are boxes 5, 6 and 7, for Z 8, 9 and 10. An entry
    // takes two grid rows, so Z starts at row 2.
    const struct {
        const char* expression;
        const char* from;
        const char* to;
        size_t first;
    } rows[] = {{"&X Expression:", "X Scale From:", "to:", 5}, {"&Z Expression:", "Z Scale From:", "to:", 8}};
    int row = 0;
    for (const auto& r : rows) {
        axesGrid->addWidget(Label(axes, ResourceText(0, r.expression), m_boxes[r.first]), row, 0);
        axesGrid->addWidget(m_boxes[r.first], row, 1, 1, 3);
        axesGrid->addWidget(Label(axes, ResourceText(0, r.from), m_boxes[r.first + 1]), row + 1, 0);
        axesGrid->addWidget(m_boxes[r.first + 1], row + 1, 1);
        axesGrid->addWidget(Label(axes, ResourceText(0, r.to), m_boxes[r.first + 2]), row + 1, 2);
        axesGrid->addWidget(m_boxes[r.first + 2], row + 1, 3);
        row += 2;
    }
    grid->addWidget(axes, 4, 0, 1, 6);
    // The empty row below the controls takes up spare height, which keeps the controls together at
    // the top.
    grid->setRowStretch(5, 1);
    // Connected after the style list is filled, so building the page does not run OnStyleChanged.
    // Later changes made by code are held back by m_bLoading.
    connect(m_style, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_bLoading) OnStyleChanged();
    });
}

// Fields to controls. An unknown style code or a method code outside its list leaves the matching
// text field as it was, so the selection follows the earlier text.
void CWaterfallMainProp::LoadControls() {
    switch (m_nGraphStyle) {
    case 1: m_strStyle = kSurface; break;
    case 2: m_strStyle = kBars; break;
    case 4: m_strStyle = kScatter; break;
    default: break;
    }
    // The same method code reads differently by style: 3 is "Waterfall" for style 4 and "Surface
    // with Pixels" for the others.
    const QStringList& methods = m_nGraphStyle == 4 ? kScatterMethods : kSurfaceMethods;
    if (m_nPlotMethod >= 0 && m_nPlotMethod < methods.size()) m_strMethod = methods[m_nPlotMethod];
    // Without the flag, selecting the style would run OnStyleChanged, whose SaveControls reads the
    // boxes back into m_expressions. The boxes are only filled at the end of this method, so the
    // expressions waiting to be loaded would be lost.
    m_bLoading = true;
    // A text the list lacks leaves the selection as it was.
    if (const int i = m_style->findData(m_strStyle); i >= 0) m_style->setCurrentIndex(i);
    if (const int i = m_method->findData(m_strMethod); i >= 0) m_method->setCurrentIndex(i);
    m_bLoading = false;
    for (size_t k = 0; k < m_boxes.size(); ++k) m_boxes[k]->SetText(m_expressions[k].c_str());
}

// Controls to fields. A list without a selection gives a text that matches none of the known ones,
// so the code stays as it was.
void CWaterfallMainProp::SaveControls() {
    for (size_t k = 0; k < m_boxes.size(); ++k) m_expressions[k] = m_boxes[k]->GetText();
    m_strStyle = m_style->currentData().toString();
    m_strMethod = m_method->currentData().toString();
    if (m_strStyle == kSurface) m_nGraphStyle = 1;
    if (m_strStyle == kBars) m_nGraphStyle = 2;
    if (m_strStyle == kScatter) m_nGraphStyle = 4;
    // Whatever the style, each method text has its own code.
    if (const int i = kScatterMethods.indexOf(m_strMethod); i >= 0) m_nPlotMethod = i;
    // "Waterfall" and "Surface with Pixels" are both stored as 3, so the method code has a meaning
    // only together with the style code.
    if (const int i = kSurfaceMethods.indexOf(m_strMethod); i >= 0) m_nPlotMethod = i;
}

// The first load selects the style, which FillMethods reads from the control, and sets
// m_strMethod, which FillMethods leaves alone. With style 1 and method 3, FillMethods selects
// "Surface" and the second load moves the selection to "Surface with Pixels". With style 2 and
// method 4 the list lacks the text, so "Surface" stays selected and OK stores 1.
void CWaterfallMainProp::Start() {
    LoadControls();
    FillMethods();
    LoadControls();
}

void CWaterfallMainProp::FillMethods() {
    const QString style = m_style->currentData().toString();
    m_bLoading = true;
    m_method->clear();
    if (style == kScatter) {
        AddResourceItems(m_method, 0, kScatterMethods);
        m_method->setCurrentIndex(m_method->findData(QStringLiteral("Lines")));
    } else if (style == kSurface || style == kBars) {
        // Bars do not offer "Surface with Contours", the last entry. Only the tail is cut, so the
        // other four texts keep their codes 0 to 3.
        AddResourceItems(m_method, 0, style == kSurface ? kSurfaceMethods : kSurfaceMethods.mid(0, 4));
        // The search goes by the English item data, so the default is found whatever language the
        // list shows.
        m_method->setCurrentIndex(m_method->findData(QStringLiteral("Surface")));
    }
    m_bLoading = false;
}

// SaveControls runs while the method list still belongs to the former style, so m_nPlotMethod
// takes the old method's code next to the new style's code. Going from "Wire Frame" to the scatter
// style stores style 4 and method 0, then shows "Lines"; the matching method code 1 arrives only
// with the SaveControls that OK runs.
void CWaterfallMainProp::OnStyleChanged() {
    SaveControls();
    FillMethods();
}

// --- Details page ----------------------------------------------------------------------------

CWaterfallDetailProp::CWaterfallDetailProp(QWidget* parent)
    : QWidget(parent), m_grid(new CColorsGrid(this)), m_shade(new QCheckBox(ResourceText(0, "Shade between colors:"), this)),
      m_contour(new QComboBox(this)), m_legends(new QCheckBox(ResourceText(0, "Show Contour Legends?"), this)),
      m_skirts(new QCheckBox(ResourceText(0, "Add Skirts:"), this)), m_borders(new QCheckBox(ResourceText(0, "Polygon Borders?"), this)),
      m_fontSize(new QComboBox(this)), m_speedKey(new QLineEdit(this)), m_zDistance(new QLineEdit(this)) {
    setObjectName("CWaterfallDetailProp");
    Named(m_grid, kGrid, "grid");
    m_grid->OnSetup();
    Named(m_shade, kShade, "shade");
    Named(m_contour, kContour, "contour");
    // The row number is the code kept in m_nShowContour, from 0 for "None" to 4 for "Colors on
    // Bottom". A new entry also needs the limit of 5 in LoadControls raised.
    AddResourceItems(m_contour, 0, {"None", "Lines on Top", "Lines on Bottom", "Colors on Top", "Colors on Bottom"});
    Named(m_legends, kLegends, "legends");
    Named(m_skirts, kSkirts, "skirts");
    Named(m_borders, kBorders, "borders");
    Named(m_fontSize, kFontSize, "fontSize");
    // The row is the code in m_nOverallFontSize: 0 large, 1 medium, 2 small. LoadControls checks
    // it against 3.
    AddResourceItems(m_fontSize, 0, {"Large", "Medium", "Small"});
    Named(m_speedKey, kSpeedKey, "speedKey");
    Named(m_zDistance, kZDistance, "zDistance");
    // The box is hidden but still loaded and saved, so the Z distance makes its way through the
    // sheet as text.
    m_zDistance->setVisible(false);
    static constexpr EControl kLabelIds[3] = {kXLabel, kYLabel, kZLabel};
    static const char* const kLabelNames[3] = {"xLabel", "yLabel", "zLabel"};
    for (size_t k = 0; k < m_labels.size(); ++k)
        m_labels[k] = Named(new QLineEdit(this), kLabelIds[k], kLabelNames[k]);
    // Same order as m_colorValues, which LoadControls and SaveControls walk by index. The ids are
    // unique only within a page: 1044 is the foreground colour here and the lower Y bound on the
    // main page.
    static constexpr EControl kColorIds[6] = {kForeColor,  kBackColor,   kTextColor,
                                              kYAxisColor, kXzAxisColor, kDeskColor};
    static const char* const kColorNames[6] = {"foreColor",  "backColor",   "textColor",
                                               "yAxisColor", "xzAxisColor", "deskColor"};
    for (size_t k = 0; k < m_colorButtons.size(); ++k)
        m_colorButtons[k] = Named(new CColorButton(this), kColorIds[k], kColorNames[k]);
    m_colorButtons[5]->setVisible(false); // the desk background is kept, not shown

    auto* add = new QPushButton(ResourceText(0, "&Add"), this);
    Named(add, kAdd, "add");
    auto* remove = new QPushButton(ResourceText(0, "D&elete"), this);
    Named(remove, kRemove, "remove");
    // Add and Delete work on the grid alone; m_colors gets the result when SaveControls copies it.
    connect(add, &QPushButton::clicked, this, [this] { m_grid->AddRow(true); });
    connect(remove, &QPushButton::clicked, this, [this] { m_grid->DeleteCurrentRow(); });

    auto* grid = new QGridLayout(this);
    auto* shading = new QLabel(ResourceText(0, "Y Color Shading:"), this);
    Named(shading, kShading, "shading");
    grid->addWidget(shading, 0, 0, 1, 2);
    grid->addWidget(m_grid, 1, 0, 6, 2);
    grid->addWidget(add, 7, 0);
    grid->addWidget(remove, 7, 1);
    grid->addWidget(m_shade, 8, 0, 1, 2);
    grid->addWidget(Label(this, ResourceText(0, "Show Contour?"), m_contour), 0, 2);
    grid->addWidget(m_contour, 0, 3);
    grid->addWidget(m_legends, 1, 2, 1, 2);
    grid->addWidget(m_skirts, 2, 2, 1, 2);
    grid->addWidget(m_borders, 3, 2, 1, 2);
    const char* labelTexts[3] = {ResourceText(0, "X Axis Label:"), ResourceText(0, "Y Axis Label:"), ResourceText(0, "Z Axis Label:")};
    for (int k = 0; k < 3; ++k) {
        grid->addWidget(Label(this, labelTexts[k], m_labels[static_cast<size_t>(k)]), 4 + k, 2);
        grid->addWidget(m_labels[static_cast<size_t>(k)], 4 + k, 3);
    }
    grid->addWidget(Label(this, ResourceText(0, "Overall Font Si&ze:"), m_fontSize), 7, 2);
    grid->addWidget(m_fontSize, 7, 3);
    grid->addWidget(Label(this, ResourceText(0, "&Speed Key:"), m_speedKey), 8, 2);
    grid->addWidget(m_speedKey, 8, 3);
    const char* colorTexts[5] = {ResourceText(0, "Graph Foreground:"), ResourceText(0, "&Graph Background:"), ResourceText(0, "&Text:"), ResourceText(0, "Y Axis Background:"),
                                 "XZ Axis Background:"};
    // Only the five visible colours get a label and a row here, which is why the loop stops before
    // the sixth button.
    for (int k = 0; k < 5; ++k) {
        grid->addWidget(Label(this, colorTexts[k], m_colorButtons[static_cast<size_t>(k)]), k, 4);
        grid->addWidget(m_colorButtons[static_cast<size_t>(k)], k, 5);
    }
    // The two hidden controls take the cells below the labelled colours.
    grid->addWidget(m_colorButtons[5], 5, 5);
    grid->addWidget(m_zDistance, 6, 5);
    grid->setColumnStretch(1, 1);
}

// The grid has clones of its own, so freeing the page's list does not touch the grid's entries.
CWaterfallDetailProp::~CWaterfallDetailProp() { DeleteAllObjects(m_colors); }

void CWaterfallDetailProp::LoadControls() {
    // The grid is given clones, in place before LoadColors is called, so its edits stay out of
    // m_colors until SaveControls.
    CopyColors(m_colors, m_grid->m_colors);
    m_grid->LoadColors();
    // For this and the other checks any nonzero value shows as checked and is saved as 1.
    m_shade->setChecked(m_bShadeBetweenColors != 0);
    // A code outside the list shows as no selection, and SaveControls then keeps the old code: a 7
    // loads as an empty choice and is still 7 after OK unless the user picks an entry. The font
    // size below works the same way.
    m_contour->setCurrentIndex(m_nShowContour >= 0 && m_nShowContour < 5 ? m_nShowContour : -1);
    m_legends->setChecked(m_bShowContourLegends != 0);
    m_skirts->setChecked(m_bAddSkirts != 0);
    m_borders->setChecked(m_bPolygonBorders != 0);
    m_labels[0]->setText(ToQ(m_strXAxisLabel));
    m_labels[1]->setText(ToQ(m_strYAxisLabel));
    m_labels[2]->setText(ToQ(m_strZAxisLabel));
    m_fontSize->setCurrentIndex(m_nOverallFontSize >= 0 && m_nOverallFontSize < 3 ? m_nOverallFontSize : -1);
    m_speedKey->setText(ToQ(m_strSpeedKey));
    for (size_t k = 0; k < m_colorButtons.size(); ++k) m_colorButtons[k]->SetColor(m_colorValues[k]);
    // Up to seven significant digits, so the default reads "-0.25". Both this call and toFloat in
    // SaveControls use a point as the decimal sign whatever the system's locale, so the text can
    // be read back.
    m_zDistance->setText(QString::number(static_cast<double>(m_fZDistance), 'g', 7));
}

bool CWaterfallDetailProp::SaveControls() {
    bool number = false;
    // Checked before any field is written, so a refused save leaves the whole page's fields as
    // they were. Blank text and a value too large for a float are refused too.
    const float zDistance = m_zDistance->text().trimmed().toFloat(&number);
    if (!number) {
        QMessageBox::warning(this, QApplication::applicationName(), ResourceText(0, "Please enter a number."));
        m_zDistance->setFocus();
        return false;
    }
    m_fZDistance = zDistance;
    // SaveColors comes before the copy, which reads the grid's own list and replaces every entry
    // of m_colors.
    m_grid->SaveColors();
    CopyColors(m_grid->m_colors, m_colors);
    m_bShadeBetweenColors = m_shade->isChecked() ? 1 : 0;
    if (m_contour->currentIndex() >= 0) m_nShowContour = m_contour->currentIndex();
    m_bShowContourLegends = m_legends->isChecked() ? 1 : 0;
    m_bAddSkirts = m_skirts->isChecked() ? 1 : 0;
    m_bPolygonBorders = m_borders->isChecked() ? 1 : 0;
    m_strXAxisLabel = m_labels[0]->text().toStdString();
    m_strYAxisLabel = m_labels[1]->text().toStdString();
    m_strZAxisLabel = m_labels[2]->text().toStdString();
    if (m_fontSize->currentIndex() >= 0) m_nOverallFontSize = m_fontSize->currentIndex();
    m_strSpeedKey = m_speedKey->text().toStdString();
    for (size_t k = 0; k < m_colorButtons.size(); ++k) m_colorValues[k] = m_colorButtons[k]->GetColor();
    return true;
}

// --- The sheet -------------------------------------------------------------------------------

CWaterfallSheet::CWaterfallSheet(QWidget* parent)
    : CHelpPropertySheet(parent, "ThreeDGraphComponent"), m_formater(std::make_unique<CExpressionFormater>()) {
    setObjectName("CWaterfallSheet");
    setWindowTitle(ResourceText(0, "3D Graph Component"));
    // The keywords are loaded before the main page is built, since its constructor hands the
    // formatter to every expression box.
    m_formater->LoadKeywords();
    m_main = new CWaterfallMainProp(*m_formater, this);
    m_details = new CWaterfallDetailProp(this);
    AddPage(m_main, "Main");
    AddPage(m_details, "Details");
}

CWaterfallSheet::~CWaterfallSheet() {
    // The pages' boxes use the formatter: they go first.
    delete m_main;
    // Members are destroyed before the base class deletes its child widgets, so leaving the pages
    // to Qt would free the formatter while the boxes still existed. A deleted child leaves its
    // parent, so the pages are not deleted twice.
    delete m_details;
}

void CWaterfallSheet::Fill(const SWaterfallSheet& data) {
    CWaterfallMainProp& main = *m_main;
    main.m_nGraphStyle = data.graphStyle;
    main.m_nPlotMethod = data.plotMethod;
    // The order is that of the boxes on the main page, with each group's expression ahead of its
    // bounds in the X and Z parts.
    main.m_expressions = {data.expression, data.yScaleFrom, data.yScaleTo,  data.viewingHeight,
                          data.rotation,   data.xExpression, data.xScaleFrom, data.xScaleTo,
                          data.zExpression, data.zScaleFrom, data.zScaleTo};
    // Start reads the fields set above, so a field assigned after it would not show. LoadControls
    // at the end stands last for the same reason.
    main.Start();
    CWaterfallDetailProp& details = *m_details;
    // Cloned, so the caller's entries stay its own and survive the sheet.
    CopyColors(data.colors, details.m_colors);
    details.m_bShadeBetweenColors = data.shadeBetweenColors;
    details.m_nShowContour = data.showContour;
    details.m_bShowContourLegends = data.showContourLegends;
    details.m_bAddSkirts = data.addSkirts;
    details.m_bPolygonBorders = data.polygonBorders;
    details.m_strXAxisLabel = data.xAxisLabel;
    details.m_strYAxisLabel = data.yAxisLabel;
    details.m_strZAxisLabel = data.zAxisLabel;
    details.m_nOverallFontSize = data.overallFontSize;
    details.m_strSpeedKey = data.speedKey;
    details.m_colorValues = {data.graphForeground, data.graphBackground,  data.textColor,
                             data.yAxisBackground, data.xzAxisBackground, data.deskBackground};
    details.m_fZDistance = data.zDistance;
    details.LoadControls();
}

// Reads the pages' fields and not their controls, so it gives the user's input only after accept
// has saved both pages.
void CWaterfallSheet::TakeBack(SWaterfallSheet& data) const {
    const CWaterfallMainProp& main = *m_main;
    data.graphStyle = main.m_nGraphStyle;
    data.plotMethod = main.m_nPlotMethod;
    // The positions mirror the list in Fill; a swap in only one of the two would exchange values
    // each time the sheet is accepted.
    const auto& e = main.m_expressions;
    data.expression = e[0];
    data.yScaleFrom = e[1];
    data.yScaleTo = e[2];
    data.viewingHeight = e[3];
    data.rotation = e[4];
    data.xExpression = e[5];
    data.xScaleFrom = e[6];
    data.xScaleTo = e[7];
    data.zExpression = e[8];
    data.zScaleFrom = e[9];
    data.zScaleTo = e[10];
    const CWaterfallDetailProp& details = *m_details;
    // The struct's former colour objects are replaced by clones, which do not depend on the
    // sheet's lifetime. Pointers to the former objects must not be used afterwards.
    CopyColors(details.m_colors, data.colors);
    data.shadeBetweenColors = details.m_bShadeBetweenColors;
    data.showContour = details.m_nShowContour;
    data.showContourLegends = details.m_bShowContourLegends;
    data.addSkirts = details.m_bAddSkirts;
    data.polygonBorders = details.m_bPolygonBorders;
    data.xAxisLabel = details.m_strXAxisLabel;
    data.yAxisLabel = details.m_strYAxisLabel;
    data.zAxisLabel = details.m_strZAxisLabel;
    data.overallFontSize = details.m_nOverallFontSize;
    data.speedKey = details.m_strSpeedKey;
    // Index order as in Fill and the page's colour buttons; entry 5, the desk colour, comes from
    // the hidden button.
    data.graphForeground = details.m_colorValues[0];
    data.graphBackground = details.m_colorValues[1];
    data.textColor = details.m_colorValues[2];
    data.yAxisBackground = details.m_colorValues[3];
    data.xzAxisBackground = details.m_colorValues[4];
    data.deskBackground = details.m_colorValues[5];
    data.zDistance = details.m_fZDistance;
}

// Details goes first because it is the page that can refuse. On a refusal its tab is brought to
// the front, the sheet stays open and the main page's fields are not saved.
void CWaterfallSheet::accept() {
    if (!m_details->SaveControls()) {
        Tabs()->setCurrentWidget(m_details);
        return;
    }
    m_main->SaveControls();
    CHelpPropertySheet::accept();
}

bool RunWaterfallSheet(SWaterfallSheet& data) {
    CWaterfallSheet sheet(QApplication::activeWindow());
    sheet.Fill(data);
    // A style change may already have altered the main page's fields, but those belong to the
    // sheet; returning before TakeBack leaves the caller's data untouched.
    if (sheet.exec() != QDialog::Accepted) return false;
    sheet.TakeBack(data);
    return true;
}

// Only the function's address is handed over here; a sheet is built anew on each call of
// RunWaterfallSheet.
void InstallWaterfallSheet() { SetWaterfallSheetRunner(&RunWaterfallSheet); }
