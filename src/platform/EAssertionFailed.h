// A failed precondition: the message and the name of the unit whose
// precondition failed.
#pragma once

#include <stdexcept>
#include <string>

class EAssertionFailed : public std::logic_error {
public:
    EAssertionFailed(const std::string& message, const std::string& sourceName)
        : std::logic_error(message), FSourceName(sourceName) {}

    std::string Message() const { return what(); }
    const std::string& SourceName() const { return FSourceName; }

private:
    std::string FSourceName;
};
