#pragma once
#include <iosfwd>
#include <string>
#include <string_view>

class CLang;

// The comma-separated text form of a language's table: the header line
// "Phrase,Translation", then one record per phrase, the phrase and its translation.
//
// Failures are reported to the user here, through AlertMessageBox, with the texts
// "Import complete!", "Export complete!", "Unknown error." and "Error: " followed by the
// file error; the functions answer whether the transfer completed.

// The record test and split, run over a record's text as its lines arrive, so a record
// that never completes costs time in proportion to its length only.
//
// A double quote at the start of a field opens a quoted section; inside one, two quotes
// in a row are one quote character and a single quote closes it. Outside quotes a comma
// ends the field. Characters other than quotes and commas leave the start-of-field state
// as it was, so a quote later in a field that has had no quoted section still opens one;
// after a section a quote is an ordinary character. The opening and closing quotes and
// the separating comma are not part of the fields.
class CCsvRecord {
public:
    // Continues the walk with more of the record's text.
    void Append(std::string_view text);
    // Not inside quotes, and exactly two fields. An empty record is incomplete.
    bool IsComplete() const;
    const std::string& Phrase() const { return m_phrase; }
    const std::string& Translation() const { return m_translation; }
    // Empties the record for the next one (the fields keep their room).
    void Reset();

private:
    std::string* CurrentField();

    bool m_empty = true;
    bool m_fieldStart = true;
    bool m_inQuotes = false;
    // The last character was a quote inside a quoted section: it closed the section
    // unless the next character is a quote too.
    bool m_quoteAtEnd = false;
    uint32_t m_fieldCount = 1;
    std::string m_phrase;
    std::string m_translation;
};

// A field as export writes it: in double quotes, each double quote doubled.
std::string QuoteCsvField(const std::string& text);

// Reads a table from the text: the first line is skipped, the table's phrases are all
// removed, then each line (a carriage return before its line feed dropped) is added to
// the pending record, joined with "\r\n" to the lines before it, until the record is
// complete; a phrase that comes again takes its later translation. An incomplete record
// at the end is dropped. A read error raises std::ios_base::failure, leaving the phrases
// read so far.
void ReadLangCsv(CLang& lang, std::istream& in);
// Writes the header and every phrase in phrase order; records end with "\n" alone.
void WriteLangCsv(const CLang& lang, std::ostream& out);

// The import of a file the user chose: reads it into the table and reports the outcome.
// A file that cannot be opened leaves the table as it was.
bool ImportLangCsvFile(CLang& lang, const std::string& path);
// The same over an open text, for the reading steps alone.
bool ImportLangCsv(CLang& lang, std::istream& in);
// Writes the table to the file (created or truncated) and reports the outcome.
bool ExportLangCsvFile(const CLang& lang, const std::string& path);
