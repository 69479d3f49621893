// kveval: evaluates each expression in a new document and prints one line per
// expression: the value as watch windows show it, or "error: " and the message.
// A developer's tool.
//
//   kveval 'true' '{1,2,3}' 'Value'
//   kveval -d plant.ctl 'Tank1.Level'
//   kveval -d plant.ctl --auto-start --run 5 'Tank1.Level'
//
// With -d the document is opened once, run for --run seconds, and every expression is
// evaluated in it before it is shut down; a document that cannot be opened is exit 1.
// The document opens in safe mode, as the program's "Open in Safe Mode" opens it: no
// device is read, and no logging set, sequence or loop starts by itself, so the tool
// leaves alone a plant that a running program drives from the same document. With
// --auto-start it opens as the program opens it.
// Alerts are written to standard error with their times while the tool runs; a fatal
// failure (no device files) writes its text there and is exit 1.
//
// With --exec FILE the file's text runs as a script in a new document instead: each line
// it prints is written to standard output, alerts to standard error, and a failed run
// ends with "error: " and its error text (exit 1).
//
// Every argument other than the options is an expression ("-x" included).
// Exit status: 0 when every expression evaluated, 1 when one failed, 2 for bad usage.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/alert_printer.h"
#include "core/fatal_message.h"
#include "core/object_registry.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/formula_code.h"
#include "expr/global_constants.h"
#include "expr/user_functions.h"
#include "expr/value.h"
#include "platform/install_folder.h"
#include "sequences/sequence_function.h"
#include "core/alert_queue.h"
#include "platform/whole_file.h"
#include "scripting/variable_list.h"
#include "sequences/sequence.h"

namespace {

int Usage() {
    std::cerr << "usage: kveval [-d FILE.ctl [--auto-start]] [--run SECONDS] EXPRESSION...\n"
                 "       kveval --exec FILE\n";
    return 2;
}

// What creating a new document does for the expression language: the constants are
// emptied and the user libraries loaded again (which defines the truth constants).
void StartNewDocument() {
    GetGlobalConstants().RemoveAll();
    LoadUserFunctionLibraries();
}

std::string ErrorLine(const std::string& step, const std::string& message) {
    return "error: " + (message.empty() ? "the " + step + " failed without a message" : message);
}

std::string Evaluate(const std::string& text, bool& ok) {
    CFormulaList list;
    std::string error;
    ok = CompileExpression(text, list, error) != 0;
    if (!ok) return ErrorLine("compilation", error);
    CValue result;
    ok = EvaluateFormulaInDocument(&list, nullptr, result, &error) != 0;
    DeleteFormulaItems(list);
    return ok ? result.FormatDisplay(-1, 0) : ErrorLine("evaluation", error);
}

// A fatal failure (no device files, say) ends the run before anything is evaluated.
std::atomic<bool> g_closed{false};

void WriteFatal(const std::string& text) {
    std::cerr << "kveval: " << text << std::endl;
}

// Opens the document (or a new one), in safe mode unless autoStart, runs it for a while,
// then evaluates every expression in it.
int RunDocument(const std::string& path, bool autoStart, double runSeconds,
                const std::vector<std::string>& expressions) {
    CControlDoc document;
    document.OnNewDocument();
    if (!autoStart) SetSafeMode(true);
    // A document that cannot be opened has said why in an alert.
    if (g_closed || (!path.empty() && !document.OnOpenDocument(path))) {
        document.OnCloseDocument();
        return 1;
    }
    // Running the document for a while is the point of --run: a timed wait.
    if (runSeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(runSeconds));
    int status = 0;
    for (const std::string& expression : expressions) {
        bool ok = false;
        std::cout << Evaluate(expression, ok) << std::endl;
        if (!ok) status = 1;
    }
    document.OnCloseDocument();
    return status;
}

// Each expression in a new document of its own.
int EvaluateInNewDocuments(const std::vector<std::string>& expressions) {
    int status = 0;
    for (const std::string& expression : expressions) {
        StartNewDocument();
        CControlDoc document;
        if (g_closed) return 1;
        bool ok = false;
        std::cout << Evaluate(expression, ok) << std::endl;
        if (!ok) status = 1;
    }
    return status;
}

// Print lines (flag 0) to standard output, alerts to standard error.
void WriteQueuedLines() {
    for (const SAlertEntry& entry : DrainAlertQueue()) (entry.flag == 0 ? std::cout : std::cerr) << entry.text << '\n';
}

// Runs a script file in a new document; its print lines go to standard output.
int ExecuteFile(const std::string& path) {
    std::string text;
    try {
        const std::vector<uint8_t> bytes = ReadRegularFile(path);
        text.assign(bytes.begin(), bytes.end());
    } catch (...) {
        std::cerr << "kveval: cannot read " << path << std::endl;
        return 1;
    }
    int ok = 0;
    std::string error;
    {
        CControlDoc document;
        document.OnNewDocument();
        if (g_closed) return 1;
        ok = ExecuteCodeString(text, &error, nullptr);
        WriteQueuedLines();
        document.OnCloseDocument();
    }
    WriteQueuedLines();
    std::cout.flush();
    if (ok) return 0;
    std::cout << "error: " << error << std::endl;
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string documentPath;
    bool autoStart = false;
    double runSeconds = 0;
    std::vector<std::string> expressions;
    std::string execPath;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--exec" && i + 1 < argc) {
            execPath = argv[++i];
        } else if (argument == "-d" && i + 1 < argc) {
            documentPath = argv[++i];
        } else if (argument == "--auto-start") {
            autoStart = true;
        } else if (argument == "--run" && i + 1 < argc) {
            char* end = nullptr;
            runSeconds = std::strtod(argv[++i], &end);
            if (*end || runSeconds < 0) return Usage();
        } else if (argument == "-h" || argument == "--help" || argument == "-d" || argument == "--run" ||
                   argument == "--exec") {
            return Usage();
        } else {
            expressions.push_back(argument);
        }
    }
    if (!execPath.empty()) {
        if (!expressions.empty() || !documentPath.empty() || autoStart || runSeconds > 0) return Usage();
        SetFatalMessageHandler(WriteFatal);
        SetMainFrameCloseHandler([] { g_closed = true; });
        InitInstallationFolder();
        LoadSequenceSettings();
        CObjectRegistry registry;
        const int status = ExecuteFile(execPath);
        SetMainFrameCloseHandler({});
        SetFatalMessageHandler({});
        return status;
    }
    if (expressions.empty() || (autoStart && documentPath.empty())) return Usage();

    // Alerts go to standard error as they come, and what is left when the run ends.
    CAlertPrinter alerts(stderr);
    SetFatalMessageHandler(WriteFatal);
    SetMainFrameCloseHandler([] { g_closed = true; });
    InitInstallationFolder();
    LoadSequenceSettings();
    CObjectRegistry registry;
    const int status = documentPath.empty() && runSeconds <= 0 ? EvaluateInNewDocuments(expressions)
                                                                : RunDocument(documentPath, autoStart, runSeconds,
                                                                              expressions);
    SetMainFrameCloseHandler({});
    SetFatalMessageHandler({});
    return status;
}
