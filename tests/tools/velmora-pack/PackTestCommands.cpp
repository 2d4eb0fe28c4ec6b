#include "PackTestCommands.h"

#include <exception>
#include <stdexcept>

namespace {
std::vector<TPackCommand>& Commands() {
    static std::vector<TPackCommand> commands;
    return commands;
}
} // namespace

bool RegisterPackCommand(TPackCommand command) {
    Commands().push_back(std::move(command));
    return true;
}

int RunPackCommand(const std::string& name, const std::vector<std::string>& args, std::string* error) {
    for (const auto& c : Commands()) {
        if (c.Name != name) continue;
        try {
            return c.Run(args);
        } catch (const std::exception& e) {
            if (error) *error = e.what();
            return 1;
        }
    }
    throw std::logic_error("no command " + name);
}
