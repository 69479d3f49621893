// The writers of a logging set: delimited text, 64-bit doubles, 32-bit floats and 32-bit
// integers, each with its description file, and the opening and closing rules of the
// data file they share; and the database writer, one insert per row over a connection
// kept from one cycle to the next.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/alert.h"
#include "core/clock.h"
#include "core/number_format.h"
#include "core/registry_settings.h"
#include "core/string_table.h"
#include "logging/logging.h"
#include "platform/install_folder.h"
#include "platform/odbc_column_types.h"

namespace {

constexpr int kDataSourceProblem = 8100;
constexpr int kCreateTableProblem = 8101;
constexpr int kTableAccessProblem = 8102;
constexpr int kDataFileProblem = 8103;
// How much of a driver's message the alerts carry, for an open and for a statement.
constexpr size_t kOpenMessageLimit = 255;
constexpr size_t kStatementMessageLimit = 254;
constexpr int kTextInBinary = 8212;
constexpr int kHeaderProblem = 8214;

// A failure of a writer's file work; reported as the data-file alert.
struct SFileFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string WithText(int id, const std::string& text) {
    std::string format = LoadStringResource(id);
    const size_t at = format.find("%s");
    if (at != std::string::npos) format.replace(at, 2, text);
    return format;
}

// Where a name stands on disk: a relative name lies in the installation folder.
std::string Resolve(const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    return GetInstallationFolder() + name;
}

bool IsTextMethod(const std::string& method) { return method == "ASCII Delimited"; }

// Every text cell has its place in Texts, so none lies beyond it.
bool HasTextCell(const SLoggingRows& rows) {
    const auto kinds = rows.Kinds.begin();
    const auto end = kinds + static_cast<std::ptrdiff_t>(std::min(rows.Texts.size(), rows.Kinds.size()));
    return std::find(kinds, end, kCellText) != end;
}

// The first bytes of a message, never cutting a character in two.
std::string Cut(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// The creating statement of the table: the settings' words and the columns with their types.
std::string CreateStatement(const SLoggingSettings& s, const std::vector<SSqlColumn>& columns) {
    std::string sql = s.SQLCreateString + " " + s.TableName + " (";
    for (const SSqlColumn& column : columns)
        sql += column.name + " " + column.type + ",";
    if (sql.back() == ',') sql.pop_back();
    sql += ");\n";
    return sql;
}

// The data files the sets of this process hold open, by their identity on disk, each with
// the set that opened it: a set that opens a file another set holds is told so once.
struct SHeldFile {
    dev_t device;
    ino_t inode;
    const CLoggingCore* core;
    std::string setName;
};

struct SHeldFiles {
    std::mutex mutex;
    std::vector<SHeldFile> files;
};

SHeldFiles& HeldFiles() {
    static SHeldFiles held;
    return held;
}

// Holds the file for the core; the name of a set that holds it already, or empty.
std::string HoldFile(int fd, const CLoggingCore* core, const std::string& setName) {
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) return {};
    SHeldFiles& held = HeldFiles();
    std::lock_guard guard(held.mutex);
    std::string holder;
    for (const SHeldFile& file : held.files)
        if (file.core != core && file.device == opened.st_dev && file.inode == opened.st_ino) {
            holder = file.setName;
            break;
        }
    held.files.push_back({opened.st_dev, opened.st_ino, core, setName});
    return holder;
}

void ReleaseFile(const CLoggingCore* core) {
    SHeldFiles& held = HeldFiles();
    std::lock_guard guard(held.mutex);
    std::erase_if(held.files, [core](const SHeldFile& file) { return file.core == core; });
}

} // namespace

std::string CLoggingCore::SplitName(const SLoggingSettings& s, bool text) const {
    std::string suffix;
    if (text && s.UseDateInFileName) {
        const time_t now = time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        char stamp[32];
        strftime(stamp, sizeof stamp, "%y%m%d_%H%M%S", &local);
        suffix = stamp;
    } else {
        const std::string value = "LoggingFileNumber_" + m_writerName;
        const int number = GetRegistryNumber(value, 0, "") + 1;
        SetRegistryNumber(number, value, "");
        suffix = FormatZeroPadded(number, 8);
    }
    const std::string& name = s.FileName;
    if (text) {
        const size_t dot = name.rfind('.');
        const size_t folder = name.find_last_of("/\\");
        if (dot != std::string::npos && dot != 0 && (folder == std::string::npos || dot > folder))
            return name.substr(0, dot) + "_" + suffix + name.substr(dot);
    }
    return name + "_" + suffix;
}

