// SPDX-License-Identifier: GPL-2.0-or-later
#include "table/http/table_page.h"

#include "table/http/app.h"
#include "table/http/text.h"

namespace cubefall::table::http {

namespace {

// Builds the page of best games as one string of HTML, with no template and no script.
// RenderTablePage writes the head and the introduction, then has RenderBoard append a section for
// each board in the order given. Text fields go through HtmlEscape as they are appended, while
// numbers, lengths and times are formatted here and go in as they are. TableStyle is the style
// sheet the head links to, and it relies on the order of the columns RenderBoard writes.
void RenderBoard(std::string& page, const PageBoard& board) {
    page += "<section id=\"" + HtmlEscape(board.id) + "\">\n<h2>" + HtmlEscape(board.heading) + "</h2>\n";
    if (!board.note.empty() || !board.links.empty()) {
        page += "<p>" + HtmlEscape(board.note);
        for (const auto& [href, text] : board.links)
            page += " <a href=\"" + HtmlEscape(href) + "\">" + HtmlEscape(text) + "</a>";
        page += "</p>\n";
    }
    // A board with no games shows its `empty` line in place of a table with only a heading row.
    if (board.games.empty()) {
        page += "<p>" + HtmlEscape(board.empty) + "</p>\n";
    } else {
        page +=
            "<table>\n<thead><tr><th>Rank</th><th>Name</th><th>Score</th><th>Level</th><th>Length</th>"
            "<th>Received (UTC)</th><th>Recording</th></tr></thead>\n<tbody>\n";
        // Ranks follow from position, not from the stored games: a page with first_rank 51 numbers
        // its rows 51, 52 and so on, so `games` must already be in order, without gaps.
        std::int64_t rank = board.first_rank;
        for (const StoredGame& g : board.games) {
            const std::string id = std::to_string(g.id);
            page += "<tr><td>" + std::to_string(rank++) + "</td><td>" + HtmlEscape(g.name) + "</td><td>" +
                    std::to_string(g.score) + "</td><td>" + std::to_string(g.level) + "</td><td>" +
                    FormatLength(g.length_ms) + (g.ended == "quit" ? " (quit)" : "") + "</td><td>" +
                    FormatPageTime(g.received_ms) + "</td><td><a class=\"watch\" href=\"/play/?replay=/games/" + id +
                    ".txt\">watch</a> <a class=\"download\" href=\"/games/" + id +
                    ".txt?download\">download</a></td></tr>\n";
        }
        page += "</tbody>\n</table>\n";
    }
    if (board.next) page += "<p><a class=\"next\" href=\"" + HtmlEscape(*board.next) + "\">More games</a></p>\n";
    page += "</section>\n";
}

}  // namespace

// The style is linked, not written into the page, because kTablePagePolicy allows style sheets
// from the table's own origin and would block an inline one.
std::string RenderTablePage(const std::vector<PageBoard>& boards) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>cubefall: the best games</title>\n<link rel=\"stylesheet\" href=\"/table.css\">\n</head>\n<body>\n"
        "<h1>cubefall: the best games</h1>\n"
        "<p>Every game here was <strong>checked by replay</strong>: the server played its keys again under the "
        "game's own rules, and the score, level and length are what that replay gave, never what was sent. That "
        "shows the score follows from the keys; it does not show that a person pressed them at that speed.</p>\n"
        "<p><a href=\"/play/\">Play a game</a></p>\n";
    for (const PageBoard& board : boards) RenderBoard(page, board);
    page += "</body>\n</html>\n";
    return page;
}

// Columns 1, 3, 4 and 5 (rank, score, level, length) are aligned right by position; adding or
// moving a column in RenderBoard means changing these numbers too. The view points at a string
// literal, so it stays valid for the whole run.
std::string_view TableStyle() {
    return "body{font-family:sans-serif;max-width:60em;margin:1em auto;padding:0 1em;background:#000;color:#eee}"
           "a{color:#5ff}table{border-collapse:collapse;width:100%}"
           "th,td{text-align:left;padding:.3em .6em;border-bottom:1px solid #444}"
           "td:nth-child(1),td:nth-child(3),td:nth-child(4),td:nth-child(5){text-align:right}\n";
}

}  // namespace cubefall::table::http
