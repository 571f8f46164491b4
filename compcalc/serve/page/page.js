"use strict";
// The page of compcalc serve: a form per subcommand built from the options the program lists, the
// report of POST /api/SUBCOMMAND as sortable tables, the chosen result's circuit and the top
// results' tolerance band drawn as SVG, and the command line's own CSV of the same request.
(() => {
  const catalogue = JSON.parse(document.getElementById("compcalc-options").textContent);
  const $ = (id) => document.getElementById(id);
  const SVG = "http://www.w3.org/2000/svg";
  // `tables` are what the report shows: one of the results, or one a requirement of a board.
  const state = { form: null, request: {}, report: null, raw: "", tables: [], chosen: 0, running: null };

  // ---- forms ----------------------------------------------------------------------------------
  // A form per subcommand, and per circuit of check: its path under api/ and its command words.
  const forms = catalogue.forms;
  const formNamed = (name) => forms.find((f) => f.name === name);
  // Options the API sets itself, that would reach a file, or that shape the command line's table
  // only, get no field.
  const notServed = new Set(["format", "output", "wide", "threads"]);
  const optionsOf = (form) => form.options.filter((o) => !notServed.has(o.name));
  // The option as the command line writes it, shown beside its label: "--vin V", "VALUE".
  const flagOf = (option) =>
    (option.positional ? option.name.toUpperCase() : "--" + option.name + (option.value ? " " + option.value : "")) +
    (option.repeated ? ", one a line" : "");
  // Texts that go one per line: a board, and whatever may be given any number of times.
  const multiline = (option) => option.name === "board" || option.repeated;
  // An option named after another one of its form (upper-series, cap-tolerance) narrows that one
  // for one network or kind of part: such options wait under "More options".
  const refinement = (option, options) =>
    options.some((o) => o !== option && option.name.endsWith("-" + o.name) && !o.positional);
  function navButton(label, pressed, onClick) {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = label;
    button.setAttribute("aria-pressed", String(pressed));
    button.addEventListener("click", onClick);
    return button;
  }

  // The subcommands, and check's circuits under it when check is chosen.
  function buildNavigation(form) {
    const groups = [...new Set(forms.map((f) => f.words[0]))];
    $("subcommands").replaceChildren(
      ...groups.map((group) => {
        const button = navButton(group, group === form.words[0], () => {
          buildForm(forms.find((f) => f.words[0] === group));
          $("fields").querySelector("input, textarea")?.focus();
        });
        button.dataset.sub = group;
        return button;
      }),
    );
    const circuits = forms.filter((f) => f.words[0] === form.words[0] && f.words.length > 1);
    $("circuits").hidden = circuits.length === 0;
    $("circuits").replaceChildren(
      ...circuits.map((f) => {
        const button = navButton(f.words[1], f === form, () => {
          buildForm(f);
          $("fields").querySelector("input, textarea")?.focus();
        });
        button.dataset.form = f.name;
        return button;
      }),
    );
  }

  // solve's --template: a choice among the templates, "none" for formulas of one's own.
  function templateChoice(form) {
    const select = document.createElement("select");
    select.append(new Option("none: the formulas below", ""), ...form.templates.map((t) => new Option(`${t.name}: ${t.summary}`, t.name)));
    select.addEventListener("change", () => showTemplate(form));
    return select;
  }

  // The chosen template's formulas and its own options take the place of the formulas field; the
  // other templates' options are out of the way.
  function showTemplate(form) {
    if (!form.templates) return;
    const chosen = form.templates.find((t) => t.name === $("opt-template").value);
    for (const name of new Set(form.templates.flatMap((t) => t.options))) {
      const field = $("opt-" + name).closest(".field");
      field.hidden = !chosen?.options.includes(name);
      field.querySelector(".optional").hidden = !chosen?.optional.includes(name);
    }
    $("opt-formula").closest(".field").hidden = Boolean(chosen);
    $("help-template").textContent = chosen ? chosen.formulas : form.options.find((o) => o.name === "template").description;
  }

  // A choice among the values an option takes, its default first as no value of its own.
  function choiceOf(option) {
    const select = document.createElement("select");
    const byDefault = option.defaultChoice ? `default (${option.defaultChoice})` : "default";
    select.append(new Option(byDefault, ""), ...option.choices.map((choice) => new Option(choice, choice)));
    return select;
  }

  function fieldOf(option, form) {
    const field = document.createElement("div");
    field.className = "field";
    const templates = option.name === "template" && form.templates;
    const choices = !templates && option.choices.length > 0;
    const input = templates
      ? templateChoice(form)
      : choices
        ? choiceOf(option)
        : document.createElement(multiline(option) ? "textarea" : "input");
    input.id = "opt-" + option.name;
    input.name = option.name;
    input.spellcheck = false;
    // The label is the option in words; the command line's flag is a hint beside it.
    const label = document.createElement("label");
    label.htmlFor = input.id;
    label.append(option.label);
    if (form.templates?.some((t) => t.options.includes(option.name))) {
      const optional = document.createElement("span");
      optional.className = "optional";
      optional.textContent = " (optional)";
      label.append(optional);
    }
    const flag = document.createElement("code");
    flag.className = "flag-hint";
    flag.id = "flag-" + option.name;
    flag.textContent = templates ? "--template NAME" : flagOf(option);
    const help = document.createElement("small");
    help.id = "help-" + option.name;
    help.textContent = option.description;
    const error = document.createElement("p");
    error.className = "error";
    error.id = "err-" + option.name;
    error.setAttribute("role", "alert");
    input.setAttribute("aria-describedby", [flag.id, help.id, error.id].join(" "));
    if (option.flag) {
      input.type = "checkbox";
      field.classList.add("flag");
      field.append(input, label, flag, help, error);
      return field;
    }
    if (multiline(option)) {
      input.rows = option.name === "board" ? 6 : 2;
      if (option.name === "board") input.placeholder = "a: divider --ratio 0.75 --accuracy 3%";
      // Enter adds a line here; Ctrl+Enter searches, as Enter does in a one-line field.
      input.addEventListener("keydown", (event) => {
        if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
          event.preventDefault();
          $("query").requestSubmit();
        }
      });
      field.classList.add("wide");
    } else if (!templates && !choices) {
      input.type = "text";
      input.autocomplete = "off";
      // "(default 10, at most 100000)": the value alone shows in the empty field.
      if (option.default) input.placeholder = option.default.split(", ")[0];
    }
    field.append(label, flag, input, help, error);
    return field;
  }

  function buildForm(form) {
    state.form = form;
    $("summary").textContent = `compcalc ${form.words.join(" ")}: ${form.summary.replace(/\.$/, "")}.`;
    $("search").textContent = form.words[0] === "check" ? "Check" : "Search";
    buildNavigation(form);
    const options = optionsOf(form);
    const main = options.filter((o) => !refinement(o, options));
    const more = options.filter((o) => refinement(o, options));
    $("fields").replaceChildren(...main.map((o) => fieldOf(o, form)));
    $("more-fields").replaceChildren(...more.map((o) => fieldOf(o, form)));
    showTemplate(form);
    $("more").hidden = more.length === 0;
    $("more").open = false;
    $("more-count").textContent = String(more.length);
    $("answer").hidden = true;
  }

  const linesOf = (text) => text.split("\n").map((line) => line.trim()).filter((line) => line !== "");

  function readForm() {
    const request = {};
    for (const option of optionsOf(state.form)) {
      const input = $("opt-" + option.name);
      // A field put out of the way (another template's option) says nothing.
      if (input.closest("[hidden]")) continue;
      if (option.flag) {
        if (input.checked) request[option.name] = true;
      } else if (option.name === "board") {
        // A board keeps its lines as typed.
        if (input.value.trim() !== "") request[option.name] = input.value;
      } else if (option.repeated) {
        const lines = linesOf(input.value);
        if (lines.length) request[option.name] = lines;
      } else if (input.value.trim() !== "") {
        request[option.name] = input.value.trim();
      }
    }
    return request;
  }

  // `values` maps each option to its texts, as a link gives them.
  function fillForm(values) {
    for (const option of optionsOf(state.form)) {
      const texts = values.get(option.name);
      if (!texts) continue;
      const input = $("opt-" + option.name);
      // A choice the list does not hold is kept, for the tool to say what is wrong with it.
      if (input.tagName === "SELECT" && ![...input.options].some((o) => o.value === texts[0])) input.append(new Option(texts[0], texts[0]));
      if (option.flag) input.checked = texts.includes("true");
      else input.value = option.repeated ? texts.join("\n") : texts[0];
      if (input.closest("#more")) $("more").open = true;
    }
    showTemplate(state.form);
  }

  function clearErrors() {
    $("form-error").textContent = "";
    for (const error of document.querySelectorAll(".field .error")) error.textContent = "";
    for (const input of document.querySelectorAll("[aria-invalid]")) input.removeAttribute("aria-invalid");
  }

  // The field a message of the tool is about: the option it starts with ("--vin: ...", "--lower is
  // required"), a positional ("VALUE: ...") or a numbered entry ("formula 1, column 8: ...",
  // "bound 1: ..."), else a positional it names ("solve: a formula or a --template is required"),
  // else the first option it names ("solve: at least one --target ...").
  function fieldOfMessage(message) {
    const has = (name) => name && $("opt-" + name) && name;
    const leading = /^(?:--([a-z][a-z0-9-]*)|([A-Z]+)\b|([a-z]+) \d+[,:])/.exec(message);
    if (leading) {
      const name = has(leading[1]) || has(leading[2]?.toLowerCase()) || has(leading[3]);
      if (name) return name;
    }
    const words = new Set(message.toLowerCase().split(/[^a-z]+/));
    const positional = optionsOf(state.form).find((o) => o.positional && words.has(o.name));
    if (positional) return positional.name;
    for (const [, name] of message.matchAll(/--([a-z][a-z0-9-]*)/g)) if (has(name)) return name;
    return null;
  }

  function showError(message) {
    const name = fieldOfMessage(message);
    if (!name) {
      $("form-error").textContent = message;
      return;
    }
    const input = $("opt-" + name);
    if (input.closest("#more")) $("more").open = true;
    $("err-" + name).textContent = message;
    input.setAttribute("aria-invalid", "true");
    input.focus();
  }

  // ---- the query, as a link and a command line -----------------------------------------------
  const shellWord = (text) => (/^[A-Za-z0-9_.,:%+=@\/-]+$/.test(text) ? text : "'" + text.replace(/'/g, "'\\''") + "'");
  const textsOf = (value) => (Array.isArray(value) ? value : [value]);

  // Positionals first: an option given any number of times would take those after it as its own.
  function commandLine(form, request) {
    const words = ["compcalc", ...form.words];
    const options = optionsOf(form);
    for (const option of options.filter((o) => o.positional && o.name in request))
      words.push(option.name === "board" ? "-" : textsOf(request[option.name]).map(shellWord).join(" "));
    for (const option of options.filter((o) => !o.positional && o.name in request)) {
      for (const text of textsOf(request[option.name]))
        words.push(option.flag ? "--" + option.name : "--" + option.name + " " + shellWord(text));
    }
    if ("board" in request) words.push("< board.txt");
    return words.join(" ");
  }

  function queryLink(form, request) {
    const query = new URLSearchParams({ sub: form.name });
    for (const [name, value] of Object.entries(request)) for (const text of textsOf(value)) query.append(name, String(text));
    return "?" + query.toString();
  }

  // ---- running a search -----------------------------------------------------------------------
  const post = (form, request, signal) =>
    fetch("api/" + form.name, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(request), signal });

  // While a search runs the form says so and offers to cancel it; a new search cancels the last.
  function showRunning(controller) {
    state.running = controller;
    const running = controller !== null;
    $("search").disabled = running;
    $("cancel").hidden = !running;
    $("answer").setAttribute("aria-busy", String(running));
    if (running) $("status").textContent = "Searching…";
  }

  async function search() {
    state.running?.abort();
    clearErrors();
    const request = readForm();
    const form = state.form;
    const controller = new AbortController();
    showRunning(controller);
    try {
      const response = await post(form, request, controller.signal);
      const raw = await response.text();
      const body = JSON.parse(raw);
      $("status").textContent = "";
      if (!response.ok) {
        showError(body.error);
        $("answer").hidden = true;
        return;
      }
      state.request = request;
      state.report = body;
      state.raw = raw;
      history.replaceState(null, "", queryLink(form, request));
      showReport();
      // Below a long form (a phone's), the answer would appear out of sight.
      if ($("answer").getBoundingClientRect().top > innerHeight * 0.8) $("answer").scrollIntoView();
    } catch (failure) {
      // The server finishes a cancelled search on its own; its answer is not waited for.
      if (failure.name === "AbortError") {
        $("status").textContent = "Search cancelled.";
      } else {
        $("status").textContent = "";
        $("form-error").textContent = "the server did not answer: " + failure.message;
      }
    } finally {
      if (state.running === controller) showRunning(null);
    }
  }

  // ---- the results tables ---------------------------------------------------------------------
  const unitOfKind = (kind) => (kind === "capacitor" ? "F" : "Ω");
  const resultUnits = { vout: "V", vout_min: "V", vout_max: "V", current: "A", power: "W", rout: "Ω", frequency: "Hz", t0: "s", t1: "s" };

  // Four significant digits with an SI prefix, as the table of the command line shows them.
  function siText(value, unit) {
    if (value === null) return "";
    if (value === 0 || !isFinite(value)) return String(value) + (unit ? " " + unit : "");
    const prefixes = ["p", "n", "µ", "m", "", "k", "M", "G"];
    let power = Math.floor(Math.log10(Math.abs(value)) / 3);
    power = Math.max(-4, Math.min(3, power));
    const scaled = value / Math.pow(1000, power);
    const suffix = prefixes[power + 4] + unit;
    return String(Number(scaled.toPrecision(4))) + (suffix ? " " + suffix : "");
  }

  // A number with no unit known, five significant digits as the command line prints it.
  const plainText = (value) => String(Number(value.toPrecision(5)));

  // An error is signed, a worst case is not: "+0.125 %", "1.389 %".
  function percentText(key, value) {
    const text = (value * 100).toFixed(3) + " %";
    return !key.startsWith("worst") && /err(or)?$/.test(key) && value >= 0 ? "+" + text : text;
  }

  // A cell's text as the command line's table has it: networks as the tool writes them, errors and
  // the duty in percent, counts as they are, figures by `units`: with an SI prefix and the unit,
  // four digits for a plain number (""), five for a figure of no unit known (a key not in it).
  function cellText(key, value, units) {
    if (typeof value === "string") return value;
    if (typeof value === "boolean") return String(value);
    if (/(error| err| worst)$/.test(key) || key === "duty") return percentText(key, value);
    if (key.endsWith("count") || key === "outside_preferred") return String(value);
    if (!(key in units)) return plainText(value);
    return units[key] === "" ? String(Number(value.toPrecision(4))) : unitText(value, units[key]);
  }

  // A figure in its unit: with an SI prefix where the unit takes one, else as the command line
  // prints a level or a compound unit ("-3.0103 dB", "2.5 Ω²").
  const prefixedUnits = ["V", "A", "Ω", "F", "Hz", "s", "W"];
  const unitText = (value, unit) => (prefixedUnits.includes(unit) ? siText(value, unit) : plainText(value) + " " + unit);

  // A result's columns: networks by their text, numbers as they are; lists are left out.
  function flatten(result, row = {}) {
    for (const [key, value] of Object.entries(result)) {
      if (value && typeof value === "object" && "text" in value) row[key] = value.text;
      else if (typeof value === "number" || typeof value === "string") row[key] = value;
    }
    return row;
  }

  // A solved formula's row, in the command line's columns: its variables' networks, each target's
  // nominal value, error, worst-case range and error, each other formula's value and range, each
  // bound's worst case; then the ranking's figures.
  function flattenSolved(result) {
    const row = {};
    for (const [name, network] of Object.entries(result.variables)) row[name] = network.text;
    for (const [name, t] of Object.entries(result.targets)) {
      Object.assign(row, { [name]: t.value, [name + " err"]: t.error, [name + " min"]: t.min, [name + " max"]: t.max, [name + " worst"]: t.worst_error });
    }
    for (const [name, formula] of Object.entries(result.formulas))
      Object.assign(row, { [name]: formula.value, [name + " min"]: formula.min, [name + " max"]: formula.max });
    for (const bound of result.bounds) row[bound.bound] = bound.worst;
    return flatten(result, row);
  }

  const solved = (report) => report.command === "compcalc solve";
  const board = (report) => !report.results;

  // The units of a solved report's columns, as its JSON gives them beside each target, formula
  // and bound; a plain number ("") and one of no unit that can be told (null) are left out, so
  // print with five digits as the command line prints them.
  function solvedUnits(report) {
    const units = {};
    const first = report.results[0];
    if (!first) return units;
    const add = (name, unit) => {
      if (unit) Object.assign(units, { [name]: unit, [name + " min"]: unit, [name + " max"]: unit });
    };
    for (const [name, target] of Object.entries(first.targets)) add(name, target.unit);
    for (const [name, formula] of Object.entries(first.formulas)) add(name, formula.unit);
    for (const bound of first.bounds) if (bound.unit) units[bound.bound] = bound.unit;
    return units;
  }

  // The units of a search's columns; a ratio's outputs are plain numbers.
  function searchUnits(kind, ratio) {
    const units = { ...resultUnits, value: unitOfKind(kind), min: unitOfKind(kind), max: unitOfKind(kind) };
    if (ratio) Object.assign(units, { vout: "", vout_min: "", vout_max: "" });
    return units;
  }

  // The command line's order of a search's columns, as its CSV has them (a solved formula's row is
  // in its order already); what it does not name follows.
  const columnOrder = ["upper", "lower", "r1", "r0", "ra", "rb", "c", "network", "value", "vout", "error", "min", "max", "t1", "t1_error",
    "t0", "t0_error", "vout_min", "vout_max", "worst_error", "frequency", "duty", "current", "power", "rout", "part_count", "outside_preferred"];
  function columnsOf(rows, ordered) {
    const keys = [...new Set(rows.flatMap((row) => Object.keys(row)))];
    if (ordered) return keys;
    return [...columnOrder.filter((k) => keys.includes(k)), ...keys.filter((k) => !columnOrder.includes(k))];
  }

  // A board line's own request is in the board's text alone: a divider without --vin is a ratio.
  function boardLine(boardText, name) {
    for (const line of boardText.split("\n")) {
      const colon = line.indexOf(":");
      if (colon > 0 && line.slice(0, colon).trim() === name) return line.slice(colon + 1);
    }
    return "";
  }

  // The tables of a report: its results, or for a board one for each requirement, each with the
  // columns of its own circuit.
  function tablesOf(report) {
    const table = (requirement, results, cells, units, ordered) => {
      const rows = results.map((result, index) => ({ index, cells: cells(result) }));
      return { requirement, rows, units, columns: columnsOf(rows.map((r) => r.cells), ordered), sortKey: null, descending: false };
    };
    if (board(report)) {
      return report.requirements.map((r) => {
        const ratio = r.subcommand === "divider" && !/(^|\s)--vin[\s=]/.test(boardLine(state.request.board ?? "", r.name));
        return table(r, [r.result], (result) => flatten(result), searchUnits("resistor", ratio), false);
      });
    }
    if (solved(report)) return [table(null, report.results, flattenSolved, solvedUnits(report), true)];
    // A failed board's answer is an empty report with no request.
    const request = report.request ?? {};
    const ratio = "vin" in request && request.vin === null;
    return [table(null, report.results, (result) => flatten(result), searchUnits(request.kind, ratio), false)];
  }

  function boardSummary(report) {
    const values = report.bom.map((v) => `${siText(v.value, unitOfKind(v.kind))} ×${v.count} (${v.used_by.join(", ")})`);
    return `${report.bom.length} distinct values: ${values.join("; ")}.` + (report.optimal ? "" : " Not proven optimal.");
  }

  function showReport() {
    const report = state.report;
    $("answer").hidden = false;
    $("shortfall").textContent = board(report) ? boardSummary(report) : report.results.length ? "" : "No result. " + report.shortfall;
    $("link").href = queryLink(state.form, state.request);
    $("command").value = commandLine(state.form, state.request);
    const drawn = !board(report) && report.results.length > 0;
    document.querySelector(".drawings").hidden = !drawn;
    state.tables = tablesOf(report).filter((table) => table.rows.length);
    state.chosen = 0;
    $("tables").replaceChildren(...state.tables.map(tableBox));
    if (!drawn) return;
    drawChosen();
    drawPlot();
  }

  const captionOf = (requirement) => `${requirement.name}: ${requirement.subcommand}`;

  // A table in a box of its own, which scrolls sideways when the table is wider than the screen
  // (by keyboard too, as the box takes the focus).
  function tableBox(table) {
    const box = document.createElement("div");
    box.className = "scroll";
    box.tabIndex = 0;
    box.setAttribute("role", "region");
    box.setAttribute("aria-label", table.requirement ? "Requirement " + captionOf(table.requirement) : "Results");
    const element = document.createElement("table");
    if (table.requirement) element.dataset.requirement = table.requirement.name;
    else element.id = "results";
    element.createTHead();
    element.createTBody();
    box.append(element);
    renderTable(table, element);
    return box;
  }

  function renderTable(table, element) {
    const head = element.tHead;
    const body = element.tBodies[0];
    if (table.requirement) element.createCaption().textContent = captionOf(table.requirement);
    head.replaceChildren();
    body.replaceChildren();
    const headRow = head.insertRow();
    const rank = document.createElement("th");
    rank.textContent = "#";
    headRow.append(rank);
    for (const key of table.columns) {
      const th = document.createElement("th");
      th.scope = "col";
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = key.replace(/_/g, " ");
      button.addEventListener("click", () => sortBy(table, element, key));
      th.append(button);
      if (table.sortKey === key) th.setAttribute("aria-sort", table.descending ? "descending" : "ascending");
      headRow.append(th);
    }
    const choosing = !board(state.report);
    for (const row of table.rows) {
      const tr = body.insertRow();
      tr.tabIndex = 0;
      tr.dataset.index = row.index;
      if (choosing) tr.setAttribute("aria-selected", String(row.index === state.chosen));
      tr.insertCell().textContent = String(row.index + 1);
      for (const key of table.columns) tr.insertCell().textContent = key in row.cells ? cellText(key, row.cells[key], table.units) : "";
      const choose = () => {
        if (!choosing) return;
        state.chosen = row.index;
        for (const other of body.rows) other.setAttribute("aria-selected", String(other === tr));
        drawChosen();
      };
      tr.addEventListener("click", choose);
      tr.addEventListener("keydown", (event) => {
        if (event.key === "Enter" || event.key === " ") {
          event.preventDefault();
          choose();
        } else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
          event.preventDefault();
          (event.key === "ArrowDown" ? tr.nextElementSibling : tr.previousElementSibling)?.focus();
        }
      });
    }
  }

  function sortBy(table, element, key) {
    table.descending = table.sortKey === key ? !table.descending : false;
    table.sortKey = key;
    const sign = table.descending ? -1 : 1;
    table.rows.sort((a, b) => {
      const x = a.cells[key];
      const y = b.cells[key];
      const order = typeof x === "number" ? x - y : String(x).localeCompare(String(y));
      return sign * order || a.index - b.index;
    });
    renderTable(table, element);
    element.querySelector("th[aria-sort] button")?.focus();
  }

  // ---- downloads ------------------------------------------------------------------------------
  function download(name, blob) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
  }

  const fileName = (extension) => `compcalc-${state.form.words.join("-")}.${extension}`;

  // The CSV is the command line's own, asked of the server for the same request: its columns,
  // value lists and guard against spreadsheet formulas are the tool's.
  async function downloadCsv() {
    const button = $("download-csv");
    button.disabled = true;
    $("form-error").textContent = "";
    try {
      const response = await post(state.form, { ...state.request, format: "csv" });
      const blob = await response.blob();
      if (response.ok) download(fileName("csv"), blob);
      else $("form-error").textContent = JSON.parse(await blob.text()).error;
    } catch (failure) {
      $("form-error").textContent = "the server did not answer: " + failure.message;
    } finally {
      button.disabled = false;
    }
  }

  // ---- the circuit ----------------------------------------------------------------------------
  // The network text the tool prints: parts in its notation joined by "+" (series) and "||"
  // (parallel), "||" binding tighter, parentheses around a group: "4k7+(10k||22k)".
  function parseNetwork(text) {
    let at = 0;
    const fail = () => {
      throw new Error("cannot read the network " + text);
    };
    function sum() {
      const parts = [product()];
      while (text[at] === "+") {
        at += 1;
        parts.push(product());
      }
      return parts.length === 1 ? parts[0] : { kind: "series", parts };
    }
    function product() {
      const parts = [factor()];
      while (text.startsWith("||", at)) {
        at += 2;
        parts.push(factor());
      }
      return parts.length === 1 ? parts[0] : { kind: "parallel", parts };
    }
    function factor() {
      if (text[at] === "(") {
        at += 1;
        const inner = sum();
        if (text[at] !== ")") fail();
        at += 1;
        return inner;
      }
      const match = /^[0-9A-Za-zµ.]+/.exec(text.slice(at));
      if (!match) fail();
      at += match[0].length;
      return { kind: "part", value: match[0] };
    }
    const tree = sum();
    if (at !== text.length) fail();
    return tree;
  }

  const element = (name, attributes = {}, children = []) => {
    const node = document.createElementNS(SVG, name);
    for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, value);
    node.append(...children);
    return node;
  };
  const text = (x, y, content, attributes = {}) => element("text", { x, y, ...attributes }, [content]);
  const wire = (x1, y1, x2, y2) => element("line", { class: "wire", x1, y1, x2, y2 });

  // Lays out a network top to bottom: { width, height, center (x of the ends), draw(x, y) }.
  function layout(node, capacitor) {
    if (node.kind === "part") {
      const width = 30 + 7.5 * node.value.length;
      return {
        width,
        height: 56,
        center: 14,
        draw: (x, y) =>
          element("g", { class: "part", "data-value": node.value }, [
            wire(x + 14, y, x + 14, y + (capacitor ? 25 : 10)),
            capacitor
              ? element("g", {}, [wire(x + 2, y + 25, x + 26, y + 25), wire(x + 2, y + 31, x + 26, y + 31)])
              : element("rect", { x: x + 8, y: y + 10, width: 12, height: 36 }),
            wire(x + 14, y + (capacitor ? 31 : 46), x + 14, y + 56),
            text(x + 28, y + 32, node.value),
          ]),
      };
    }
    const children = node.parts.map((part) => layout(part, capacitor));
    if (node.kind === "series") {
      const center = Math.max(...children.map((c) => c.center));
      const width = center + Math.max(...children.map((c) => c.width - c.center));
      return {
        width,
        height: children.reduce((sum, c) => sum + c.height, 0),
        center,
        draw: (x, y) => {
          const group = element("g", { class: "series" });
          let top = y;
          for (const child of children) {
            group.append(child.draw(x + center - child.center, top));
            top += child.height;
          }
          return group;
        },
      };
    }
    const gap = 8;
    const rail = 10;
    const height = Math.max(...children.map((c) => c.height)) + 2 * rail;
    const width = children.reduce((sum, c) => sum + c.width, 0) + gap * (children.length - 1);
    const first = children[0].center;
    const last = width - children[children.length - 1].width + children[children.length - 1].center;
    const center = (first + last) / 2;
    return {
      width,
      height,
      center,
      draw: (x, y) => {
        const group = element("g", { class: "parallel" }, [
          wire(x + first, y + rail, x + last, y + rail),
          wire(x + first, y + height - rail, x + last, y + height - rail),
          wire(x + center, y, x + center, y + rail),
          wire(x + center, y + height - rail, x + center, y + height),
        ]);
        let left = x;
        for (const child of children) {
          const cx = left + child.center;
          group.append(child.draw(left, y + rail));
          // A shorter branch is wired down to the bottom rail.
          group.append(wire(cx, y + rail + child.height, cx, y + height - rail));
          left += child.width + gap;
        }
        return group;
      },
    };
  }

  const node = (x, y) => element("circle", { class: "node", cx: x, cy: y, r: 3 });

  function ground(x, y) {
    return element("g", { class: "ground" }, [
      wire(x, y, x, y + 8),
      wire(x - 12, y + 8, x + 12, y + 8),
      wire(x - 7, y + 12, x + 7, y + 12),
      wire(x - 3, y + 16, x + 3, y + 16),
      text(x + 16, y + 16, "GND"),
    ]);
  }

  // Sizes a drawing to all it holds, labels as wide as the font draws them, so that nothing is
  // cut off; it must be in the document to be measured.
  function fitToContent(svg) {
    const box = svg.getBBox();
    const margin = 4;
    const x = Math.floor(box.x - margin);
    const y = Math.floor(box.y - margin);
    const width = Math.ceil(box.x + box.width + margin) - x;
    const height = Math.ceil(box.y + box.height + margin) - y;
    svg.setAttribute("viewBox", `${x} ${y} ${width} ${height}`);
    svg.setAttribute("width", width);
    svg.setAttribute("height", height);
  }

  // A chain of networks from the supply at the top down to ground, as a divider and a 555 have
  // them: `links` are the networks in order, each with the label of the node below it (the last
  // one's is ground); `load`, a divider's, hangs from the node below `load.from` to ground beside
  // the networks under it.
  function chainDrawing(top, links, load) {
    const laid = links.map((link) => ({ ...link, shape: layout(parseNetwork(link.text), link.capacitor) }));
    const gap = 12;
    const spine = 10 + Math.max(...laid.map((l) => l.shape.center));
    const rightOf = (from) => spine + Math.max(...laid.slice(from).map((l) => l.shape.width - l.shape.center));
    const loadShape = load ? layout({ kind: "part", value: load.text }, false) : null;
    const loadX = load ? rightOf(load.from + 1) + 40 : 0;
    // The top of each network and the node below it.
    let y = 24;
    for (const link of laid) {
      link.top = y + gap;
      y = link.top + link.shape.height + gap;
      link.below = y;
    }
    const bottom = load ? Math.max(y, laid[load.from].below + gap + loadShape.height + gap) : y;
    laid[laid.length - 1].below = bottom;
    const labelX = (load ? loadX : rightOf(0)) + 24;
    const svg = element("svg", { role: "img", "aria-label": [top, ...laid.map((l) => `${l.role} ${l.text}, ${l.label ?? "ground"}`)].join(", ") });
    svg.append(text(spine + 8, 16, top), node(spine, 24));
    let above = 24;
    laid.forEach((link, i) => {
      svg.append(
        wire(spine, above, spine, link.top),
        element("g", { class: "network", "data-role": link.role }, [link.shape.draw(spine - link.shape.center, link.top)]),
        wire(spine, link.top + link.shape.height, spine, link.below),
      );
      if (i < laid.length - 1) svg.append(node(spine, link.below), wire(spine, link.below, labelX, link.below), text(labelX + 4, link.below + 4, link.label));
      above = link.below;
    });
    svg.append(ground(spine, bottom));
    if (load) {
      const tap = laid[load.from].below;
      svg.append(
        wire(loadX, tap, loadX, tap + gap),
        element("g", { class: "network", "data-role": "load" }, [loadShape.draw(loadX - loadShape.center, tap + gap)]),
        wire(loadX, tap + gap + loadShape.height, loadX, bottom),
        wire(spine, bottom, loadX, bottom),
        text(loadX + 30, tap + gap + loadShape.height + 8, "load"),
      );
    }
    return svg;
  }

  // A divider: the input (Vin, or the regulator's output) on top, the upper network, the tap
  // (Vout, or the regulator's pin), the lower network and the load beside it, ground. A
  // three-terminal regulator holds Vref between OUT and ADJ, across R1; a feedback pin sits Vref
  // above ground.
  function dividerDrawing(result, request) {
    const regulator = state.form.words.at(-1) === "regulator";
    const vref = regulator ? siText(request.vref, "V") : "";
    const threeTerminal = request.circuit === "three-terminal";
    const tapLabel = !regulator ? "Vout" : threeTerminal ? "ADJ (Vref " + vref + " below OUT)" : "FB (Vref " + vref + ")";
    const inputLabel = regulator
      ? (threeTerminal ? "OUT " : "Vout ") + siText(request.vout, "V")
      : request.vin === null ? "in" : "Vin " + siText(request.vin, "V");
    const load = request.load ? { from: 0, text: siText(request.load, "Ω").replace(" ", "") } : null;
    return chainDrawing(inputLabel, [
      { role: "upper", text: result.upper.text, label: tapLabel },
      { role: "lower", text: result.lower.text },
    ], load);
  }

  // A 555 astable: RA from the supply to the discharge pin, RB on to the threshold and trigger
  // pins, the capacitor from there to ground.
  function astableDrawing(result) {
    return chainDrawing("VCC", [
      { role: "ra", text: result.ra.text, label: "DIS (pin 7)" },
      { role: "rb", text: result.rb.text, label: "THR/TRIG (pins 6, 2)" },
      { role: "c", text: result.c.text, capacitor: true },
    ]);
  }

  // The networks of a result that has no one circuit to draw, each between its two terminals with
  // its role: the single network of value, the two resistors and the capacitor of a steered timer,
  // the variables of a solved formula.
  function networksOf(result) {
    const request = state.report.request;
    if (solved(state.report)) {
      return Object.entries(result.variables).map(([name, network]) => ({
        key: name, caption: name, network, capacitor: request.variables[name]?.kind === "capacitor" }));
    }
    return [
      ["network", request.kind === "capacitor" ? "C" : "R"],
      ["r1", "R1 (T1)"],
      ["r0", "R0 (T0)"],
      ["c", "C"],
    ]
      .filter(([key]) => result[key])
      .map(([key, caption]) => ({ key, caption, network: result[key], capacitor: key === "c" || (key === "network" && request.kind === "capacitor") }));
  }

  function networksDrawing(result) {
    const roles = networksOf(result);
    const svg = element("svg", { role: "img", "aria-label": roles.map((r) => r.caption + " " + r.network.text).join(", ") });
    let left = 16;
    for (const role of roles) {
      const network = layout(parseNetwork(role.network.text), role.capacitor);
      const x = left + Math.max(network.center, 30);
      svg.append(
        text(left, 14, role.caption),
        node(x, 24),
        wire(x, 24, x, 34),
        element("g", { class: "network", "data-role": role.key }, [network.draw(x - network.center, 34)]),
        wire(x, 34 + network.height, x, 44 + network.height),
        node(x, 44 + network.height),
      );
      left = x - network.center + network.width + 40;
    }
    return svg;
  }

  function drawChosen() {
    const result = state.report.results[state.chosen];
    $("circuit").replaceChildren();
    if (!result) return;
    // A divider's and a 555's networks make a whole circuit here; the others are drawn as
    // networks alone.
    const circuit = result.upper ? dividerDrawing(result, state.report.request) : result.ra ? astableDrawing(result) : null;
    $("circuit-caption").textContent = circuit ? "Circuit of the chosen result" : "Networks of the chosen result";
    const svg = circuit ?? networksDrawing(result);
    $("circuit").append(svg);
    fitToContent(svg);
  }

  // ---- the tolerance band ---------------------------------------------------------------------
  // Dividers and regulators: the output's target, the accuracy window around it, and each top
  // result's nominal output and worst-case range. Values: the same in ohms or farads. Solved
  // formulas: the same for each target, in its unit. Timers: the relative errors, the worst case
  // as ± its largest error.
  function bandsOf(report) {
    const request = report.request;
    if (solved(report)) {
      return Object.entries(request.targets).map(([name, target]) => {
        const spread = Math.abs(target.value) * target.accuracy;
        return {
          title: name,
          unit: target.unit ?? "",
          target: target.value,
          window: [target.value - spread, target.value + spread],
          rows: report.results.map((r) => ({ nominal: r.targets[name].value, worst: [r.targets[name].min, r.targets[name].max] })),
        };
      });
    }
    return [bandOfSearch(report)];
  }

  function bandOfSearch(report) {
    const request = report.request;
    const accuracy = request.accuracy ?? null;
    const around = (target) => (accuracy === null ? null : [target * (1 - accuracy), target * (1 + accuracy)]);
    const first = report.results[0];
    if ("vout_min" in first) {
      const target = request.vin === null ? request.ratio : request.vout;
      return {
        unit: request.vin === null ? "" : "V",
        target,
        window: around(target),
        rows: report.results.map((r) => ({ nominal: r.vout, worst: [r.vout_min, r.vout_max] })),
      };
    }
    if ("min" in first) {
      return {
        unit: unitOfKind(request.kind),
        target: request.value,
        window: around(request.value),
        rows: report.results.map((r) => ({ nominal: r.value, worst: [r.min, r.max] })),
      };
    }
    return {
      unit: "%",
      target: 0,
      window: accuracy === null ? null : [-accuracy * 100, accuracy * 100],
      rows: report.results.map((r) => {
        const nominal = Math.max(Math.abs(r.t1_error), Math.abs(r.t0_error)) * Math.sign(r.t1_error || 1) * 100;
        return { nominal, worst: [-r.worst_error * 100, r.worst_error * 100] };
      }),
    };
  }

  function drawPlot() {
    const bands = bandsOf(state.report);
    $("plot").replaceChildren();
    for (const band of bands) {
      if (bands.length > 1) {
        const title = document.createElement("p");
        title.className = "band-title";
        title.textContent = band.title;
        $("plot").append(title);
      }
      const svg = bandPlot(band);
      $("plot").append(svg);
      fitToContent(svg);
    }
    $("plot-caption").textContent = bands.every((band) => band.window)
      ? "Target, accuracy window (green), nominal (dot) and worst case (bar) of the top results"
      : "Target, nominal (dot) and worst case (bar) of the top results; no accuracy window asked";
  }

  function bandPlot(band) {
    const rows = band.rows.slice(0, 10);
    const values = [band.target, ...(band.window ?? []), ...rows.flatMap((r) => [r.nominal, ...r.worst])];
    let low = Math.min(...values);
    let high = Math.max(...values);
    const margin = (high - low) * 0.08 || Math.abs(band.target) * 0.01 || 1;
    low -= margin;
    high += margin;
    // As wide as its place, so that its labels keep their size on a phone; 300 to 560 units.
    const width = Math.round(Math.min(560, Math.max(300, $("plot").clientWidth || 560)));
    const left = 30;
    const right = width - 20;
    const rowHeight = 18;
    const top = 16;
    const height = top + rows.length * rowHeight + 34;
    const scale = (v) => left + ((v - low) / (high - low)) * (right - left);
    const svg = element("svg", { viewBox: `0 0 ${width} ${height}`, width, height, role: "img",
      "aria-label": `tolerance band${band.title ? " of " + band.title : ""}: target, accuracy window, nominal and worst-case range of each top result` });
    if (band.window) {
      svg.append(element("rect", { class: "window", x: scale(band.window[0]), y: top - 6, width: scale(band.window[1]) - scale(band.window[0]),
        height: rows.length * rowHeight + 8, "data-min": band.window[0], "data-max": band.window[1] }));
    }
    svg.append(element("line", { class: "target", x1: scale(band.target), x2: scale(band.target), y1: top - 8, y2: top + rows.length * rowHeight + 4 }));
    rows.forEach((row, i) => {
      const y = top + i * rowHeight + rowHeight / 2;
      svg.append(text(4, y + 4, String(i + 1)));
      svg.append(element("rect", { class: "worst", x: scale(row.worst[0]), y: y - 5, width: Math.max(1, scale(row.worst[1]) - scale(row.worst[0])),
        height: 10, "data-rank": i + 1, "data-min": row.worst[0], "data-max": row.worst[1] }));
      svg.append(element("circle", { class: "nominal", cx: scale(row.nominal), cy: y, r: 3.5, "data-rank": i + 1, "data-value": row.nominal }));
    });
    const axis = top + rows.length * rowHeight + 8;
    const label = (v) => (band.unit === "%" ? v.toFixed(3) + " %" : band.unit ? unitText(v, band.unit) : plainText(v));
    svg.append(
      wire(left, axis, right, axis),
      text(left, axis + 16, label(low)),
      text(scale(band.target), axis + 16, label(band.target), { "text-anchor": "middle" }),
      text(right, axis + 16, label(high), { "text-anchor": "end" }),
    );
    return svg;
  }

  // ---- start ----------------------------------------------------------------------------------
  $("version").textContent = catalogue.version;
  $("query").addEventListener("submit", (event) => {
    event.preventDefault();
    search();
  });
  $("cancel").addEventListener("click", () => state.running?.abort());
  $("copy").addEventListener("click", () => {
    $("command").select();
    navigator.clipboard?.writeText($("command").value).then(() => {
      $("copy").textContent = "Copied";
      setTimeout(() => ($("copy").textContent = "Copy"), 1500);
    });
  });
  $("download-csv").addEventListener("click", downloadCsv);
  $("download-json").addEventListener("click", () => download(fileName("json"), new Blob([state.raw], { type: "application/json" })));

  const query = new URLSearchParams(location.search);
  const linked = formNamed(query.get("sub"));
  buildForm(linked ?? forms[0]);
  if (linked) {
    const values = new Map();
    for (const [key, value] of query) if (key !== "sub") values.set(key, [...(values.get(key) ?? []), value]);
    fillForm(values);
    // A link that names the form alone opens it empty.
    if (values.size) search();
  }
})();
