/*
 * Draws a chart at a size chosen in two spin boxes to a printer, a PNG image or a PDF page. Each
 * route sets up its own device and scaling, then hands a painter to the same chart drawing call.
 * The button handlers first ask for a file or a printer, and warn if a file could not be written.
 * The chart is held by handle only, so it must stay valid while the window is open.
 */
#include "graphs/ui/chart_print_window.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QMessageBox>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

#include "graphs/chart/chart_impl.h"
#include "shell/frame_services.h"

namespace {

// The chart's operation that shows this window: on the GUI thread only, modal over the
// active window.
const bool kHandlerInstalled = [] {
    // Registration happens during static initialization; the constant exists only to make this
    // lambda run once.
    kvchart::SetPrintWindowHandler([](kvchart::HChart chart) {
        // Widgets may be used only on the application's thread, so a request from another thread,
        // or without an application, is dropped silently.
        if (!qApp || QThread::currentThread() != qApp->thread()) return;
        CChartPrintWindow window(chart, QApplication::activeWindow());
        window.exec();
    });
    return true;
}();

} // namespace

CChartPrintWindow::CChartPrintWindow(kvchart::HChart chart, QWidget* parent)
    : QDialog(parent), m_chart(chart) {
    setObjectName("ChartPrintWindow");
    setWindowTitle(tr("Export / Print"));
    // Starts from the size the chart was last laid out at, with 800 by 600 standing in for a
    // dimension that is not positive. The spin boxes clamp the value to their range, so a width of
    // 30 becomes 50.
    CSize size = kvchart::LastLayOutSize(chart);
    m_width = new QSpinBox(this);
    m_width->setObjectName("Width");
    m_width->setRange(50, 10000);
    m_width->setValue(size.cx > 0 ? size.cx : 800);
    m_height = new QSpinBox(this);
    m_height->setObjectName("Height");
    m_height->setRange(50, 10000);
    m_height->setValue(size.cy > 0 ? size.cy : 600);
    auto* form = new QFormLayout;
    form->addRow(tr("&Width (pixels):"), m_width);
    form->addRow(tr("&Height (pixels):"), m_height);

    auto* print = new QPushButton(tr("&Print..."), this);
    print->setObjectName("Print");
    auto* png = new QPushButton(tr("Save P&NG..."), this);
    png->setObjectName("SavePng");
    auto* pdf = new QPushButton(tr("Save P&DF..."), this);
    pdf->setObjectName("SavePdf");
    auto* close = new QPushButton(tr("&Close"), this);
    close->setObjectName("Close");
    connect(print, &QPushButton::clicked, this, &CChartPrintWindow::OnPrint);
    connect(png, &QPushButton::clicked, this, &CChartPrintWindow::OnSavePng);
    connect(pdf, &QPushButton::clicked, this, &CChartPrintWindow::OnSavePdf);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(print);
    buttons->addWidget(png);
    buttons->addWidget(pdf);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

bool CChartPrintWindow::SavePng(const QString& path) {
    QImage image(m_width->value(), m_height->value(), QImage::Format_RGB32);
    // A new QImage has undefined contents, so whatever the chart does not paint would otherwise be
    // garbage.
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is saved.
        QPainter painter(&image);
        kvchart::DrawChartAt(m_chart, painter, image.width(), image.height());
    }
    return image.save(path, "PNG");
}

bool CChartPrintWindow::SavePdf(const QString& path) {
    // One page of the chart's size, a pixel to a point.
    const int width = m_width->value(), height = m_height->value();
    QPdfWriter writer(path);
    // At 72 dots per inch one device pixel is one point, so an 800 by 600 chart fills a page of
    // 800 by 600 points. The page setup has to precede begin, which starts the first page.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    // Fails when the file cannot be opened for writing, which becomes the caller's false.
    if (!painter.begin(&writer)) return false;
    kvchart::DrawChartAt(m_chart, painter, width, height);
    return painter.end();
}

void CChartPrintWindow::PrintTo(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) return;
    // The chart keeps its proportions, as large as the page allows.
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const double width = m_width->value(), height = m_height->value();
    // The smaller ratio makes both sides fit: 800 by 600 on a page of 4800 by 6600 gives 6 and 11,
    // so 6 is used and the chart covers 4800 by 3600. The spin boxes' minimum of 50 rules out
    // division by zero.
    const double scale = std::min(page.width() / width, page.height() / height);
    // The chart is still laid out at its chosen pixel size and the painter enlarges the result, so
    // text and spacing keep their proportions to the curves.
    painter.scale(scale, scale);
    kvchart::DrawChartAt(m_chart, painter, static_cast<int>(width), static_cast<int>(height));
    painter.end();
}

// Returns an empty string when the user cancels, which the callers take as nothing to do and not
// as a failure.
QString CChartPrintWindow::AskFile(const QString& title, const QString& filter, const QString& suffix) {
    QFileDialog dialog(this, title, IFrameServices::DocumentFolder(), filter);
    dialog.setObjectName("ChartExportFile");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Added when the typed name has no suffix, so "chart" becomes "chart.png" for a PNG.
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

void CChartPrintWindow::OnPrint() {
    // The dialog works on the member printer, so its settings are still there for the next print
    // from this window.
    QPrintDialog dialog(&m_printer, this);
    dialog.setObjectName("PrintDialog");
    if (dialog.exec() == QDialog::Accepted) PrintTo(m_printer);
}

void CChartPrintWindow::OnSavePng() {
    const QString path = AskFile(tr("Save PNG"), tr("PNG Images (*.png);;All Files (*)"), "png");
    if (!path.isEmpty() && !SavePng(path))
        QMessageBox::warning(this, windowTitle(), tr("Cannot write %1.").arg(path));
}

void CChartPrintWindow::OnSavePdf() {
    const QString path = AskFile(tr("Save PDF"), tr("PDF Files (*.pdf);;All Files (*)"), "pdf");
    if (!path.isEmpty() && !SavePdf(path))
        QMessageBox::warning(this, windowTitle(), tr("Cannot write %1.").arg(path));
}
