#pragma once
// The print commands of the views, on the application's printer: "&Print..." asks with
// the print dialog (offering the selection when there is one), the direct print prints
// without asking, and the preview shows the pages in the preview window. A direct print
// goes to the file the PDF printers' job-control setting names, as PDF, when it names one.
// GUI thread.
#include <functional>

class CControlDoc;
class QPrinter;
class QWidget;

// Prints on the printer; `selection` asks for the selected part only.
using PrintFunction = std::function<void(QPrinter& printer, bool selection)>;

// Runs the print (57607), direct print (57608) or print preview (57609) command with the
// print function; false for any other command.
bool RunPrintCommand(int command, QWidget* parent, const PrintFunction& print, bool hasSelection);
// The same commands for the page view: the shown pages of the document.
bool RunPagePrintCommand(CControlDoc& document, int command, QWidget* parent);
