/*
 * Puts the command name before its arguments for RunPackCommandLine, throws std::logic_error on
 * status 2, and sets error on other failures.
 */
#include "PackTestCommands.h"

#include <stdexcept>

int RunPackCommand(const std::string& name, const std::vector<std::string>& args, std::string* error) {
    std::vector<std::string> line = {name};
    line.insert(line.end(), args.begin(), args.end());
    std::string message;
    const int rc = RunPackCommandLine(line, &message);
    if (rc == 2) throw std::logic_error("no command " + name);
    if (error && rc != 0) *error = message;
    return rc;
}
