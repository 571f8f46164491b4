#include "compcalc/serve/page.hpp"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "compcalc/serve/api.hpp"
#include "compcalc/serve/api_arguments.hpp"
#include "compcalc/serve/page_files.hpp"
#include "compcalc/solve/templates.hpp"

namespace compcalc {

namespace {

// The target each option of a template gives ({"fc": "corner"}), read from the template's own
// expansion with each option's name as its text, so that the page shows a target in the unit its
// option's text names, as the command line does. Optional options are left out: they give bounds.
nlohmann::json templateTargets(const solve::Template& entry) {
  std::map<std::string, std::string> options;
  for (const std::string& option : entry.options) {
    if (std::find(entry.optional.begin(), entry.optional.end(), option) == entry.optional.end())
      options[option] = option;
  }
  nlohmann::json targets = nlohmann::json::object();
  for (const std::string& target : solve::expandTemplate(entry.name, options).targets) {
    const std::size_t equals = target.find('=');
    const std::string text = target.substr(equals + 1);
    if (options.contains(text)) targets[target.substr(0, equals)] = text;
  }
  return targets;
}

// solve's templates, for a choice among them that shows each one's formulas and own options.
nlohmann::json templatesJson() {
  nlohmann::json list = nlohmann::json::array();
  for (const solve::Template& entry : solve::templates()) {
    list.push_back({{"name", entry.name},
                    {"summary", entry.summary},
                    {"formulas", entry.formulas},
                    {"options", entry.options},
                    {"optional", entry.optional},
                    {"targets", templateTargets(entry)}});
  }
  return list;
}

// The API reads no file: "LIST|@FILE" is "LIST" here, and "LIST, @FILE or @BOM.csv" is "LIST".
std::string withoutFiles(const std::string& text) {
  std::string kept;
  for (std::size_t at = 0; at != std::string::npos;) {
    const std::size_t file = text.find('@', at);
    std::string before = text.substr(at, file == std::string::npos ? file : file - at);
    // The words that join a file's name to what comes before it go with it.
    for (const std::string_view joiner : {"|", ", ", " or "}) {
      if (file != std::string::npos && before.ends_with(joiner)) {
        before.erase(before.size() - joiner.size());
        break;
      }
    }
    kept += before;
    at = file == std::string::npos ? file : text.find_first_of(" ,;)|", file);
  }
  return kept;
}

// The text with a capital first letter.
std::string capitalized(std::string text) {
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z')
    text.front() = static_cast<char>(text.front() - 'a' + 'A');
  return text;
}

// "cap-series" as "Cap series".
std::string nameInWords(const std::string& name) {
  std::string words = name;
  std::replace(words.begin(), words.end(), '-', ' ');
  return capitalized(words);
}

// The values an option takes, from its value's name ("simple|error") or, for a range of names,
// from its help ("E3..E192": "resistor series: E3 E6 E12 E24 E48 E96 E192"); empty for any other.
std::vector<std::string> choicesOf(const OptionEntry& option) {
  std::vector<std::string> choices;
  const std::string& value = option.valueName;
  if (value.find('|') != std::string::npos) {
    for (std::size_t at = 0; at <= value.size();) {
      const std::size_t bar = std::min(value.find('|', at), value.size());
      choices.push_back(value.substr(at, bar - at));
      at = bar + 1;
    }
    // "W|none" and "NAME|list" name a value of the user's among them.
    const bool namesOnly = std::all_of(choices.begin(), choices.end(), [](const std::string& choice) {
      return !choice.empty() && std::all_of(choice.begin(), choice.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      });
    });
    if (!namesOnly) choices.clear();
    return choices;
  }
  const std::size_t dots = value.find("..");
  if (dots == std::string::npos || dots == 0) return choices;
  const std::string first = value.substr(0, dots);
  const std::string last = value.substr(dots + 2);
  const std::size_t start = option.description.find(": " + first + " ");
  const std::size_t end = option.description.find(" " + last, start);
  if (start == std::string::npos || end == std::string::npos) return choices;
  std::istringstream words(option.description.substr(start + 2, end + 1 + last.size() - start - 2));
  for (std::string word; words >> word;) choices.push_back(word);
  return choices;
}

// The choice the help calls the default ("simple (default): ..."), or nothing.
std::string defaultChoice(const OptionEntry& option, const std::vector<std::string>& choices) {
  for (const std::string& choice : choices) {
    if (option.description.starts_with(choice + " (default")) return choice;
  }
  return option.defaultText;
}

// The unit of a value by the name the help gives it.
std::string unitOf(const OptionEntry& option) {
  static const std::map<std::string, std::string> units = {
      {"V", "V"},  {"A", "A"}, {"OHMS", "Ω"}, {"W|none", "W"}, {"A|none", "A"},
      {"F", "Hz"}, {"T", "s"}, {"PCT", "%"},  {"D", "%"},      {"SECONDS", "s"}};
  const auto unit = units.find(option.valueName);
  return unit == units.end() ? "" : unit->second;
}

// An option's label in words: the first phrase of its help without its article ("input voltage"
// of --vin), with its unit: "Input voltage (V)". A phrase that names one of its choices ("simple
// (default): ...") gives way to its name, one of symbols alone ("Vout/Vin") and one that ends in its
// value's name ("the range MIN..MAX") follow it.
std::string labelOf(const OptionEntry& option, const std::vector<std::string>& choices) {
  std::string phrase = option.description;
  for (const char* end : {", ", "; ", ": ", " ("}) phrase = phrase.substr(0, phrase.find(end));
  for (const char* article : {"the ", "a ", "an "}) {
    if (phrase.starts_with(article)) phrase.erase(0, std::string_view(article).size());
  }
  const bool choiceNamed = std::any_of(choices.begin(), choices.end(), [&phrase](const std::string& choice) {
    return phrase.starts_with(choice);
  });
  std::istringstream words(phrase);
  bool wordless = true;
  for (std::string word; wordless && words >> word;) {
    wordless = word.size() < 2 || !std::all_of(word.begin(), word.end(), [](char c) {
                 return (c >= 'a' && c <= 'z') || c == '\'' || c == '-';
               });
  }
  const std::string value = " " + option.valueName;
  std::string label;
  if (choiceNamed || phrase.empty()) {
    label = nameInWords(option.name);
  } else if (wordless) {
    label = nameInWords(option.name) + " " + phrase;
  } else if (!option.valueName.empty() && phrase.ends_with(value)) {
    label = nameInWords(option.name) + " " + phrase.substr(0, phrase.size() - value.size());
  } else {
    label = capitalized(phrase);
  }
  const std::string unit = unitOf(option);
  return unit.empty() ? label : label + " (" + unit + ")";
}

nlohmann::json optionJson(const OptionEntry& option) {
  const std::vector<std::string> choices = choicesOf(option);
  // Over the API a board is its text, not a file.
  const bool board = option.positional && option.name == kBoardKey;
  return {{"name", option.name},
          {"label", board ? "Board" : labelOf(option, choices)},
          {"value", withoutFiles(option.valueName)},
          {"description",
           board ? "the board's requirements, one a line (NAME: SUBCOMMAND OPTIONS); # starts a comment"
                 : withoutFiles(option.description)},
          {"default", option.defaultText},
          {"choices", choices},
          {"defaultChoice", defaultChoice(option, choices)},
          {"positional", option.positional},
          {"flag", option.flag},
          {"repeated", option.repeated}};
}

nlohmann::json optionsJson(const Api& api) {
  nlohmann::json forms = nlohmann::json::array();
  for (const ServedForm& form : api.forms()) {
    nlohmann::json options = nlohmann::json::array();
    for (const OptionEntry& option : form.options) options.push_back(optionJson(option));
    nlohmann::json entry = {{"name", form.name},
                            {"words", form.words},
                            {"summary", form.summary},
                            {"options", std::move(options)}};
    if (form.name == "solve") entry["templates"] = templatesJson();
    forms.push_back(std::move(entry));
  }
  return {{"version", nlohmann::json::parse(api.version().body)["version"]}, {"forms", forms}};
}

// Puts `text` in place of the page's one `marker`.
void replaceMarker(std::string& page, const std::string& marker, std::string_view text) {
  // The search starts at the beginning of the page and takes the first match, so text put in by an
  // earlier call is searched too.
  const std::size_t at = page.find(marker);
  if (at == std::string::npos) throw std::logic_error("the page has no " + marker);
  page.replace(at, marker.size(), text);
}

}  // namespace

std::string servedPage(const Api& api) {
  std::string page(kPageHtml);
  replaceMarker(page, "/*@page.css@*/", kPageCss);
  replaceMarker(page, "/*@page.js@*/", kPageJs);
  // Inside a script element "</" could end it early; JSON may write it as "<\/".
  std::string options = optionsJson(api).dump();
  // "</b>" becomes "<\/b>", which a JSON parser reads back as the same text. Searching on from the
  // same position ends, because the "<" there is now followed by a backslash.
  for (std::size_t at = options.find("</"); at != std::string::npos; at = options.find("</", at))
    options.replace(at, 2, "<\\/");
  replaceMarker(page, "/*@options.json@*/", options);
  return page;
}

}  // namespace compcalc
