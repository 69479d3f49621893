/*
 * Moves a language's phrase table to and from comma-separated text. Import feeds each line to one
 * record walker, which keeps its quote and field state between calls, so a quoted field may span
 * lines; a completed record goes into the table and the walker is reset. Export puts every field
 * in quotes, so commas and quotes inside a field are read back as text by the same walker. The
 * outer functions turn exceptions into a message and a false answer.
 */
#include "core/lang_csv.h"

#include <cerrno>
#include <fstream>
#include <istream>
#include <ostream>

#include "core/lang.h"
#include "document/global_accessors.h"
#include "scripting/file_errors.h"

namespace {

void Report(const std::string& text) {
    AlertMessageBox(text, {}, 0);
}

} // namespace

std::string* CCsvRecord::CurrentField() {
    if (m_fieldCount == 1) return &m_phrase;
    if (m_fieldCount == 2) return &m_translation;
    return nullptr; // a third field: the record can no longer complete
}

// The state lives in members because a section can continue in the next call. Ordinary characters
// leave m_fieldStart set, so `ab"c,d",x` gives the fields `abc,d` and `x`.
void CCsvRecord::Append(std::string_view text) {
    if (!text.empty()) m_empty = false;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (m_quoteAtEnd) {
            // Whether the last quote closed the section is settled only here. In `"a""b"` the
            // quote after a closes it and the next one reopens it, which gives `a"b`.
            m_quoteAtEnd = false;
            if (c == '"') {
                // Two quotes in a row inside the section: one quote character.
                m_inQuotes = true;
                if (std::string* field = CurrentField()) field->push_back('"');
                ++i;
                continue;
            }
        }
        if (m_inQuotes) {
            // Everything up to the next quote is the field's.
            size_t quote = text.find('"', i);
            if (quote == std::string_view::npos) quote = text.size();
            if (std::string* field = CurrentField()) field->append(text.substr(i, quote - i));
            i = quote;
            if (i < text.size()) {
                m_inQuotes = false;
                m_quoteAtEnd = true;
                ++i;
            }
            continue;
        }
        if (c == '"' && m_fieldStart) {
            m_inQuotes = true;
            m_fieldStart = false;
            ++i;
            continue;
        }
        if (c == ',') {
            ++m_fieldCount;
            m_fieldStart = true;
            ++i;
            continue;
        }
        // Ordinary characters up to the next quote or comma; a quote among them opens a
        // section only at a field start, so only a comma or a start-state quote stops here.
        size_t stop = text.find_first_of(m_fieldStart ? ",\"" : ",", i + 1);
        // The search began at i + 1, so the current character is always taken and the loop
        // advances even when that character is a quote.
        if (stop == std::string_view::npos) stop = text.size();
        if (std::string* field = CurrentField()) field->append(text.substr(i, stop - i));
        i = stop;
    }
}

void CCsvRecord::Reset() {
    m_empty = true;
    m_fieldStart = true;
    m_inQuotes = false;
    m_quoteAtEnd = false;
    m_fieldCount = 1;
    m_phrase.clear();
    m_translation.clear();
}

bool CCsvRecord::IsComplete() const {
    // m_quoteAtEnd needs no test: a quote that ends the line has already left the section.
    return !m_empty && !m_inQuotes && m_fieldCount == 2;
}

std::string QuoteCsvField(const std::string& text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('"');
    for (const char c : text) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

void ReadLangCsv(CLang& lang, std::istream& in) {
    // Only badbit raises: a read error leaves by exception, while the end of the input just ends
    // the loop.
    in.exceptions(std::ios::badbit);
    std::string line;
    std::getline(in, line); // the header
    // Comes after the header is read, so a read error there leaves the table as it was.
    lang.RemoveAllPhrases();
    CCsvRecord record;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        record.Append(line);
        if (record.IsComplete()) {
            lang.SetPhrase(record.Phrase(), record.Translation());
            // Phrase() and Translation() return references to the strings cleared here, so the
            // reset must follow SetPhrase.
            record.Reset();
        } else {
            record.Append("\r\n");
        }
    }
}

void WriteLangCsv(const CLang& lang, std::ostream& out) {
    out << "Phrase,Translation\n";
    for (const auto& [phrase, translation] : lang.GetEntries())
        out << QuoteCsvField(phrase) << ',' << QuoteCsvField(translation) << '\n';
}

bool ImportLangCsv(CLang& lang, std::istream& in) {
    try {
        ReadLangCsv(lang, in);
    } catch (...) {
        Report("Unknown error.");
        return false;
    }
    Report("Import complete!");
    return true;
}

bool ImportLangCsvFile(CLang& lang, const std::string& path) {
    // Cleared so that an older error cannot be taken for the cause of a failed open.
    errno = 0;
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        std::string error;
        FormatFileError(FileErrorCauseFromErrno(errno), &error);
        Report("Error: " + error);
        return false;
    }
    return ImportLangCsv(lang, in);
}

bool ExportLangCsvFile(const CLang& lang, const std::string& path) {
    try {
        std::ofstream out;
        // Set before open, so a failed open raises too and ends in the catch below.
        out.exceptions(std::ios::failbit | std::ios::badbit);
        out.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
        WriteLangCsv(lang, out);
        // Forces buffered text out while a failure can still raise; the stream's destructor would
        // swallow it after success was reported.
        out.flush();
        Report("Export complete!");
        return true;
    } catch (...) {
        Report("Unknown error.");
        return false;
    }
}
