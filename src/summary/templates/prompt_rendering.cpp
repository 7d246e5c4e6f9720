/*
 * Turns a template's sections into prompt text: a Markdown skeleton with a title placeholder and
 * one entry per section, and a bullet list of instructions per section. Both functions walk the
 * sections in order and branch on builtin.
 */
#include "summary/templates/prompt_rendering.hpp"

#include "prompts/catalogue.hpp"

namespace velmaris::templates {
namespace {

// Maps a section format to the hint written as an HTML comment in a user template's skeleton; an
// unknown or empty format gets the open-choice hint.
std::string_view skeleton_hint(std::string_view format) {
    if (format == "list") return "Write as a bulleted list with single-line items.";
    if (format == "prose") return "Write as bullet points, each bullet containing a full paragraph.";
    if (format == "table") return "Write as a Markdown table.";
    if (format == "string") return "Write as a single concise line.";
    return "Choose the best format for this content.";
}

}  // namespace

std::string markdown_skeleton(const Template& tmpl, bool builtin) {
    std::string out = "# <Add Title here>\n\n";
    for (const auto& section : tmpl.sections) {
        if (builtin) {
            out += "**" + section.title + "**\n\n";
        } else {
            out += "## " + section.title + "\n";
            out += "<!-- " + std::string(skeleton_hint(section.format)) + " -->\n\n";
        }
    }
    return out;
}

std::string section_instructions(const Template& tmpl, bool builtin) {
    std::string out =
        "**SECTIONS:**\n- **Title (`# ...`):** Create a concise, descriptive title from the transcript.\n";
    if (!builtin)
        out += "- **IMPORTANT:** Use the exact section headings from the template. Do NOT rename, reorder, merge, "
               "split, or omit any section.\n";
    for (const auto& section : tmpl.sections) {
        // The format wording comes from the prompt catalogue and is always asked for in English
        // here.
        out += "- **'" + section.title + "':** " + section.instruction + " " +
               prompts::format_instruction(section.format, "en") + "\n";
        // item_format takes precedence over example_item_format; when neither is set, no item line
        // is written for the section.
        const auto& pattern = section.item_format ? section.item_format : section.example_item_format;
        if (pattern) out += "  - Items in this section should follow the format: `" + *pattern + "`.\n";
    }
    return out;
}

}  // namespace velmaris::templates
