#pragma once
#include <memory>

class CComponent;

// The component of a type code (1 to 59), as the editor's "new component" commands name
// them. A code's class joins the program by registering its run-time class; until then,
// and for every code outside the table or reserved for the plain component, the code
// makes a plain CComponent, which draws nothing. Answers null only when construction fails.
std::unique_ptr<CComponent> MakeComponentOfCode(int code);
