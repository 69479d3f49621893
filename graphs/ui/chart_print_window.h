#pragma once
// The chart's print and export window: the chart at a chosen size to the printer, to a
// PNG image or to a PDF page (whose curves stay vectors). The chart's own picture and its
// conversions are left alone: each output lays the chart out anew at its own size.
#include <QDialog>
#include <QPrinter>
#include <QString>

#include "graphs/chart/chart.h"

class QSpinBox;

class CChartPrintWindow : public QDialog {
    Q_OBJECT
public:
    explicit CChartPrintWindow(kvchart::HChart chart, QWidget* parent = nullptr);

    // The outputs the buttons reach after asking for a file or a printer; false when the
    // file cannot be written.
    bool SavePng(const QString& path);
    bool SavePdf(const QString& path);
    void PrintTo(QPrinter& printer);

private:
    void OnPrint();
    void OnSavePng();
    void OnSavePdf();
    QString AskFile(const QString& title, const QString& filter, const QString& suffix);

    kvchart::HChart m_chart;
    QSpinBox* m_width = nullptr;
    QSpinBox* m_height = nullptr;
    QPrinter m_printer;
};
