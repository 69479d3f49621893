#pragma once
#include <cstdint>
#include <string>

class CLang;

// The user translation of texts shown to operators. A text that begins with "@" is a
// phrase: while a language is active it is shown as the active table's translation of the
// text without the "@", otherwise without the "@". Other texts come back unchanged.
std::string TranslateText(const std::string& text);

// The active language: the table TranslateText uses, or null while translation is off.
// Only the document's language list sets it (see CLangList), so the table it names is
// never deleted while it is active. The pointer is for comparing only; read the name with
// GetLangTableName.
CLang* GetLangTable();
// The active language's name, or "" when none is active.
std::string GetLangTableName();

// The translation number rises whenever the active language changes and whenever the
// document is cleared or replaced; whatever keeps translated texts compares it to know
// when to translate again.
uint64_t GetTranslationNumber();

// Makes the table the active one (null: translation off); the number rises when that
// changes the active table. Returns at once, or after every translation in progress
// with the previous table has finished.
void SetLangTable(CLang* table);
// Turns translation off and raises the number, whatever was active: the document's
// contents are cleared or replaced. After it returns no thread uses the previous table.
void ResetLangTable();
