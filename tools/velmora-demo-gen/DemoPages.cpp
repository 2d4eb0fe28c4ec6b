/*
 * Builds the HTML pages of the demo games as strings and writes them into a folder. DemoPages
 * picks the page builders by demo kind, AllDemoPages gathers its results for the entries of
 * DemoGames, and WriteDemoPages saves that list to disk. The builders compose a body, with
 * ScoreTable shared by the score list and the welcome page, and hand it to Page, which wraps it in
 * the common style. Words in capitals, such as CURRENT_TIME or ACT_NEW_GAME, go out literally as
 * placeholders and actions for the player. Nothing is cached, so each call builds its pages
 * afresh.
 */
#include "DemoPages.h"

#include <filesystem>

#include "platform/Streams.h"

namespace {

// One look for all pages: the night-blue of the skins with warm gold, like
// the banners and the About card.
const char* const kStyle = R"CSS(
html { background: #0a1626; }
body {
  margin: 0; padding: 22px 28px 24px;
  font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif;
  color: #e9eef6;
  background: linear-gradient(160deg, #14304f 0%, #0a1626 55%, #06101c 100%);
  min-height: 100vh; box-sizing: border-box;
}
h1 {
  margin: 0 0 4px; font-size: 26px; letter-spacing: 2px; text-transform: uppercase;
  color: #ffd77a; text-shadow: 0 2px 6px rgba(0, 0, 0, 0.6);
}
.sub { margin: 0 0 18px; color: #9ce8ff; font-size: 13px; letter-spacing: 1px; }
.card {
  background: rgba(255, 255, 255, 0.06); border: 1px solid rgba(156, 232, 255, 0.25);
  border-radius: 10px; padding: 14px 18px; margin-bottom: 16px;
  box-shadow: 0 6px 18px rgba(0, 0, 0, 0.35);
}
.facts { display: flex; gap: 18px; }
.fact { flex: 1; }
.label { font-size: 11px; color: #9ce8ff; text-transform: uppercase; letter-spacing: 1px; }
.value { font-size: 20px; font-weight: bold; color: #fff; margin-top: 2px; }
.clock { font-family: "DejaVu Sans Mono", monospace; color: #ffd77a; }
table { width: 100%; border-collapse: collapse; font-size: 15px; }
th { text-align: left; font-size: 11px; color: #9ce8ff; text-transform: uppercase;
     letter-spacing: 1px; padding: 0 8px 6px; }
td { padding: 5px 8px; border-top: 1px solid rgba(156, 232, 255, 0.12); }
tr:nth-child(even) td { background: rgba(255, 255, 255, 0.03); }
td.place { width: 28px; color: #ffd77a; font-weight: bold; text-align: right; }
td.time { width: 96px; text-align: right; font-family: "DejaVu Sans Mono", monospace; }
tr.first td { color: #ffd77a; font-size: 17px; }
.actions { display: flex; gap: 10px; flex-wrap: wrap; margin-bottom: 16px; }
a.button, input.button, summary.button {
  display: inline-block; padding: 9px 18px; border-radius: 18px; cursor: pointer;
  font: bold 14px "DejaVu Sans", Arial, sans-serif; text-decoration: none;
  color: #0a1626; background: linear-gradient(#ffe49a, #e9b44c);
  border: 1px solid #b98324; box-shadow: 0 3px 8px rgba(0, 0, 0, 0.4);
}
a.button:hover, input.button:hover, summary.button:hover { background: linear-gradient(#fff0c4, #f3c463); }
a.quiet, summary.quiet {
  color: #e9eef6; background: rgba(255, 255, 255, 0.08); border-color: rgba(156, 232, 255, 0.35);
}
a.quiet:hover, summary.quiet:hover { background: rgba(255, 255, 255, 0.16); }
input.name {
  width: 100%; box-sizing: border-box; padding: 9px 12px; margin: 6px 0 14px;
  font-size: 18px; color: #fff; background: rgba(0, 0, 0, 0.35);
  border: 1px solid rgba(156, 232, 255, 0.45); border-radius: 6px;
}
details { margin-bottom: 16px; }
summary { list-style: none; outline: none; }
summary::-webkit-details-marker { display: none; }
details[open] summary { margin-bottom: 12px; }
.pictures { display: flex; gap: 10px; margin: 6px 0 18px; }
a.picture {
  flex: 1; display: block; padding: 10px 12px; border-radius: 8px; text-decoration: none;
  color: #e9eef6; font-size: 13px; font-weight: bold;
  background: linear-gradient(135deg, rgba(156, 232, 255, 0.18), rgba(255, 215, 122, 0.10));
  border: 1px solid rgba(156, 232, 255, 0.3);
}
a.picture:hover { border-color: #ffd77a; background: rgba(255, 215, 122, 0.18); }
a.picture .number { display: block; font-size: 22px; color: #ffd77a; margin-bottom: 2px; }
.foot { margin-top: 14px; font-size: 11px; color: #7d93ad; }
)CSS";

// Title and body go in as they are, without escaping, so callers must pass finished HTML and run
// foreign text through Escaped first. The style is copied into the head of each page, which keeps
// a page to one file with no stylesheet to ship beside it.
std::string Page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
           "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n" + body + "</body>\n</html>\n";
}

// The ten places of the score category of the last game; the player fills
// in the names and times.
std::string ScoreTable() {
    std::string rows;
    for (int i = 0; i < 10; ++i) {
        // Placeholders count from 0 while the place shown counts from 1: the first row reads 1 and
        // holds HIGHSCORE_NAME_0 and HIGHSCORE_TIME_0, the last reads 10 and holds
        // HIGHSCORE_NAME_9. Only row 0 gets the larger gold style.
        const std::string n = std::to_string(i);
        rows += std::string("<tr") + (i == 0 ? " class=\"first\"" : "") + "><td class=\"place\">" +
                std::to_string(i + 1) + "</td><td>HIGHSCORE_NAME_" + n +
                "</td><td class=\"time\">HIGHSCORE_TIME_" + n + "</td></tr>\n";
    }
    return "<table>\n<tr><th></th><th>Player</th><th style=\"text-align:right\">Time</th></tr>\n" + rows +
           "</table>\n";
}

// The picture name and time are placeholders in the text, while the form carries its meaning in
// its names: ACT_NEW_HIGHSCORE_ENTRY for the form and HIGHSCORE_ENTRY_NAME for the field.
// Rewording the visible text is harmless; changing one of those names changes what the page sends
// or asks for. The field takes at most 30 characters.
TDemoPage EntryPage() {
    return {
        kDemoEntryPage,
        Page("A new best time",
             "<h1>A new best time!</h1>\n"
             "<p class=\"sub\">Your time made it into the high scores.</p>\n"
             "<div class=\"card facts\">\n"
             "<div class=\"fact\"><div class=\"label\">Picture</div>"
             "<div class=\"value\">CURRENT_BITMAP_NAME</div></div>\n"
             "<div class=\"fact\"><div class=\"label\">Time</div>"
             "<div class=\"value clock\">CURRENT_TIME</div></div>\n"
             "</div>\n"
             "<form name=\"ACT_NEW_HIGHSCORE_ENTRY\">\n"
             "<div class=\"label\">Your name</div>\n"
             "<input class=\"name\" type=\"text\" name=\"HIGHSCORE_ENTRY_NAME\" maxlength=\"30\" autofocus>\n"
             "<input class=\"button\" type=\"submit\" value=\"Enter my time\">\n"
             "</form>\n")};
}

TDemoPage ScoresPage() {
    // Neighbouring literals are joined by the compiler before any plus sign applies, so the table
    // lands between the opening and the closing of the card. Keep those two literals in step when
    // editing, as nothing checks that the elements balance.
    return {kDemoScoresPage,
            Page("High scores", "<h1>High scores</h1>\n"
                                "<p class=\"sub\">The ten best times of this difficulty.</p>\n"
                                "<div class=\"card\">\n" +
                                    ScoreTable() +
                                    "</div>\n"
                                    "<div class=\"actions\">\n"
                                    "<a class=\"button\" href=\"ACT_CLOSE\">Back to the puzzle</a>\n"
                                    "<a class=\"button quiet\" href=\"ACT_NEW_GAME\">New game</a>\n"
                                    "</div>\n")};
}

// Text for the inside of an element: the names are ours, but stay safe.
std::string Escaped(const std::string& text) {
    // Works one character at a time into a new string, so the ampersand of an entity just written
    // is not escaped again. Bytes of multi-byte UTF-8 characters match none of the cases and pass
    // through. Quotes pass through too, so the result suits element text and not an attribute
    // value.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

TDemoPage WelcomePage(const std::vector<std::string>& pictures) {
    std::string choices;
    // The link carries the index from 0 and the label shows it from 1, so the second picture links
    // to ACT_PLAY_1 and reads 2. The list must therefore be in the same order as the pictures in
    // the package. An empty list leaves the heading above an empty row.
    for (size_t i = 0; i < pictures.size(); ++i)
        choices += "<a class=\"picture\" href=\"ACT_PLAY_" + std::to_string(i) +
                   "\"><span class=\"number\">" + std::to_string(i + 1) + "</span>" + Escaped(pictures[i]) +
                   "</a>\n";
    // the scores unfold in the page itself (no action of a page shows them),
    // below what starts the game, so that it stays in view
    return {kDemoWelcomePage,
            Page("Welcome to Velmora Jigsaw",
                 "<h1>Velmora Jigsaw</h1>\n"
                 "<p class=\"sub\">Skin demo: three pictures, two skins, all made by code.</p>\n"
                 "<div class=\"card\">Drag the pieces into place, turn them with the right mouse "
                 "button and beat the clock. The buttons on the frame mark pieces, show the preview "
                 "and change the skin.</div>\n"
                 "<div class=\"actions\">\n"
                 "<a class=\"button\" href=\"ACT_NEW_GAME\">Start the game</a>\n"
                 "<a class=\"button quiet\" href=\"ACT_ABOUT_DLG\">About</a>\n"
                 "<a class=\"button quiet\" href=\"ACT_EXIT_APP_NO_CONFIRM\">Leave</a>\n"
                 "</div>\n"
                 "<div class=\"label\">Or pick a picture</div>\n"
                 "<div class=\"pictures\">\n" +
                     choices +
                     "</div>\n"
                     "<details>\n<summary class=\"button quiet\">High scores</summary>\n"
                     "<div class=\"card\">\n" +
                     ScoreTable() +
                     "</div>\n</details>\n"
                     "<p class=\"foot\">Velmora Jigsaw demo game</p>\n")};
}

} // namespace

std::vector<TDemoPage> DemoPages(TDemoKind kind, const std::vector<std::string>& pictures) {
    // The window demo gets the score pages and the skin demo the welcome page, the only one that
    // uses the picture names. The full-screen demo leaves the switch and falls to the empty list
    // at the end, which callers can loop over without a special case.
    switch (kind) {
    case TDemoKind::dkWindow:
        return {EntryPage(), ScoresPage()};
    case TDemoKind::dkSkin:
        return {WelcomePage(pictures)};
    case TDemoKind::dkFullScreen:
        break;
    }
    return {};
}

std::vector<TDemoPage> AllDemoPages(const std::vector<std::string>& pictures) {
    std::vector<TDemoPage> all;
    // The temporary list from DemoPages lives until its inner loop ends, so its pages can be moved
    // out instead of copied. A page appears once only while DemoGames lists each kind once; a
    // second game of the same kind would add the same file names again.
    for (const auto& demo : DemoGames())
        for (auto& page : DemoPages(demo.Kind, pictures))
            all.push_back(std::move(page));
    return all;
}

void WriteDemoPages(const std::string& folder, const std::vector<std::string>& pictures) {
    // Makes missing parent folders as well and accepts a folder that already exists. It has to
    // come before the loop, since the files are written straight into this folder; if it fails it
    // throws, and no page is written.
    std::filesystem::create_directories(folder);
    for (const auto& page : AllDemoPages(pictures))
        WriteFileAtomically((std::filesystem::path(folder) / page.FileName).string(), page.Html.data(),
                            page.Html.size());
}
