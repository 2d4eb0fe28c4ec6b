// Sets or unsets an environment variable for one scope.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

// Puts back the value the variable had before the scope, or unsets it if it had none, so scopes on
// one variable must end in reverse order of their start.
class TScopedEnv {
public:
    // value nullptr unsets the variable.
    TScopedEnv(std::string name, const char* value) : FName(std::move(name)) {
        // Copied into FOld, because the setenv or unsetenv below may invalidate getenv's pointer.
        if (const char* old = std::getenv(FName.c_str())) FOld = old;
        if (value)
            setenv(FName.c_str(), value, 1);
        else
            unsetenv(FName.c_str());
    }
    TScopedEnv(std::string name, const std::string& value) : TScopedEnv(std::move(name), value.c_str()) {}
    ~TScopedEnv() {
        if (FOld)
            setenv(FName.c_str(), FOld->c_str(), 1);
        else
            unsetenv(FName.c_str());
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    std::string FName;
    std::optional<std::string> FOld;
};
