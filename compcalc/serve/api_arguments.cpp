#include "compcalc/serve/api_arguments.hpp"

#include <algorithm>

#include "compcalc/cli/usage_error.hpp"

namespace compcalc {

namespace {

// An option's name: what follows the dashes, without the "=" that would let a key carry a second
// option ("output=x").
bool optionName(const std::string& key) {
  return !key.empty() && key.front() >= 'a' && key.front() <= 'z' &&
         std::all_of(key.begin(), key.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// The keys the API sets itself, that would reach the file system, or that would set what every
// search of the server shares (the thread count is the server's, one a search).
bool refusedKey(const std::string& key) {
  return key == "output" || key == "help" || key == "threads";
}

// The most of a request's own text that a message quotes, so that an answer stays short whatever
// the request holds.
constexpr std::size_t kQuotedBytes = 40;

// shortText - `text`, cut to kQuotedBytes with "..." where longer; whole UTF-8 sequences only.
std::string shortText(std::string text) {
  if (text.size() <= kQuotedBytes) return text;
  std::size_t end = kQuotedBytes - 3;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text + "...";
}

// A value's text: strings as given, numbers as JSON writes them ("12", "3.3").
std::string valueText(const std::string& key, const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return value.dump();
  throw UsageError{key + ": a text or a number is expected, not " + shortText(value.dump())};
}

}  // namespace

ApiCommand apiCommand(const std::vector<std::string>& subcommandWords, const nlohmann::json& request,
                      const std::vector<OptionEntry>& options) {
  if (!request.is_object()) throw UsageError{"the request must be a JSON object of options"};
  ApiCommand command;
  std::vector<std::string>& words = command.arguments;
  words = subcommandWords;
  std::vector<std::string> positionals;
  for (const auto& item : request.items()) {
    const std::string& key = item.key();
    const nlohmann::json& value = item.value();
    if (!optionName(key)) throw UsageError{"\"" + shortText(key) + "\" is not an option's name"};
    if (refusedKey(key)) throw UsageError{"--" + key + " is not available over the API"};
    if (value.is_null() || (value.is_boolean() && !value.get<bool>())) continue;
    if (key == "format") {
      if (value != "json" && value != "csv") throw UsageError{"--format: \"json\" or \"csv\" over the API"};
      command.format = value.get<std::string>();
      continue;
    }
    const auto entry = std::find_if(options.begin(), options.end(),
                                    [&key](const OptionEntry& option) { return option.name == key; });
    const bool positional = entry != options.end() && entry->positional;
    const std::string option = positional ? key : "--" + key;
    if (value.is_boolean()) {
      if (entry == options.end() || !entry->flag) throw UsageError{option + ": true is not a value"};
      words.push_back(option);
      continue;
    }
    // An option given any number of times takes a list, each item as one of its values.
    const bool repeated = entry != options.end() && entry->repeated;
    const nlohmann::json values = repeated && value.is_array() ? value : nlohmann::json::array({value});
    for (const nlohmann::json& each : values) {
      const std::string text = valueText(option, each);
      // @FILE is read wherever a list is, also inside another option's value ("R1:values=@FILE"
      // of --var) and on a board's lines: a value or a board that holds "@" anywhere, even in a
      // comment, is refused rather than read word by word here.
      if (text.find('@') != std::string::npos) throw UsageError{option + ": @FILE is not read over the API"};
      if (positional && key == kBoardKey) {
        command.input = text;
        positionals.push_back("-");
        continue;
      }
      // "--key=TEXT" keeps a text that starts with a dash a value; an unknown key reaches the
      // parser so that it answers as it does for a mistyped option.
      if (positional) {
        positionals.push_back(text);
      } else {
        words.push_back(option + "=" + text);
      }
    }
  }
  words.insert(words.end(), {"--format", command.format});
  if (!positionals.empty()) {
    words.push_back("--");
    words.insert(words.end(), positionals.begin(), positionals.end());
  }
  return command;
}

}  // namespace compcalc
