#include "core/string_table.h"

#include <algorithm>
#include <iterator>

#include "core/alert.h"

namespace {

struct SStringEntry {
    int id;
    const char* text;
};

// Sorted by id (checked below). Add each text where its id belongs.
constexpr SStringEntry kStringTable[] = {
    {8064, "Not loaded"},
    {8065, "connection has an unrecoverable error.  It probably needs to be reset."},
    {8086, "No raw parameter data available for this device."},
    {8087, "Raw Parameter Data"},
    {8090, "C1000 Channel or function not found"},
    {8092, "C1002 System variable not found"},
    {8093, "C1003 You cannot apply changes until the connection is reestablished."},
    {8094, "C1004 Unknown error setting value"},
    {8096, "C1006 Conversion not found"},
    {8099, "C1009 Dialog can only be displayed in main application thread."},
    {8100, "C1010 Error opening Data Source: %s.  Data logging failure."},
    {8101, "C1011 Could not create table for logging. Msg: %s"},
    {8102, "C1012 Failed to access table for logging. Msg: %s"},
    {8103, "C1013 Problem logging to data file: %s"},
    {8109, "C1019 Internal error"},
    {8114, "C1024 Unable to send command"},
    {8115, "C1025 Unrecoverable error in Command Thread, attempting to restart thread"},
    {8116, "C1026 Unrecoverable error in Heartbeat Thread, heartbeat terminated.  (does not affect proper running of Kelvara, but may indicate a further problem)"},
    {8117, "C1027 Error performing channel averaging.  Value maybe incorrect"},
    {8125, "C1035 Unable to start sequence thread"},
    {8126, "%s - Uncaught error in sequence %s"},
    {8127, "%s - Unable to run sequence %s"},
    {8128, "C1036 Unknown error in sequence %s.  Sequence stopped."},
    {8129, "C1037 Major uncaught error.  Please save work under a different name and restart."},
    {8131, "C1039 Error in subsetting"},
    {8133, "C1041 Internal error.  Document not found."},
    {8134, "%s - Error compiling sequence %s, Line Number %d"},
    {8135, "C1042 Internal compiler error"},
    {8137, "C1044 No endwhile found"},
    {8139, "C1046 No endfor found"},
    {8141, "C1048 No endif found"},
    {8142, "C1049 Default statement found before last case statement"},
    {8143, "C1050 Extra default statement found"},
    {8145, "C1052 No endcase statement found"},
    {8147, "C1054 No endcatch statement found"},
    {8148, "C1055 Syntax error"},
    {8149, "C1056 ( expected"},
    {8150, "C1057 Comment found unexpectedly"},
    {8151, "C1058 No ) found"},
    {8152, "C1059 Missing quotes"},
    {8153, "C1060 Improper number of parameters"},
    {8154, "C1061 Missing ]"},
    {8155, "C1062 All channels and functions must start with a letter"},
    {8156, "C1063 Expression after function"},
    {8157, "C1064 Expression after --"},
    {8158, "C1065 Expression after ++"},
    {8159, "C1066 Invalid operator"},
    {8160, "C1067 No formula to convert"},
    {8161, "C1068 'Value' found in expression.  'Value' can only be used in conversion or graph trace expressions"},
    {8162, "C1069 Nothing to subset"},
    {8163, "C1070 Not enough parameters for the given operator"},
    {8164, "C1071 Too many parameters"},
    {8165, "C1072 Invalid {} pairing"},
    {8175, "C1082 Extra ) found"},
    {8178, "C1085 Function without parenthesis"},
    {8179, "C1086 One of the parameters was empty"},
    {8180, "C1087 Relative time subsetting no longer supported"},
    {8181, "C1088 Mathmatical error: %s"},
    {8182, "C1089 Unknown function/operator error"},
    {8183, "C1090 Tried to ShiftTime() on an array with no time"},
    {8185, "C1092 Tried to remove characters from an empty string"},
    {8186, "C1093 Tried to ReverseFind() on an empty string"},
    {8187, "C1094 Tried to Fill() with a zero or negative fill count"},
    {8188, "C1095 Second and third dimensions must match for Concat()"},
    {8189, "C1096 Error in thermocouple conversion"},
    {8190, "C1097 String operator found when number expected."},
    {8191, "C1098 Internal error: Array bounds inconsistant"},
    {8192, "C1099 Operator/function not found"},
    {8193, "C1100 Tried to perform AscA() on empty string array"},
    {8194, "C1101 Tried to do ChrA() on empty value array"},
    {8195, "C1102 Tried to do SortTime() on an array with no time values"},
    {8196, "C1103 Tried to do a Boxcar...() on a string value"},
    {8197, "C1104 Tried to do a Boxcar...() on a multidimensional array"},
    {8198, "C1105 Tried to do a Boxcar...() with a boxcar size less than 1"},
    {8199, "C1106 Tried to do a BoxcarMinMax() on a value without time"},
    {8200, "C1107 Tried to do a Smooth() on a string value"},
    {8201, "C1108 Tried to do a Smooth() on a multidimensioned value"},
    {8202, "C1109 Tried to do a Smooth() with a size less than 1"},
    {8203, "C1110 Tried to do a Histogram() on a string value"},
    {8204, "C1111 Tried to do a Histogram on a multidimensioned array"},
    {8206, "C1113 Tried to do a Percentile() on a string value"},
    {8207, "C1114 Tried to do a Percentile() on an empty value"},
    {8208, "C1115 Tried to do a Percentile on a multidimensioned value"},
    {8209, "C1116 Tried to do a curve fit using a string array"},
    {8210, "C1117 Curve Fit error: %s"},
    {8211, "%s - in conversion: %s"},
    {8212, "C1118 String data not supported when using binary logging, use ASCII instead"},
    {8213, "C1119 Currently in Safe Mode, unable to start sequence"},
    {8214, "C1120 Unable to create logging header for logging set %s.  Logging will still continue."},
    {8215, "C1121 Unable to move file"},
    {8216, "C1122 Unable to copy file"},
    {8217, "C1123 Unable to get disk space"},
    {8218, "C1124 Unable to remove directory"},
    {8219, "C1125 Unable to create directory"},
    {8222, "O1000 Invalid ODBC database handle provided"},
    {8223, "O1001 Invalid ODBC record handle provided"},
    {8224, "O1002 Unable to open ODBC database"},
    {8225, "O1003 Unknown error accessing ODBC database"},
    {8226, "O1004 Unable to run query"},
    {60626, "Failed to load device descriptions in files *.dds"},
    {60628, "D0000 Unknown error in device function call"},
    {60756, "New Serial (RS232/485) / Ethernet (TCP/IP) device"},
    {60758, "New User Device"},
    {60772, "Invalid number of parameters."},
    {60822, " "}, // the help text of members that have none
    {60875, "Start()\n  Starts the logging set.\nLogging.MyLog.Start()"},
    {60876, "StartStop()\n  Toggles the running status of the logging set.\nLogging.MyLog.StartStop()"},
    {60877, "Stop()\n  Stops the logging set.\nLogging.MyLog.Stop()"},
    {60878, "AddValue(Name, Value)\n  Adds a value to the logging set as a new point of the named channel.\nLogging.MyLog.AddValue(\"In\",3)"},
    {60879, "ClearChannelList()\n  clears the list of channels to be logged.\nLogging.MyLog.ClearChannelList()"},
    {60880, "AddChannel(Name, [sigfigs])\n  Adds a channel to the list of channels to be logged\nLogging.MyLog.AddChannel(\"In\",3)"},
    {60881, "RemoveChannel(name)\n  Removes the specified channel from the list of channels to be logged\nLogging.MyLog.RemoveChannel(\"In\")"},
    {60906, "StopAllSequences()\n  Stops all running sequences.\nSequence.StopAllSequences()"},
    {60914, "IsEmpty(Value)\n  Returns 1 if Value contains no data.\nEmpty = IsEmpty(MyData)"},
    {60915, "ClearHistory([# of points to leave])\n  Clears the history leaving the most recent # of points specified, or none if not specified\nMyChannel.ClearHistory()"},
    {60916, "AddValue(Value)\n  Adds a value to a channel.\nMyChannel.AddValue(data)"},
    {60930, "Invalid Parameter Specified"},
    {60932, "Open(DataSource, [UserName], [Password])\n  Opens the specified data source with the given optional credentials and returns a handle to the data source.\nHandle = DB.Open(\"MyData\")"},
    {60933, "OpenEx(ConnectionString)\n  Opens a data source using the given connection string and returns a handle to the data source.\nHandle = DB.OpenEx(\"DSN=MyData;UID=me;PWD=secret\")"},
    {60934, "Close(DataSourceHandle)\n  Closes the given data source\nDB.Close(Handle)"},
    {60935, "Query(DataSourceHandle, SQL)\n  Performs the given SQL query on the data source and returns a record set handle\nRecords = DB.Query(Handle, \"select * from MyTable\")"},
    {60936, "GetFieldCount(RecordSetHandle)\n  Returns the number of fields in the record set\nCount = DB.GetFieldCount(Records)"},
    {60937, "CloseQuery(RecordSetHandle)\n  Closes the given query record set\nDB.CloseQuery(Records)"},
    {60938, "Field(RecordSetHandle, Field)\n  Returns the data from the current record in the record set from the given field.  Field can either be a string with the name of the field or the numeric index of the field within the record.\nValue = DB.Field(Records, \"MyField\")"},
    {60939, "MoveFirst(RecordSetHandle)\n  Moves the record pointer of the record set to the beginning\nDB.MoveFirst(Records)"},
    {60940, "MoveNext(RecordSetHandle)\n  Moves the record pointer of the record set to the next record\nDB.MoveNext(Records)"},
    {60941, "MovePrevious(RecordSetHandle)\n  Moves the record pointer of the record set to the previous record\nDB.MovePrevious(Records)"},
    {60942, "MoveLast(RecordSetHandle)\n  Moves the record pointer of the record set to the end\nDB.MoveLast(Records)"},
    {60943, "IsEOF(RecordSetHandle)\n  Returns 1 if the record set is at the end\nAtEnd = DB.IsEOF(Records)"},
    {60944, "IsBOF(RecordSetHandle)\n  Returns 1 if the record set is at the beginning\nAtStart = DB.IsBOF(Records)"},
    {60946, "GetHistoryCount()\n  Returns the number of data points in the history including persisted history\nVar.length = MyChannel.GetHistoryLength()"},
    {60953, "C1129 Device name not found"},
    {60954, "C1130 I/O type not found on specified device"},
    {60957, "C1131 Invalid Function Prototype"},
    {60958, "C1132 Numeric value found when string was expected"},
    {60961, "C1133 Tried to write to a read only variable."},
    {60974, "C1136 Timeout"},
    {60975, "C1137 Second WaitFor must be a positive scalar number. "},
    {60997, "Channel Error Timing = %.2f, Offset = %.2f: "},
    {61007, "Thread already running"},
    {61008, "Thread not found"},
    {61009, "Thread stopped"},
    {61015, "StartLocalThread(function, thread name, [priority = 3])\n  Starts a thread that runs the function call in the context of this object.\nMyObject.StartLocalThread(\"MyFunction(1)\", \"MyThread\")"},
    {61016, "StopLocalThread(thread name)\n  Stops the named thread of this object.\nMyObject.StopLocalThread(\"MyThread\")"},
    {61017, "GetLocalThreadStatus(thread name)\n  Returns the status of the named thread of this object.\nStatus = MyObject.GetLocalThreadStatus(\"MyThread\")"},
    {61045, "Too Many Dimensions (max is 3) @ %d"},
    {61046, "Too many parameters (max 20) @ %d"},
    {61047, "@ found without name, at %d"},
    {61048, "Expression nested too deeply (max is 256) @ %d"},
    {61049, "No time constants allowed in array assignment, @ %d"},
    {61050, "Kelvara does not support internal classes.  You cannot put a class statement inside another class declaration."},
    {61051, "The class declaration header was invalid."},
    {61052, "The specified parent class was not found."},
    {61053, "endfunction was found without a corresponding function declaration"},
    {61054, "endclass was found without a corresponding class declaration"},
    {61055, "Tried to perform an illegal operation on an object."},
    {61056, "Concat does not work with object arrays."},
    {61057, "Class does not exist, can't instantiate."},
    {61058, "Invalid object reference"},
    {61060, "QueryToClass(database, SQL, [class name])\n  performs the given query and fills a class structure with the entire result. If class name is provided, uses the given class definition, expanding if necessary.\nResult = DB.QueryToClass(Handle, \"select * from MyTable\")"},
    {61061, "Execute(database, SQL)\n  performs a SQL statement that doesn't return records (such as update, insert, etc).  Returns the number of rows affected.\nRows = DB.Execute(Handle, \"delete from MyTable\")"},
    {61065, "Can't pull data from multiple objects if the data contains multiple rows."},
    {61066, "Can't pull data from multiple objects if the data has different dimensions"},
    {61095, "Function / Object not available when in safe mode."},
    {61201, "InitComm()\n  Initializes the given comm / ethernet port."},
    {61202, "ConfigureComm()\n  Displays the comm configuration window."},
    {61203, "Write(string)\n  Writes the given string to the port.\nWrite(\"Something\" + Chr(13))"},
    {61204, "Read(Num Bytes)\n  Read the specified number of bytes from the port or timeout.\nstrInput = Read(10)"},
    {61205, "Purge()\n  Clears all input and output on the port."},
    {61206, "ReadUntil(End Character)\n  Reads from the port until the specified character is received or a timeout.  End Character is the ASCII code.\nstrInput = ReadUntil(13)"},
    {61207, "LockPort()\n  Locks the given port so no other threads can use it.  Make sure and unlock with UnlockPort().  Usually you should use a try/catch to ensure UnlockPort() is called.\nLockPort()"},
    {61208, "UnlockPort()\n  Unlocks a previously locked port.  Only call as many times as you've called LockPort() for this port.\nUnlockPort()"},
};

constexpr bool IsSortedById() {
    for (size_t i = 1; i < std::size(kStringTable); ++i)
        if (kStringTable[i - 1].id >= kStringTable[i].id) return false;
    return true;
}
static_assert(IsSortedById(), "string table ids must be ascending and unique");

} // namespace

std::string LoadStringResource(int id) {
    const auto* end = std::end(kStringTable);
    const auto* it = std::lower_bound(std::begin(kStringTable), end, id,
                                      [](const SStringEntry& e, int wanted) { return e.id < wanted; });
    if (it == end || it->id != id) return {};
    return it->text;
}

int SetErrorText(const std::string& message, std::string& errorText) {
    errorText = message;
    return 0;
}

int SetErrorTextFromResource(int id, std::string& errorText) { return SetErrorText(LoadStringResource(id), errorText); }

void PostAlertFromResource(int id) { PostAlert(LoadStringResource(id)); }
