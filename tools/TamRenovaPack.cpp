// TamRenovaPack: turns a release folder into an update server's folder.
//
//   TamRenovaPack RELEASE SERVER [--info NAME]
//   TamRenovaPack COMMAND ...      (a registered sub-command, see ToolCommand.h)
//
// A release folder whose name is also a sub-command's name is given as ./NAME.
#include <iostream>
#include <string>
#include <vector>

#include "tools/PackCommand.h"
#include "tools/ToolCommand.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
            std::cout << "usage: " << kPackUsage << "\n";
            for (const CToolCommand& command : AfxToolCommands()) {
                std::cout << "       " << command.m_pszUsage << "\n";
            }
            return 0;
        }
        if (!args.empty()) {
            if (const CToolCommand* pCommand = AfxFindToolCommand(args[0])) {
                return pCommand->m_pfnRun(std::vector<std::string>(args.begin() + 1, args.end()),
                                          std::cout, std::cerr);
            }
        }
        return RunPackCommand(args, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "TamRenovaPack: " << e.what() << "\n";
        return 1;
    }
}