// Opens for appending, so that sets (and other programs) writing one file each add whole
// cycles at its end and never overwrite one another; the file counts as new only when this
// opening created it (or truncated it).
void CLoggingCore::OpenPath(const std::string& path, const std::string& nameAtOpen, bool append, bool& isNew) {
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC;
    int fd = append ? ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0644) : -1;
    isNew = fd >= 0;
    if (fd < 0 && (!append || errno == EEXIST)) {
        fd = ::open(path.c_str(), flags | O_CREAT | (append ? 0 : O_TRUNC), 0644);
        isNew = fd >= 0 && !append;
    }
    if (fd < 0) throw SFileFailure("open failed");
    m_file.fd = fd;
    m_file.path = path;
    m_file.rows = 0;
    m_file.nameAtOpen = nameAtOpen;
    // Sets sharing a file keep their rows whole, but only the one that made the file wrote
    // its column names: the user is told which sets share it.
    const std::string holder = HoldFile(fd, this, m_writerName);
    if (!holder.empty())
        PostAlert("Logging sets " + holder + " and " + m_writerName +
                  " write to the same data file: " + path);
}

// Whether the open file is still the one its name reaches: a file deleted, renamed away or
// replaced (its folder removed among them) would take every later row out of sight.
bool CLoggingCore::NameReachesOpenFile() const {
    struct stat open {}, named {};
    if (::fstat(m_file.fd, &open) != 0 || open.st_nlink == 0) return false;
    return ::stat(m_file.path.c_str(), &named) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool CLoggingCore::OpenFile(const SLoggingSettings& s, bool append, bool& isNew) {
    isNew = false;
    if (m_file.fd >= 0) {
        if (NameReachesOpenFile()) return false;
        // Opened again under the same name; when that fails the cycle reports it.
        const std::string path = m_file.path;
        const std::string nameAtOpen = m_file.nameAtOpen;
        CloseFileLocked();
        OpenPath(path, nameAtOpen, true, isNew);
        return true;
    }
    const bool text = IsTextMethod(s.LoggingMethod);
    OpenPath(Resolve(s.AutoSplit ? SplitName(s, text) : s.FileName), s.FileName, append, isNew);
    return true;
}

void CLoggingCore::CloseFileLocked() {
    if (m_file.fd >= 0) {
        ReleaseFile(this);
        ::close(m_file.fd);
    }
    m_file.fd = -1;
    m_file.rows = 0;
}

// One write per cycle. A write that fails part-way is cut back to where this cycle's bytes
// began, so the next cycle does not continue half a row; when another writer has appended
// since, nothing is cut (that would take its rows).
void CLoggingCore::WriteCycleBytes(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    off_t start = -1;
    while (size > 0) {
        const ssize_t n = ::write(m_file.fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            struct stat now {};
            const off_t end = ::lseek(m_file.fd, 0, SEEK_CUR);
            if (start >= 0 && end >= 0 && ::fstat(m_file.fd, &now) == 0 && now.st_size == end)
                (void)!::ftruncate(m_file.fd, start);
            throw SFileFailure("write failed");
        }
        if (start < 0) start = ::lseek(m_file.fd, 0, SEEK_CUR) - n;
        p += n;
        size -= static_cast<size_t>(n);
    }
}

void CLoggingCore::WriteFileRows(const SLoggingSettings& s, const std::string& setName) {
    m_writerName = setName;
    const std::string& method = s.LoggingMethod;
    const bool append = !s.OverwriteExisting;
    std::lock_guard guard(m_fileMutex);
    try {
        if (method == "ASCII Delimited")
            WriteASCII(s, append);
        else if (method == "Binary - 64 bit floating point")
            WriteBinaryDouble(s, append);
        else if (method == "Binary - 32 bit floating point")
            WriteBinary32(s, append, false);
        else if (method == "Binary - 32 bit unsigned integers")
            WriteBinary32(s, append, true);
        else if (method == "ODBC Database")
            WriteODBC(s);
        else
            return;
    } catch (const SLoggingCycleAbandoned&) {
        throw;
    } catch (...) {
        PostAlert(WithText(kDataFileProblem, s.FileName));
        if (!s.RestartOnError) throw;
        return;
    }
    if (m_file.fd >= 0 && ((s.AutoSplit && m_file.rows > s.DataFileSize) || s.FileName != m_file.nameAtOpen))
        CloseFileLocked();
}

void CLoggingCore::WriteASCII(const SLoggingSettings& s, bool append) {
    std::string upper = s.Delimiter;
    for (char& c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    const std::string separator = upper == "TAB" ? "\t" : s.Delimiter;
    const size_t columns = Rows.Names.size();
    if (columns == 0) return;

    bool isNew = false;
    OpenFile(s, append, isNew);
    if (isNew) {
        std::string line;
        for (size_t c = 0; c < columns; ++c) {
            if (c) line += separator;
            line += Rows.Names[c];
        }
        line += "\r\n";
        if (s.IncludeHeaders) WriteCycleBytes(line.data(), line.size());
        if (s.CreateHeaderFile) WriteHeaderFile(s, m_file.path, line, static_cast<int>(columns));
    }

    // The cells are written straight into the buffer, which only grows: `used` bytes of
    // it are this cycle's.
    size_t used = 0;
    const auto room = [&](size_t bytes) {
        if (m_textOut.size() - used < bytes) m_textOut.resize(std::max(2 * m_textOut.size(), used + bytes));
        return m_textOut.data() + used;
    };
    const size_t cells = Rows.Values.size();
    size_t column = 0;
    for (size_t i = 0; i < cells; ++i) {
        if (!CycleGoesOn()) return;
        if (Rows.Kinds[i] == kCellText) {
            const std::string& cellText = Rows.Texts[i];
            const char quote = cellText.find('"') != std::string::npos ? '\'' : '"';
            char* out = room(cellText.size() + 2);
            *out++ = quote;
            for (char c : cellText)
                *out++ = c == '\n' || c == '\r' ? ' ' : c;
            *out++ = quote;
            used = static_cast<size_t>(out - m_textOut.data());
        } else {
            used += static_cast<size_t>(
                FormatSignificant(Rows.Values[i], room(kSignificantBufferSize + 16), Rows.Figures[i]));
        }
        if (++column == columns) {
            column = 0;
            std::memcpy(room(2), "\r\n", 2);
            used += 2;
            ++m_file.rows;
        } else if (separator.size() == 1) {
            *room(1) = separator[0];
            ++used;
        } else {
            std::memcpy(room(separator.size()), separator.data(), separator.size());
            used += separator.size();
        }
    }
    WriteCycleBytes(m_textOut.data(), used);
}

void CLoggingCore::WriteBinaryDouble(const SLoggingSettings& s, bool append) {
    const size_t columns = Rows.Names.size();
    if (columns == 0) return;
    bool isNew = false;
    if (OpenFile(s, append, isNew)) {
        std::string line;
        for (size_t c = 0; c < columns && c < Rows.Kinds.size(); ++c) {
            if (c) line += ",";
            line += Rows.Kinds[c] == kCellTime ? "Time" : Rows.Names[c];
        }
        WriteHeaderFile(s, m_file.path, line, static_cast<int>(columns));
    }

    // Without text cells the rows are the file's bytes already.
    const double* out = Rows.Values.data();
    if (HasTextCell(Rows)) {
        m_doubleOut.resize(Rows.Values.size());
        for (size_t i = 0; i < Rows.Values.size(); ++i)
            m_doubleOut[i] = Rows.Kinds[i] == kCellText ? kNaN : Rows.Values[i];
        out = m_doubleOut.data();
    }
    WriteCycleBytes(out, Rows.Values.size() * sizeof(double));
    m_file.rows += Rows.Values.size() / columns;
}

void CLoggingCore::WriteBinary32(const SLoggingSettings& s, bool append, bool integers) {
    const size_t columns = Rows.Names.size();
    if (columns == 0) return;
    // A text cell anywhere: nothing of the cycle is written.
    if (HasTextCell(Rows)) {
        PostAlertFromResource(kTextInBinary);
        throw SFileFailure("text in a binary file");
    }
    const bool split = integers ? s.TimeSigFigs >= 11 : true;
    const bool three = !integers && s.TimeSigFigs >= 14;
    bool isNew = false;
    const bool opened = OpenFile(s, append, isNew);

    int perRow = 0;
    std::string line;
    for (size_t c = 0; c < columns && c < Rows.Kinds.size(); ++c) {
        if (c) line += ",";
        if (Rows.Kinds[c] != kCellTime) {
            line += Rows.Names[c];
            ++perRow;
        } else if (integers) {
            line += split ? "TimeHi, TimeLo" : "Time";
            perRow += split ? 2 : 1;
        } else {
            line += three ? "TimeHi,TimeMed,TimeLo" : "TimeHi, TimeLo";
            perRow += three ? 3 : 2;
        }
    }
    if (opened) WriteHeaderFile(s, m_file.path, line, perRow);

    // Integers: truncated toward zero to 64 bits, the low word kept; values outside the
    // 64-bit range (the missing-value marker among them) and non-numbers give 0.
    const auto word = [](double value) -> uint32_t {
        if (!(std::fabs(value) < 9.2e18)) return 0;
        return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
    };
    const auto single = [](double value) -> float {
        if (value >= 1e308) return INFINITY;
        return static_cast<float>(value);
    };
    m_wordOut.clear();
    m_floatOut.clear();
    for (size_t i = 0; i < Rows.Values.size(); ++i) {
        const double v = Rows.Values[i];
        if (Rows.Kinds[i] != kCellTime) {
            if (integers)
                m_wordOut.push_back(word(v));
            else
                m_floatOut.push_back(single(v));
        } else if (integers) {
            const double whole = std::floor(v);
            m_wordOut.push_back(word(whole));
            if (split) m_wordOut.push_back(word((v - whole) * 1e9));
        } else if (three) {
            const double hi = std::floor(v * 0.00001) * 100000;
            const double med = std::floor(v - hi);
            m_floatOut.push_back(single(hi));
            m_floatOut.push_back(single(med));
            m_floatOut.push_back(single(v - hi - med));
        } else {
            const double hi = std::floor(v * 0.001) * 1000;
            m_floatOut.push_back(single(hi));
            m_floatOut.push_back(single(v - hi));
        }
    }
    if (integers)
        WriteCycleBytes(m_wordOut.data(), m_wordOut.size() * sizeof(uint32_t));
    else
        WriteCycleBytes(m_floatOut.data(), m_floatOut.size() * sizeof(float));
    const size_t written = integers ? m_wordOut.size() : m_floatOut.size();
    if (perRow > 0) m_file.rows += written / static_cast<size_t>(perRow);
}

void CLoggingCore::WriteHeaderFile(const SLoggingSettings& s, const std::string& dataPath,
                                   const std::string& columnLine, int count) {
    if (!s.CreateHeaderFile) return;
    FILE* file = std::fopen((dataPath + ".head").c_str(), "wb");
    if (!file) {
        PostAlert(WithText(kHeaderProblem, m_writerName));
        return;
    }
    const double now = GetClockTime();
    std::fprintf(file, "Time: %f\n", s.ExcelTime ? TimeToDate(now) : now);
    std::fprintf(file, "Type: %s\n", s.LoggingMethod.c_str());
    std::fprintf(file, "Number Columns: %d\n", count);
    std::fprintf(file, "Columns: %s\n", columnLine.c_str());
    std::fprintf(file, "Logging All Values: %d\n", s.LoggingAllValues);
    if (s.LoggingAllValues) {
        std::fprintf(file, "Alignment Threshold: %s\n", FormatNumber(s.AlignThreshold).c_str());
        std::fprintf(file, "Align Mismatch Empty: %d\n", s.AlignMismatchEmpty);
    } else {
        std::fprintf(file, "Interval: %s\n", FormatNumber(s.RefreshRate).c_str());
        std::fprintf(file, "Snapshot: %d\n", s.Snapshot);
    }
    std::fprintf(file, "Logging Unconverted: %d\n", s.LogUnconverted);
    if (std::fclose(file) != 0) PostAlert(WithText(kHeaderProblem, m_writerName));
}

std::vector<SSqlColumn> CLoggingCore::ODBCColumns(const SLoggingSettings& s) const {
    std::vector<SSqlColumn> columns;
    for (size_t c = 0; c < Rows.Names.size() && c < Rows.Kinds.size(); ++c) {
        const uint8_t kind = Rows.Kinds[c];
        const std::string& type = kind == kCellText                    ? s.SQLTextString
                                  : kind == kCellTime && s.ExcelTime ? s.SQLDateString
                                                                       : s.SQLDoubleString;
        columns.push_back({Rows.Names[c], type, kind == kCellText});
    }
    return columns;
}

std::string CLoggingCore::ODBCCreateStatement(const SLoggingSettings& s) const {
    return CreateStatement(s, ODBCColumns(s));
}

std::string CLoggingCore::ODBCInsertStatement(const SLoggingSettings& s, size_t row) const {
    std::string sql = s.SQLInsertString + " " + s.TableName + " (";
    for (const std::string& name : Rows.Names)
        sql += name + ",";
    if (sql.back() == ',') sql.pop_back();
    sql += ") VALUES (";
    const size_t width = Rows.Width;
    char number[1024];
    for (size_t i = row * width; i < (row + 1) * width && i < Rows.Values.size(); ++i) {
        const double value = Rows.Values[i];
        if (Rows.Kinds[i] == kCellText) {
            // Quotes inside the text are doubled, so a text can never end the literal
            // and change the statement.
            sql += '\'';
            for (char c : Rows.Texts[i]) {
                if (c == '\'') sql += '\'';
                sql += c == '\n' || c == '\r' ? ' ' : c;
            }
            sql += '\'';
        } else if (value == kNaN || !std::isfinite(value)) {
            sql += "NULL";
        } else {
            const int n = std::snprintf(number, sizeof number, "%.*f", static_cast<int>(Rows.Figures[i]), value);
            sql.append(number, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof number) - 1)));
        }
        sql += ',';
    }
    if (sql.back() == ',') sql.pop_back();
    sql += ");";
    return sql;
}

