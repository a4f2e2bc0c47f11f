// Sub-commands of TamRenovaPack besides packing ("TamRenovaPack NAME ...").
//
// A sub-command lives in its own source file of the TamRenovaPack program
// and registers itself with a namespace-scope CToolCommandRegistration:
//
//     static CToolCommandRegistration g_serve({"serve", "TamRenovaPack serve DIR [PORT]",
//     &RunServe});
//
// Registration happens during static initialisation, on the main thread;
// lookups happen from main. A command function must not throw.
#pragma once

#include <ostream>
#include <string>
#include <vector>

using PFN_TOOLCOMMAND = int (*)(const std::vector<std::string>& args, std::ostream& out,
                                std::ostream& err);

struct CToolCommand {
    const char* m_pszName;     // the first argument that selects it
    const char* m_pszUsage;    // one usage line
    PFN_TOOLCOMMAND m_pfnRun;  // gets the arguments after the name; returns the exit code
};

class CToolCommandRegistration {
public:
    explicit CToolCommandRegistration(const CToolCommand& command);
};

// Every registered sub-command, in registration order.
const std::vector<CToolCommand>& AfxToolCommands();
// The sub-command with this name, or null.
const CToolCommand* AfxFindToolCommand(const std::string& strName);
