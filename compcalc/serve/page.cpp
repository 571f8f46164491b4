/*
 * Builds the page as one string by filling three markers in the compiled-in HTML with the style,
 * the script and a JSON description of the forms. That JSON is made from the forms the Api
 * gathered when it was constructed, plus the version it reports. Nothing is cached here, so every
 * call assembles the page again.
 */
#include "compcalc/serve/page.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "compcalc/serve/api.hpp"
#include "compcalc/serve/page_files.hpp"
#include "compcalc/solve/templates.hpp"

namespace compcalc {

namespace {

// solve's templates, for a choice among them that shows each one's formulas and own options.
nlohmann::json templatesJson() {
  // Starting from an explicit array makes an empty set of templates come out as [] and not as
  // null.
  nlohmann::json list = nlohmann::json::array();
  for (const solve::Template& entry : solve::templates()) {
    list.push_back({{"name", entry.name},
                    {"summary", entry.summary},
                    {"formulas", entry.formulas},
                    {"options", entry.options},
                    {"optional", entry.optional}});
  }
  return list;
}

nlohmann::json optionsJson(const Api& api) {
  nlohmann::json forms = nlohmann::json::array();
  for (const ServedForm& form : api.forms()) {
    nlohmann::json options = nlohmann::json::array();
    for (const OptionEntry& option : form.options) {
      options.push_back({{"name", option.name},
                         {"value", option.valueName},
                         {"description", option.description},
                         {"default", option.defaultText},
                         {"positional", option.positional},
                         {"flag", option.flag},
                         {"repeated", option.repeated}});
    }
    nlohmann::json entry = {{"name", form.name},
                            {"words", form.words},
                            {"summary", form.summary},
                            {"options", std::move(options)}};
    // Only solve's entry has this key, so a reader of the JSON must expect it to be absent
    // elsewhere.
    if (form.name == "solve") entry["templates"] = templatesJson();
    forms.push_back(std::move(entry));
  }
  // The version's body is itself JSON text, so it is parsed and its string taken out; embedding
  // the body directly would nest one document as a quoted string in the other.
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
