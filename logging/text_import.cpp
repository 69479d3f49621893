#include "logging/text_import.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "channels/channel_list.h"
#include "channels/v_channel.h"
#include "channels/value_data.h"
#include "core/number_format.h"
#include "core/string_ops.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/value.h"

namespace {

constexpr size_t kPreviewLines = 31;
const char kOpenError[] = "There was an error trying to open the file:";

std::string Reason(int error) {
    switch (error) {
    case ENOENT:
        return "File Not Found";
    case EACCES:
    case EPERM:
        return "Access Denied";
    case EWOULDBLOCK:
        return "Sharing Violation";
    default:
        return "General File Error";
    }
}

// The file opened for reading and locked against other holders, line by line ("\n"
// ends a line; a last line without one counts).
class CLineReader {
public:
    explicit CLineReader(const std::string& path) {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) {
            m_errno = errno;
        } else if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            m_errno = errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
            Close();
        }
    }
    ~CLineReader() { Close(); }
    CLineReader(const CLineReader&) = delete;
    CLineReader& operator=(const CLineReader&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Error() const { return m_errno; }

    // The next line without its "\n"; false at the end or on a read error (Error()).
    bool Next(std::string& line) {
        line.clear();
        for (;;) {
            if (m_pos == m_end) {
                if (m_fd < 0) return false;
                const ssize_t got = ::read(m_fd, m_buffer, sizeof m_buffer);
                if (got < 0) {
                    if (errno == EINTR) continue;
                    m_errno = errno;
                    Close();
                    return false;
                }
                if (got == 0) {
                    Close();
                    return !line.empty() || m_partial;
                }
                m_pos = 0;
                m_end = static_cast<size_t>(got);
            }
            m_partial = true;
            const char c = m_buffer[m_pos++];
            if (c == '\n') {
                m_partial = false;
                return true;
            }
            line.push_back(c);
        }
    }

private:
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    int m_fd = -1;
    int m_errno = 0;
    char m_buffer[65536];
    size_t m_pos = 0;
    size_t m_end = 0;
    bool m_partial = false;
};

std::string Separator(const std::string& delimiter) {
    std::string upper;
    for (char c : delimiter)
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    const size_t first = upper.find_first_not_of(' ');
    const size_t last = upper.find_last_not_of(' ');
    if (first != std::string::npos && upper.substr(first, last - first + 1) == "TAB") return "\t";
    return delimiter;
}

// The value of one cell: not a number when empty, a single blank or holding a letter.
double CellValue(const std::string& cell) {
    if (cell.empty() || cell == " ") return GetNaN();
    for (char c : cell)
        if (std::isalpha(static_cast<unsigned char>(c))) return GetNaN();
    return TextToNumber(cell);
}

// Every field of a line, split once at the delimiter's first character: element k is
// what ExtractField(line, k, delimiter) gives (an empty field closed by a delimiter is
// " ", each field loses one trailing carriage return), and every field past the last is
// "". Reuses the strings of `fields` from the last line.
void SplitFields(const std::string& line, const std::string& delimiter, std::vector<std::string>& fields,
                 size_t& count) {
    count = 0;
    if (delimiter.empty()) return;
    const char delim = delimiter[0];
    size_t start = 0;
    for (;;) {
        const size_t end = line.find(delim, start);
        const bool closed = end != std::string::npos;
        if (count == fields.size()) fields.emplace_back();
        std::string& field = fields[count++];
        field.assign(line, start, closed ? end - start : std::string::npos);
        if (closed && field.empty()) field = " ";
        if (!field.empty() && field.back() == '\r') field.pop_back();
        if (!closed) return;
        start = end + 1;
    }
}

std::string ColumnName(const std::vector<std::string>& names, size_t k) {
    if (k < names.size()) return names[k];
    const size_t extra = k - names.size() + 1;
    return extra == 1 ? "extracolumn" : "extracolumn" + std::to_string(extra);
}

