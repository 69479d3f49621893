#include "platform/odbc_column_types.h"

#include <strings.h>

#include <span>

#include "platform/database.h"

namespace {

bool IsCharacterType(SQLSMALLINT type) {
    switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return true;
    default:
        return false;
    }
}

bool IsNumericType(SQLSMALLINT type) {
    switch (type) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
    case SQL_BIGINT:
    case SQL_TINYINT:
        return true;
    default:
        return false;
    }
}

// A type as the settings write it: a name, and what stands in parentheses after it.
struct SGivenType {
    std::string name;
    std::string params;
    bool hasParams = false;
};

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

SGivenType ParseType(const std::string& type) {
    SGivenType given;
    const size_t open = type.find('(');
    const size_t close = type.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        given.name = Trim(type);
        return given;
    }
    given.name = Trim(type.substr(0, open));
    given.params = Trim(type.substr(open + 1, close - open - 1));
    given.hasParams = true;
    return given;
}

// Whether the catalogue lists the given type for the column's values.
bool DriverTakes(const SGivenType& given, bool text, const std::vector<SOdbcTypeInfo>& catalogue) {
    for (const SOdbcTypeInfo& info : catalogue) {
        if (strcasecmp(info.name.c_str(), given.name.c_str()) != 0) continue;
        const bool fits = text ? IsCharacterType(info.type) : IsNumericType(info.type);
        if (fits && (!given.hasParams || info.takesParams)) return true;
    }
    return false;
}

// The SQL types, best first, that hold the column's values.
std::span<const SQLSMALLINT> WantedTypes(const SGivenType& given, bool text) {
    static constexpr SQLSMALLINT kSizedText[] = {SQL_VARCHAR, SQL_WVARCHAR, SQL_CHAR, SQL_LONGVARCHAR,
                                                 SQL_WLONGVARCHAR};
    static constexpr SQLSMALLINT kLongText[] = {SQL_LONGVARCHAR, SQL_WLONGVARCHAR, SQL_VARCHAR, SQL_WVARCHAR};
    static constexpr SQLSMALLINT kSmallNumber[] = {SQL_SMALLINT, SQL_INTEGER, SQL_DOUBLE, SQL_FLOAT};
    static constexpr SQLSMALLINT kNumber[] = {SQL_DOUBLE, SQL_FLOAT, SQL_REAL, SQL_NUMERIC, SQL_DECIMAL};
    using SList = std::span<const SQLSMALLINT>;
    if (text) return given.hasParams ? SList(kSizedText) : SList(kLongText);
    return strcasecmp(given.name.c_str(), "SHORT") == 0 ? SList(kSmallNumber) : SList(kNumber);
}

} // namespace

std::vector<SOdbcTypeInfo> ReadOdbcTypeInfo(SQLHDBC connection) {
    std::vector<SOdbcTypeInfo> catalogue;
    COdbcHandle statement;
    if (!OdbcSucceeded(statement.Allocate(SQL_HANDLE_STMT, connection))) return catalogue;
    if (!OdbcSucceeded(SQLGetTypeInfo(statement.Get(), SQL_ALL_TYPES))) return catalogue;
    while (OdbcSucceeded(SQLFetch(statement.Get()))) {
        // Read in column order: not every driver reads its columns in any order.
        SQLCHAR name[256] = {};
        SQLLEN nameLength = 0;
        SQLSMALLINT type = 0;
        SQLLEN typeIndicator = 0;
        SQLCHAR params[256] = {};
        SQLLEN paramsLength = 0;
        SQLSMALLINT autoUnique = 0;
        SQLLEN autoIndicator = 0;
        if (!OdbcSucceeded(SQLGetData(statement.Get(), 1, SQL_C_CHAR, name, sizeof name, &nameLength)) ||
            !OdbcSucceeded(SQLGetData(statement.Get(), 2, SQL_C_SSHORT, &type, 0, &typeIndicator)))
            continue;
        if (!OdbcSucceeded(SQLGetData(statement.Get(), 6, SQL_C_CHAR, params, sizeof params, &paramsLength)))
            paramsLength = SQL_NULL_DATA;
        if (!OdbcSucceeded(SQLGetData(statement.Get(), 12, SQL_C_SSHORT, &autoUnique, 0, &autoIndicator)))
            autoIndicator = SQL_NULL_DATA;
        if (nameLength <= 0 || typeIndicator == SQL_NULL_DATA) continue;
        SOdbcTypeInfo& info = catalogue.emplace_back();
        info.name = reinterpret_cast<const char*>(name);
        info.type = type;
        info.takesParams = paramsLength != SQL_NULL_DATA && params[0] != 0;
        info.autoUnique = autoIndicator != SQL_NULL_DATA && autoUnique == SQL_TRUE;
    }
    return catalogue;
}

std::vector<SSqlTypeSwap> FitColumnTypes(std::vector<SSqlColumn>& columns,
                                         const std::vector<SOdbcTypeInfo>& catalogue) {
    std::vector<SSqlTypeSwap> swaps;
    for (SSqlColumn& column : columns) {
        const SGivenType given = ParseType(column.type);
        if (DriverTakes(given, column.text, catalogue)) continue;
        const SOdbcTypeInfo* found = nullptr;
        for (const SQLSMALLINT wanted : WantedTypes(given, column.text)) {
            for (const SOdbcTypeInfo& info : catalogue)
                if (info.type == wanted && !info.autoUnique) {
                    found = &info;
                    break;
                }
            if (found) break;
        }
        if (!found) continue;
        std::string used = found->name;
        if (given.hasParams && found->takesParams) used += "(" + given.params + ")";
        bool known = false;
        for (const SSqlTypeSwap& swap : swaps) known = known || swap.given == column.type;
        if (!known) swaps.push_back({column.type, used});
        column.type = std::move(used);
    }
    return swaps;
}

std::string DescribeTypeSwaps(const std::vector<SSqlTypeSwap>& swaps) {
    std::string text;
    for (const SSqlTypeSwap& swap : swaps) {
        if (!text.empty()) text += ", ";
        text += swap.given + " as " + swap.used;
    }
    return text;
}

std::string TypeSwapNotice(const std::string& table, const std::string& dataSource,
                           const std::vector<SSqlTypeSwap>& swaps) {
    return "Table " + table + " of " + dataSource + " created with the data source's own column types: " +
           DescribeTypeSwaps(swaps);
}

std::vector<SSqlTypeSwap> CreateTableWithDriverTypes(CDatabase& database, std::vector<SSqlColumn> columns,
                                                     const SCreateStatementMaker& build) {
    std::vector<SSqlTypeSwap> swaps;
    try {
        database.ExecuteSQL(build(columns));
        return swaps;
    } catch (const CDBException& refused) {
        if (refused.m_strError.find("already exists") != std::string::npos) throw;
        swaps = FitColumnTypes(columns, database.GetTypeInfo());
        if (swaps.empty()) throw;
    }
    database.ExecuteSQL(build(columns));
    return swaps;
}
