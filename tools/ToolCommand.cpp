/*
 * Keeps registered sub-commands in a function-local static vector, filled by registration
 * constructors during static initialisation and searched by exact name, where the first match
 * wins.
 */
#include "tools/ToolCommand.h"

namespace {

std::vector<CToolCommand>& Registry() {
    static std::vector<CToolCommand> commands;
    return commands;
}

}  // namespace

CToolCommandRegistration::CToolCommandRegistration(const CToolCommand& command) {
    Registry().push_back(command);
}

const std::vector<CToolCommand>& AfxToolCommands() { return Registry(); }

const CToolCommand* AfxFindToolCommand(const std::string& strName) {
    for (const CToolCommand& command : Registry()) {
        if (strName == command.m_pszName) return &command;
    }
    return nullptr;
}