std::string TrimRight(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Stores one column into the channel of that name of "V"; false when the connection
// has gone.
bool StoreColumn(CControlDoc& doc, const std::string& name, const std::vector<double>& values) {
    CValue value;
    value.SetFromDoubleArrays(values, static_cast<uint32_t>(values.size()), 1, 1);
    // A history keeps only rows with times: every row takes the time of the import, and
    // the first data line stays row 0.
    value.StampTimes();
    CSingleLock docLock(&doc.GetConnectionList().GetLock(), true);
    CConnection* connection = nullptr;
    if (!doc.GetConnectionList().FindConnection("V", connection)) return false;
    CVChannel channel;
    if (!connection->CopyChannelByName(name, channel)) {
        if (TrimRight(name).empty()) return true;
        channel.Name = name;
        channel.ContentFlag = 1;
        channel.DataFlag = 1;
    }
    {
        CSingleLock lock(&connection->GetLock(), true);
        connection->GetChannelList().AddOrUpdateChannel(channel, connection->GetName());
    }
    connection->AddValueData(CValueData(TrimRight(name), value), value);
    return true;
}

} // namespace

bool PreviewTextFile(const std::string& path, const STextImportOptions& options,
                     std::vector<std::vector<std::string>>& table, std::string& error) {
    table.clear();
    error.clear();
    if (path.empty()) return true;
    table.assign(kPreviewLines, std::vector<std::string>(1));
    const std::string separator = Separator(options.Delimiter).substr(0, 1);
    CLineReader reader(path);
    if (!reader.IsOpen()) {
        error = kOpenError + Reason(reader.Error());
        return false;
    }
    size_t columns = 1;
    size_t row = options.FirstRowNames ? 0 : 1;
    std::string line;
    std::vector<std::string> fields;
    size_t count = 0;
    for (size_t number = 1; number <= kPreviewLines && reader.Next(line); ++number) {
        if (number <= options.RowsToSkip) continue;
        if (row >= kPreviewLines) break;
        // Each line is split once; the cells are its fields up to the first empty one past
        // the widest line so far, and a short line is filled up with "NaN".
        SplitFields(line, separator, fields, count);
        const auto empty = [&](size_t k) { return k >= count || fields[k].empty(); };
        size_t width = 0;
        while (!empty(width) || width < columns) ++width;
        if (width > columns) {
            columns = width;
            for (auto& cells : table)
                cells.resize(columns);
        }
        for (size_t k = 0; k < width; ++k) {
            if (empty(k))
                table[row][k] = "NaN";
            else
                table[row][k].swap(fields[k]);
        }
        ++row;
    }
    if (reader.Error() != 0) {
        error = kOpenError + Reason(reader.Error());
        return false;
    }
    return true;
}

bool ImportTextFile(const std::string& path, const STextImportOptions& options,
                    const std::vector<std::string>& names, std::string& error) {
    error.clear();
    CControlDoc* doc = nullptr;
    if (path.empty() || !GetDocument(doc)) return true;
    const std::string separator = Separator(options.Delimiter);
    const uint64_t skip = uint64_t{options.RowsToSkip} + (options.FirstRowNames ? 1 : 0);

    std::vector<std::vector<double>> columns;
    {
        CLineReader reader(path);
        if (!reader.IsOpen()) {
            error = kOpenError + Reason(reader.Error());
            return false;
        }
        std::string line;
        for (uint64_t number = 1; reader.Next(line); ++number) {
            if (number <= skip) continue;
            size_t start = 0;
            for (size_t k = 0;; ++k) {
                // An empty delimiter leaves the whole line one cell.
                const size_t end = separator.empty() ? std::string::npos : line.find(separator, start);
                if (k >= columns.size()) columns.resize(k + 1);
                columns[k].push_back(
                    CellValue(line.substr(start, end == std::string::npos ? end : end - start)));
                if (end == std::string::npos) break;
                start = end + separator.size();
            }
        }
        if (reader.Error() != 0) {
            error = kOpenError + Reason(reader.Error());
            return false;
        }
    }

    {
        CConnectionList& connections = doc->GetConnectionList();
        CSingleLock docLock(&connections.GetLock(), true);
        CConnection* connection = nullptr;
        if (!connections.FindConnection("V", connection)) {
            connections.AddConnection("V", "", 1, 1, "");
            if (!connections.FindConnection("V", connection)) return true;
        }
    }
    for (size_t k = 0; k < columns.size(); ++k)
        if (!StoreColumn(*doc, ColumnName(names, k), columns[k])) return true;

    CSingleLock docLock(&doc->GetConnectionList().GetLock(), true);
    CConnection* connection = nullptr;
    if (doc->GetConnectionList().FindConnection("V", connection)) connection->QueueTreeUpdate();
    return true;
}
