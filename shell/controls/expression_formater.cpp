/*
 * Fills a formatter's keyword and tip tables from the current document and recognises number
 * literals. Construction runs LoadKeywords, which sets the lexical rules, empties the tables and,
 * when there is a document, hands over to AddDocumentNames. That function stores no keyword itself
 * but passes each one to the caller's callback, while tips go straight to the formatter.
 */
#include "shell/controls/expression_formater.h"

#include <vector>

#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/editor_lists.h"

KV_IMPLEMENT_DYNAMIC(CExpressionFormater, CQRGenericFormater)

CExpressionFormater::CExpressionFormater() {
    LoadKeywords();
}

CExpressionFormater::~CExpressionFormater() = default;

void CExpressionFormater::LoadKeywords() {
    SetCaseSensitive(0);
    SetStringDelimiters("\"'");
    // Must come before AddDocumentNames, which reads this set back through GetOperators to
    // register each character.
    SetOperators("+-*/^%&|!<>=.~()[]{},");
    // Clearing comes before the document check, so without a document no names of an earlier one
    // remain.
    ClearKeywords();
    ClearTips();
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    AddDocumentNames(*this, *doc, {"Value", "X", "Time"},
                     [this](const std::string& word, uint16_t cls) { AddKeyword(word, cls); });
}

uint16_t CExpressionFormater::ScanNumberLiteral(const char* text, int length, int* tokenStart, int* position) {
    // Unit and hexadecimal letters share one set, so 1h30m and 0x1F each stay a single literal.
    if (ScanNumberOverSet(text, length, position, "0123456789.hmsHMSydYDeEabcfABCFx")) return FORMAT_CLASS_NUMBER;
    return CQRGenericFormater::ScanNumberLiteral(text, length, tokenStart, position);
}

void AddDocumentNames(CQRGenericFormater& formater, CControlDoc& doc, std::initializer_list<const char*> extraWords,
                      const std::function<void(const std::string& word, uint16_t cls)>& addKeyword) {
    CConnectionList& connections = doc.GetConnectionList();
    std::vector<std::string> names;
    std::vector<std::string> tips;
    connections.ListChannels(names, tips);
    for (size_t i = 0; i < names.size(); ++i) {
        addKeyword(names[i], FORMAT_CLASS_NAME);
        formater.AddTip(names[i], tips[i]);
    }
    for (const char* word : extraWords) addKeyword(word, FORMAT_CLASS_NAME);

    names.clear();
    connections.GetConnectionNames(names);
    for (const std::string& name : names) addKeyword(name, FORMAT_CLASS_NAME);

    names.clear();
    tips.clear();
    ListExpressionKeywords(names, tips);
    // A function spelled Sin is added as Sin, sin and SIN, all three with the same tip.
    for (size_t i = 0; i < names.size(); ++i)
        for (const std::string& word : {names[i], LowerCaseAscii(names[i]), UpperCaseAscii(names[i])}) {
            addKeyword(word, FORMAT_CLASS_NAME);
            formater.AddTip(word, tips[i]);
        }

    for (char c : formater.GetOperators()) addKeyword(std::string(1, c), FORMAT_CLASS_OPERATOR_WORD);

    names.clear();
    connections.GetSequenceNames(names);
    for (const std::string& name : names) addKeyword(name, FORMAT_CLASS_NAME);
}
