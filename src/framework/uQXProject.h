// The project base: a component with a table of key=value translations.
#pragma once

#include <string>
#include <vector>

#include "framework/uQXComponent.h"

class TQXCustomProject : public TQXComponent {
public:
    TQXCustomProject() = default;

    // Lines "key=value"; nothing in a package fills them, so by default every
    // lookup gives its key.
    std::vector<std::string> Translations;

    // result is the value of the last line whose name (before the first "=")
    // matches key case-insensitively; the key itself when none matches or
    // the matching value is empty.
    void Translate(const std::string& key, std::string& result) const;
    std::string Translate(const std::string& key) const {
        std::string result;
        Translate(key, result);
        return result;
    }
};
