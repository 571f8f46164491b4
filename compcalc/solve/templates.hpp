// The named circuits of compcalc solve: each a formula set with the options that give its targets
// and constants, expanded into the same texts a user could write.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace compcalc::solve {

struct Template {
  std::string name;
  std::string summary;
  std::string formulas;  // "G = 1 + R2/R1"
  std::vector<std::string>
      options;  // the template options it takes ("gain"), all required but those in `optional`
  std::vector<std::string> optional;
};

// The texts a template stands for, as --target, --const and --bound would give them.
struct TemplateTexts {
  std::vector<std::string> formulas;
  std::vector<std::string> targets;
  std::vector<std::string> constants;
  std::vector<std::string> bounds;
  std::vector<std::string> units;  // as --unit gives them, where the formulas cannot tell
  // The difference amplifier's: a column of the worst common-mode rejection, from the first
  // target (the gain) and the first formula shown (the common-mode gain).
  bool commonModeRejection = false;
};

// templates - every template, in the order `--template list` shows them.
const std::vector<Template>& templates();

// templateOptionNames - every template option, without dashes.
const std::vector<std::string>& templateOptionNames();

// expandTemplate - the texts of template `name` with its options (by name without dashes); a
// UsageError for an unknown template, a missing option or one the template does not take.
TemplateTexts expandTemplate(const std::string& name, const std::map<std::string, std::string>& options);

// templateList - the text of `--template list`: each template with its options and formulas.
std::string templateList();

}  // namespace compcalc::solve
