/*
 * Looks a key up by scanning the translation lines in order, comparing names lower-cased by the
 * shared StandardFunc helper.
 */
#include "framework/uQXProject.h"

#include "framework/uQXFunc.h"

void TQXCustomProject::Translate(const std::string& key, std::string& result) const {
    // Built apart from result, which may be the key itself.
    std::string translated = key;
    const std::string lowerKey = StandardFunc().LowerCase(key);
    for (const std::string& line : Translations) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (StandardFunc().LowerCase(line.substr(0, eq)) != lowerKey) continue;
        const std::string value = line.substr(eq + 1);
        // An empty value in a later duplicate undoes an earlier match and brings the key back.
        translated = value.empty() ? key : value;
    }
    result = std::move(translated);
}
