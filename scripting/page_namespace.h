#pragma once
#include <string>

class CChannelSpecifier;
class CControlDoc;
class CValue;

// "Page": the shown pages, the page scaling and every page by name. The document serves
// it while it resolves a name whose first segment is "Page"; the specifier stands after
// "Page", and the member is its next segment.
//
// "CurrentPage" (also "strCurrentPage") reads and shows the pages named in a text of
// names separated by ","; "Scaling" reads and sets the page scaling, which must lie above
// 0.01 and below 100. Any other name is a page, which serves the rest of the reference;
// a name of no page fails with no error text, so that the caller reports it.
//
// Each answers 1 when served and 0 when it failed (the error text says why, or is empty).
int GetPageMember(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error);
int SetPageMember(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error);

// "Component": every screen component by name, on whatever page it lies. The specifier
// stands after "Component", and its next segment is the component's name. A read or call
// is answered by the first component of that name, pages in list order; an assignment goes
// to every component of that name on every page and succeeds when any took it (the error
// text is then empty). A name of no component fails with no error text.
int GetComponentMember(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error);
int SetComponentMember(CControlDoc& doc, CChannelSpecifier& spec, CValue& value, std::string& error);
