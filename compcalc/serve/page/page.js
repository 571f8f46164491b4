"use strict";
// The page of compcalc serve: a form per subcommand built from the options the program lists, the
// report of POST /api/SUBCOMMAND as a sortable table, the chosen result's circuit and the top
// results' tolerance band drawn as SVG.
(() => {
  const catalogue = JSON.parse(document.getElementById("compcalc-options").textContent);
  const $ = (id) => document.getElementById(id);
  const SVG = "http://www.w3.org/2000/svg";
  const state = { form: null, request: {}, report: null, raw: "", rows: [], sortKey: null, descending: false, chosen: 0 };

  // ---- forms ----------------------------------------------------------------------------------
  // A form per subcommand, and per circuit of check: its path under api/ and its command words.
  const forms = catalogue.forms;
  const formNamed = (name) => forms.find((f) => f.name === name);
  // Options the API sets itself, that would reach a file, or that shape the command line's table
  // only, get no field.
  const notServed = new Set(["format", "output", "wide", "threads"]);
  const optionsOf = (form) => form.options.filter((o) => !notServed.has(o.name));
  const fieldLabel = (option) => (option.positional ? option.name.toUpperCase() : "--" + option.name);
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

  function fieldOf(option, form) {
    const field = document.createElement("div");
    field.className = "field";
    const templates = option.name === "template" && form.templates;
    const input = templates ? templateChoice(form) : document.createElement(multiline(option) ? "textarea" : "input");
    input.id = "opt-" + option.name;
    input.name = option.name;
    input.spellcheck = false;
    const label = document.createElement("label");
    label.htmlFor = input.id;
    label.append(fieldLabel(option));
    if (!option.flag) {
      const value = document.createElement("span");
      value.className = "value-name";
      value.textContent = " " + (templates ? "NAME" : option.value) + (option.repeated ? ", one a line" : "");
      label.append(value);
    }
    if (form.templates?.some((t) => t.options.includes(option.name))) {
      const optional = document.createElement("span");
      optional.className = "optional";
      optional.textContent = " (optional)";
      label.append(optional);
    }
    const help = document.createElement("small");
    help.id = "help-" + option.name;
    help.textContent = option.description;
    const error = document.createElement("p");
    error.className = "error";
    error.id = "err-" + option.name;
    error.setAttribute("role", "alert");
    input.setAttribute("aria-describedby", help.id + " " + error.id);
    if (option.flag) {
      input.type = "checkbox";
      field.classList.add("flag");
      field.append(input, label, help, error);
    } else if (multiline(option)) {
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
      field.append(label, input, help, error);
    } else if (templates) {
      field.append(label, input, help, error);
    } else {
      input.type = "text";
      input.autocomplete = "off";
      // "(default 10, at most 100000)": the value alone shows in the empty field.
      if (option.default) input.placeholder = option.default.split(", ")[0];
      field.append(label, input, help, error);
    }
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
  async function search() {
    clearErrors();
    const request = readForm();
    const form = state.form;
    $("search").disabled = true;
    try {
      const response = await fetch("api/" + form.name, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify(request),
      });
      const raw = await response.text();
      const body = JSON.parse(raw);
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
      $("form-error").textContent = "the server did not answer: " + failure.message;
    } finally {
      $("search").disabled = false;
    }
  }

  // ---- the results table ----------------------------------------------------------------------
  const kindOfValue = () => (state.report.request?.kind === "capacitor" ? "F" : "Ω");
  const unitOf = (key) =>
    ({ vout: "V", vout_min: "V", vout_max: "V", current: "A", power: "W", rout: "Ω", frequency: "Hz", t0: "s", t1: "s" })[key] ??
    (key === "value" ? kindOfValue() : "");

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

  function cellText(key, value) {
    if (typeof value === "string") return value;
    if (/(error| err| worst)$/.test(key)) return (value * 100).toFixed(3) + " %";
    if (key === "duty") return (value * 100).toFixed(3) + " %";
    if (key.endsWith("count") || key === "outside_preferred") return String(value);
    // A ratio's outputs, and a board's, whose requirements may be ratios, are plain numbers.
    const request = state.report.request;
    if ((!request || request.vin === null) && key.startsWith("vout")) return String(Number(value.toPrecision(6)));
    return siText(value, unitOf(key));
  }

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

  // The command line's table order: the networks, the outputs and their errors, then the rest (a
  // solved formula's row is in its order already).
  function columnsOf(rows) {
    const keys = Object.keys(rows[0]);
    if (solved(state.report)) return keys;
    const order = ["name", "subcommand", "upper", "lower", "r1", "r0", "c", "network", "value", "vout", "frequency", "duty", "t1", "t0",
      "error", "t1_error", "t0_error", "vout_min", "vout_max", "worst_error", "current", "power", "part_count"];
    return [...order.filter((k) => keys.includes(k)), ...keys.filter((k) => !order.includes(k))];
  }

  // A board's report has no results of its own: its rows are the requirements' chosen results,
  // and its values are listed above them.
  const resultsOf = (report) =>
    report.results ?? report.requirements.map((r) => flatten(r.result, { name: r.name, subcommand: r.subcommand }));

  function boardSummary(report) {
    const unit = (kind) => (kind === "capacitor" ? "F" : "Ω");
    const values = report.bom.map((v) => `${siText(v.value, unit(v.kind))} ×${v.count} (${v.used_by.join(", ")})`);
    return `${report.bom.length} distinct values: ${values.join("; ")}.` + (report.optimal ? "" : " Not proven optimal.");
  }

  function showReport() {
    const report = state.report;
    const board = !report.results;
    $("answer").hidden = false;
    $("shortfall").textContent = board ? boardSummary(report) : report.results.length ? "" : "No result. " + report.shortfall;
    $("link").href = queryLink(state.form, state.request);
    $("command").value = commandLine(state.form, state.request);
    document.querySelector(".drawings").hidden = board || report.results.length === 0;
    const cells = solved(report) ? flattenSolved : (result) => flatten(result);
    state.rows = resultsOf(report).map((result, index) => ({ index, cells: cells(result) }));
    state.sortKey = null;
    state.chosen = 0;
    renderTable();
    if (board || !report.results.length) return;
    drawChosen();
    drawPlot();
  }

  function renderTable() {
    const table = $("results");
    const head = table.tHead;
    const body = table.tBodies[0];
    head.replaceChildren();
    body.replaceChildren();
    if (!state.rows.length) return;
    const columns = columnsOf(state.rows.map((r) => r.cells));
    const headRow = head.insertRow();
    const rank = document.createElement("th");
    rank.textContent = "#";
    headRow.append(rank);
    for (const key of columns) {
      const th = document.createElement("th");
      th.scope = "col";
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = key.replace(/_/g, " ");
      button.addEventListener("click", () => sortBy(key));
      th.append(button);
      if (state.sortKey === key) th.setAttribute("aria-sort", state.descending ? "descending" : "ascending");
      headRow.append(th);
    }
    for (const row of state.rows) {
      const tr = body.insertRow();
      tr.tabIndex = 0;
      tr.dataset.index = row.index;
      tr.setAttribute("aria-selected", String(row.index === state.chosen));
      tr.insertCell().textContent = String(row.index + 1);
      for (const key of columns) tr.insertCell().textContent = key in row.cells ? cellText(key, row.cells[key]) : "";
      const choose = () => {
        state.chosen = row.index;
        for (const other of body.rows) other.setAttribute("aria-selected", String(other === tr));
        if (state.report.results) drawChosen();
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

  function sortBy(key) {
    state.descending = state.sortKey === key ? !state.descending : false;
    state.sortKey = key;
    const sign = state.descending ? -1 : 1;
    state.rows.sort((a, b) => {
      const x = a.cells[key];
      const y = b.cells[key];
      const order = typeof x === "number" ? x - y : String(x).localeCompare(String(y));
      return sign * order || a.index - b.index;
    });
    renderTable();
    document.querySelector(`th[aria-sort] button`)?.focus();
  }

  // ---- downloads ------------------------------------------------------------------------------
  function download(name, type, text) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([text], { type }));
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
  }

  function csvText() {
    const rows = resultsOf(state.report).map((r) => (solved(state.report) ? flattenSolved(r) : flatten(r)));
    if (!rows.length) return "";
    const columns = columnsOf(rows);
    const quote = (v) => (/[",\n]/.test(String(v)) ? '"' + String(v).replace(/"/g, '""') + '"' : String(v));
    return [columns.join(","), ...rows.map((row) => columns.map((k) => quote(row[k] ?? "")).join(","))].join("\n") + "\n";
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

  // A feedback divider: the input (Vin, or the regulator's Vout) on top, the upper network, the
  // tap (Vout, or the adjust pin at Vref), the lower network and the load beside it, ground.
  function dividerDrawing(result, request) {
    const regulator = state.form.words.at(-1) === "regulator";
    const upper = layout(parseNetwork(result.upper.text), false);
    const lower = layout(parseNetwork(result.lower.text), false);
    const load = request.load ? layout({ kind: "part", value: siText(request.load, "Ω").replace(" ", "") }, false) : null;
    const x = 70;
    const top = 24;
    const tap = top + 12 + upper.height + 12;
    const bottom = tap + 12 + Math.max(lower.height, load ? load.height : 0) + 12;
    const width = x + Math.max(upper.width, lower.width) - Math.min(upper.center, lower.center) + (load ? 40 + load.width : 0) + 90;
    const loadX = x + Math.max(upper.width - upper.center, lower.width - lower.center) + 40;
    const tapLabel = regulator ? "ADJ (Vref " + siText(request.vref, "V") + ")" : "Vout";
    const inputLabel = regulator ? "Vout " + siText(request.vout, "V") : request.vin === null ? "in" : "Vin " + siText(request.vin, "V");
    const svg = element("svg", { viewBox: `0 0 ${width} ${bottom + 24}`, width, height: bottom + 24, role: "img",
      "aria-label": `${inputLabel}, ${result.upper.text}, ${tapLabel}, ${result.lower.text}, ground` });
    svg.append(
      text(x + 8, top - 8, inputLabel),
      node(x, top),
      wire(x, top, x, top + 12),
      element("g", { class: "network", "data-role": "upper" }, [upper.draw(x - upper.center, top + 12)]),
      wire(x, top + 12 + upper.height, x, tap + 12),
      node(x, tap),
      wire(x, tap, (load ? loadX : x) + 60, tap),
      text((load ? loadX : x) + 64, tap + 4, tapLabel),
      element("g", { class: "network", "data-role": "lower" }, [lower.draw(x - lower.center, tap + 12)]),
      wire(x, tap + 12 + lower.height, x, bottom),
      wire(x, bottom, load ? loadX : x, bottom),
      ground(x, bottom),
    );
    if (load) {
      svg.append(
        wire(loadX, tap, loadX, tap + 12),
        element("g", { class: "network", "data-role": "load" }, [load.draw(loadX - load.center, tap + 12)]),
        wire(loadX, tap + 12 + load.height, loadX, bottom),
        text(loadX + 30, tap + 12 + load.height + 8, "load"),
      );
    }
    return svg;
  }

  // The networks of a result that has no one circuit to draw, each between its two terminals with
  // its role: the single network of value, the two resistors and the capacitor of a timer, the
  // variables of a solved formula.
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
    let height = 0;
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
      height = Math.max(height, 60 + network.height);
    }
    svg.setAttribute("viewBox", `0 0 ${left} ${height}`);
    svg.setAttribute("width", left);
    svg.setAttribute("height", height);
    return svg;
  }

  function drawChosen() {
    const result = state.report.results[state.chosen];
    $("circuit").replaceChildren();
    if (!result) return;
    // Only a divider's networks make a whole circuit here; the others are drawn as networks alone.
    $("circuit-caption").textContent = result.upper ? "Circuit of the chosen result" : "Networks of the chosen result";
    $("circuit").append(result.upper ? dividerDrawing(result, state.report.request) : networksDrawing(result));
  }

  // ---- the tolerance band ---------------------------------------------------------------------
  // Dividers and regulators: the output's target, the accuracy window around it, and each top
  // result's nominal output and worst-case range. Solved formulas: the same for each target.
  // Timers and values: the relative errors, the worst case (timers) as ± its largest error.
  function bandsOf(report) {
    const request = report.request;
    if (solved(report)) {
      return Object.entries(request.targets).map(([name, target]) => {
        const spread = Math.abs(target.value) * target.accuracy;
        return {
          title: name,
          unit: "",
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
    if (report.results.length && "vout_min" in report.results[0]) {
      const target = request.vin === null ? request.ratio : request.vout;
      return {
        unit: request.vin === null ? "" : "V",
        target,
        window: accuracy === null ? null : [target * (1 - accuracy), target * (1 + accuracy)],
        rows: report.results.map((r) => ({ nominal: r.vout, worst: [r.vout_min, r.vout_max] })),
      };
    }
    return {
      unit: "%",
      target: 0,
      window: accuracy === null ? null : [-accuracy * 100, accuracy * 100],
      rows: report.results.map((r) => {
        const nominal = ("t1_error" in r ? Math.max(Math.abs(r.t1_error), Math.abs(r.t0_error)) * Math.sign(r.t1_error || 1) : r.error) * 100;
        return { nominal, worst: "worst_error" in r ? [-r.worst_error * 100, r.worst_error * 100] : null };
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
      $("plot").append(bandPlot(band));
    }
    $("plot-caption").textContent = bands.every((band) => band.window)
      ? "Target, accuracy window (green), nominal (dot) and worst case (bar) of the top results"
      : "Target, nominal (dot) and worst case (bar) of the top results; no accuracy window asked";
  }

  function bandPlot(band) {
    const rows = band.rows.slice(0, 10);
    const values = [band.target, ...(band.window ?? []), ...rows.flatMap((r) => [r.nominal, ...(r.worst ?? [])])];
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
      if (row.worst) {
        svg.append(element("rect", { class: "worst", x: scale(row.worst[0]), y: y - 5, width: Math.max(1, scale(row.worst[1]) - scale(row.worst[0])),
          height: 10, "data-rank": i + 1, "data-min": row.worst[0], "data-max": row.worst[1] }));
      }
      svg.append(element("circle", { class: "nominal", cx: scale(row.nominal), cy: y, r: 3.5, "data-rank": i + 1, "data-value": row.nominal }));
    });
    const axis = top + rows.length * rowHeight + 8;
    const label = (v) => (band.unit === "%" ? v.toFixed(3) + " %" : band.unit ? siText(v, band.unit) : String(Number(v.toPrecision(5))));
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
  $("copy").addEventListener("click", () => {
    $("command").select();
    navigator.clipboard?.writeText($("command").value).then(() => {
      $("copy").textContent = "Copied";
      setTimeout(() => ($("copy").textContent = "Copy"), 1500);
    });
  });
  const fileName = (extension) => `compcalc-${state.form.words.join("-")}.${extension}`;
  $("download-csv").addEventListener("click", () => download(fileName("csv"), "text/csv", csvText()));
  $("download-json").addEventListener("click", () => download(fileName("json"), "application/json", state.raw));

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
