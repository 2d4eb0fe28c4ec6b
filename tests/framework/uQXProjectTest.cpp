/*
 * Checks how a project's "name=value" lines translate a text: names match without regard to case,
 * the last match wins, and the text itself comes back when no usable value is found.
 */
#include "framework/uQXProject.h"

#include <gtest/gtest.h>

namespace {

TEST(QXProject, TranslateTakesTheLastMatchingLine) {
    TQXCustomProject project;
    EXPECT_EQ(project.Translate("Creating pieces"), "Creating pieces");

    project.Translations = {"of=von",      "no equals sign", "Finish=Fertig",         "=empty name",
                            "FINISH=Ende", "a=b=c",          "creating pieces=Teile", "Creating Pieces="};
    struct Case {
        const char* key;
        const char* expected;
    } cases[] = {
        {"of", "von"},
        {"Finish", "Ende"},                     // the last of two matching lines
        {"Creating pieces", "Creating pieces"}, // the last match has an empty value
        {"a", "b=c"},                           // split at the first "="
        {"", "empty name"},
        {"unknown", "unknown"},
        {"no equals sign", "no equals sign"},
    };
    for (const Case& c : cases) {
        // The old content shows that the result is written even when nothing matches.
        std::string result = "stale";
        project.Translate(c.key, result);
        EXPECT_EQ(result, c.expected) << c.key;
    }
}

TEST(QXProject, TranslateIntoItsOwnKey) {
    TQXCustomProject project;
    project.Translations = {"of=von"};
    std::string text = "of";
    // Key and result are the same string, so clearing the result before the search would lose the
    // key.
    project.Translate(text, text);
    EXPECT_EQ(text, "von");
}

} // namespace