void CLoggingCore::WriteODBC(const SLoggingSettings& s) {
    if (Rows.Names.empty() || Rows.Width == 0) return;
    if (!m_database.IsOpen()) {
        try {
            m_database.Open(s.FileName, "ODBC;");
        } catch (const CDBException& e) {
            // The rows of this cycle are lost; the next cycle tries again.
            PostAlert(WithText(kDataSourceProblem, Cut(e.m_strError, kOpenMessageLimit)));
            return;
        }
    }
    const size_t rows = Rows.RowCount();
    for (size_t row = 0; row < rows; ++row) {
        if (!CycleGoesOn()) return;
        const std::string insert = ODBCInsertStatement(s, row);
        try {
            m_database.ExecuteSQL(insert);
            continue;
        } catch (const CDBException& insertFailure) {
            // The table is created only when an insert fails, then the insert is retried.
            try {
                const std::vector<SSqlTypeSwap> swaps = CreateTableWithDriverTypes(
                    m_database, ODBCColumns(s),
                    [&s](const std::vector<SSqlColumn>& columns) { return CreateStatement(s, columns); });
                if (!swaps.empty()) PostAlert(TypeSwapNotice(s.TableName, s.FileName, swaps));
            } catch (const CDBException& createFailure) {
                // A table that exists already was not the trouble: the insert's own
                // failure is what the user needs to see.
                if (createFailure.m_strError.find("already exists") == std::string::npos)
                    PostAlert(WithText(kCreateTableProblem, Cut(createFailure.m_strError, kStatementMessageLimit)));
                else
                    PostAlert(WithText(kTableAccessProblem, Cut(insertFailure.m_strError, kStatementMessageLimit)));
                m_database.Close();
                return;
            }
        }
        try {
            m_database.ExecuteSQL(insert);
        } catch (const CDBException& e) {
            PostAlert(WithText(kTableAccessProblem, Cut(e.m_strError, kStatementMessageLimit)));
            m_database.Close();
            return;
        }
    }
}

void CLoggingCore::CloseFile() {
    std::lock_guard guard(m_fileMutex);
    CloseFileLocked();
    m_database.Close();
}
