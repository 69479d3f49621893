#pragma once
// Column types of the tables the program creates itself (a logging set's table, the alarm
// log's). Their settings name the types in one dialect ("DOUBLE", "TEXT", "TEXT(100)",
// "SHORT", "DATE"), which some drivers refuse. Such a driver gets, for each type it does
// not take, its own name for the SQL type the column's values need, read from its type
// catalogue (SQLGetTypeInfo).
#include <functional>
#include <string>
#include <vector>

#include "platform/odbc_handle.h"

class CDatabase;

// One row of a driver's type catalogue.
struct SOdbcTypeInfo {
    std::string name;         // the name a CREATE TABLE uses
    SQLSMALLINT type = 0;     // the SQL data type it stands for
    bool takesParams = false; // takes a length or precision in parentheses
    bool autoUnique = false;  // fills itself (a counter), never a plain data column
};

// The driver's catalogue in its own order (best match first within each SQL type); empty
// when the driver gives none.
std::vector<SOdbcTypeInfo> ReadOdbcTypeInfo(SQLHDBC connection);

// A column of a table to create: its name, its type as the settings give it, and what it
// holds (texts, else numbers: dates too are written as day numbers).
struct SSqlColumn {
    std::string name;
    std::string type;
    bool text = false;
};

// A type of the settings and the driver's name put in its place.
struct SSqlTypeSwap {
    std::string given;
    std::string used;
};

// Replaces the type of each column whose name the catalogue lacks, or lists for other
// values than the column holds, or lists without parameters while the column gives some,
// by the catalogue's first name for the SQL type the column's values need. The swaps made,
// each given type once; none when the catalogue has no fitting name.
std::vector<SSqlTypeSwap> FitColumnTypes(std::vector<SSqlColumn>& columns,
                                         const std::vector<SOdbcTypeInfo>& catalogue);

// "DOUBLE as float8, TEXT(100) as varchar(100)".
std::string DescribeTypeSwaps(const std::vector<SSqlTypeSwap>& swaps);
// What the user is told once the table was created with swapped types: "Table <table> of
// <data source> created with the data source's own column types: " and the swaps.
std::string TypeSwapNotice(const std::string& table, const std::string& dataSource,
                           const std::vector<SSqlTypeSwap>& swaps);

// Runs the statement that `build` makes of the columns. When the database refuses it for
// another reason than an existing table, the types are fitted to the driver's catalogue
// and, when that changed any, the statement runs once more. Throws the CDBException of
// the last statement run; answers the swaps of the statement that created the table
// (none when the settings' own types served).
using SCreateStatementMaker = std::function<std::string(const std::vector<SSqlColumn>&)>;
std::vector<SSqlTypeSwap> CreateTableWithDriverTypes(CDatabase& database, std::vector<SSqlColumn> columns,
                                                     const SCreateStatementMaker& build);
