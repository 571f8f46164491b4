// compcalc serve's page in the system's headless Chromium: the real program on a free loopback
// port, its form, tables, drawings, link and CSV against the command line's own answers. Any
// request that would leave the server fails the test.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { once } from "node:events";
import { mkdirSync, copyFileSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const program = process.env.COMPCALC ?? resolve(here, "../../build/compcalc");
const output = join(here, "output");

let server;
let origin;
let browser;
const foreign = [];
const scriptErrors = [];

// The command line's JSON report or usage error, for comparison.
function commandLine(args, input) {
  const run = spawnSync(program, args, { encoding: "utf8", input });
  return { status: run.status, out: run.stdout, err: run.stderr };
}

// The command line's output as bytes, for a download to equal.
const commandLineBytes = (args, input) => spawnSync(program, args, { input }).stdout;

// The cells of the command line's table, a row a result: the lines after the echo's header line
// up to the blank one, split where two blanks part the columns.
function tableOfCommandLine(args) {
  const lines = commandLine(args).out.split("\n");
  const header = lines.findIndex((line, i) => i > 0 && line !== "" && !line.startsWith(" "));
  const end = lines.indexOf("", header);
  return lines.slice(header + 1, end).map((line) => line.trim().split(/\s{2,}/));
}

before(async () => {
  server = spawn(program, ["serve", "--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
  let first = "";
  while (!first.includes("\n")) first += (await once(server.stdout, "data"))[0].toString();
  origin = /http:\/\/127\.0\.0\.1:\d+/.exec(first)[0];
  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
});

after(async () => {
  await browser?.close();
  server?.kill("SIGTERM");
  if (server) assert.equal((await once(server, "exit"))[0], 0);
  assert.deepEqual(foreign, [], "requests that left the server");
  assert.deepEqual(scriptErrors, [], "errors of the page's script");
});

async function openPage(path = "/", width = 1200, options = {}) {
  const context = await browser.newContext({ viewport: { width, height: 900 }, acceptDownloads: true, ...options });
  await context.route("**/*", (route) => {
    const url = route.request().url();
    if (url === origin || url.startsWith(origin + "/")) return route.continue();
    foreign.push(url);
    return route.abort();
  });
  const page = await context.newPage();
  page.on("pageerror", (error) => scriptErrors.push(error.message));
  await page.goto(origin + path);
  return page;
}

// Types a text, or picks a choice, into the field of option `name`.
async function setField(page, name, value) {
  const field = `#opt-${name}`;
  if ((await page.$eval(field, (input) => input.tagName)) === "SELECT") await page.selectOption(field, value);
  else await page.fill(field, value);
}

async function submitDivider(page, values) {
  await page.click('nav button[data-sub="divider"]');
  for (const [name, value] of Object.entries(values)) await setField(page, name, value);
  await page.press("#opt-vin", "Enter");
}

async function downloaded(page, button) {
  const [download] = await Promise.all([page.waitForEvent("download"), page.click(button)]);
  return readFileSync(await download.path());
}

// The labels of a drawing that reach outside what it shows.
const clippedLabels = (page, selector) =>
  page.$$eval(`${selector} svg`, (svgs) =>
    svgs.flatMap((svg) => {
      const [x, y, width, height] = svg.getAttribute("viewBox").split(" ").map(Number);
      return [...svg.querySelectorAll("text")]
        .filter((label) => {
          const box = label.getBBox();
          return box.x < x || box.y < y || box.x + box.width > x + width || box.y + box.height > y + height;
        })
        .map((label) => label.textContent);
    }));

const tableRows = (page) =>
  page.$$eval("#results tbody tr", (rows) => rows.map((row) => [...row.cells].map((cell) => cell.textContent)));

const columnIndex = (page, name) =>
  page.$$eval("#results thead th", (cells, wanted) => cells.findIndex((cell) => cell.textContent.trim() === wanted), name);

async function openForm(page, group, circuit) {
  await page.click(`nav button[data-sub="${group}"]`);
  if (circuit) await page.click(`#circuits button[data-form="${group}/${circuit}"]`);
}

const cellsOf = async (page, row, names) => {
  const cells = (await tableRows(page))[row];
  const values = [];
  for (const name of names) values.push(cells[await columnIndex(page, name)]);
  return values;
};

const drawnNetworks = (page) =>
  page.$$eval("#circuit g.network", (groups) =>
    groups.map((g) => [g.dataset.role, [...g.querySelectorAll("g.part")].map((p) => p.dataset.value)]));

const partsOf = (text) => text.split(/\|\||\+|[()]/).filter(Boolean);

const query = { vin: "12", vout: "3.3", series: "E96", accuracy: "1.5%" };
const queryArgs = ["divider", "--vin", "12", "--vout", "3.3", "--series", "E96", "--accuracy", "1.5%", "--format", "json"];

test("the divider form finds the command line's first result, and its link the same results", async () => {
  const expected = JSON.parse(commandLine(queryArgs).out).results;
  const page = await openPage();
  await submitDivider(page, query);
  await page.waitForSelector("#results tbody tr");
  const rows = await tableRows(page);
  assert.ok(expected.length > 1);
  assert.equal(rows.length, expected.length);
  const upper = await columnIndex(page, "upper");
  const lower = await columnIndex(page, "lower");
  assert.deepEqual([rows[0][upper], rows[0][lower]], [expected[0].upper.text, expected[0].lower.text]);
  assert.equal(await page.inputValue("#command"), "compcalc divider --vin 12 --vout 3.3 --accuracy 1.5% --series E96");

  // The downloads are the report as the command line prints it, in JSON and in CSV.
  assert.equal((await downloaded(page, "#download-json")).toString("utf8"), commandLine(queryArgs).out);
  const csv = commandLineBytes([...queryArgs.slice(0, -2), "--format", "csv"]);
  assert.ok(csv.length > 0);
  assert.deepEqual(await downloaded(page, "#download-csv"), csv);

  const link = await page.getAttribute("#link", "href");
  assert.match(link, /^\?sub=divider&/);
  const linked = await openPage("/" + link);
  await linked.waitForSelector("#results tbody tr");
  assert.deepEqual(await tableRows(linked), rows);
  assert.equal(await linked.inputValue("#opt-accuracy"), "1.5%");
  await linked.context().close();

  mkdirSync(output, { recursive: true });
  await page.screenshot({ path: join(output, "serve.png"), fullPage: true });
  if (process.env.COMPCALC_UPDATE_SCREENSHOT) copyFileSync(join(output, "serve.png"), resolve(here, "../../man/compcalc-serve.png"));
  await page.context().close();
});

test("a bad entry shows the tool's message beside its field", async () => {
  const page = await openPage();
  await submitDivider(page, { vin: "12x", vout: "3.3" });
  const message = commandLine(["divider", "--vin", "12x", "--vout", "3.3"]).err.replace(/^compcalc: /, "").trimEnd();
  await page.waitForSelector("#err-vin:not(:empty)");
  assert.equal(await page.textContent("#err-vin"), message);
  assert.equal(await page.getAttribute("#opt-vin", "aria-invalid"), "true");
  assert.equal(await page.textContent("#err-vout"), "");
  await page.context().close();
});

test("the drawing has the networks' series and parallel shape, the plot the worst case inside the window", async () => {
  // From these values the first result by worst case is 56k||75k over 160R+12k (see the command line).
  const page = await openPage("/?sub=divider&vin=12&vout=3.3&accuracy=2%25&values=56k,75k,160R,12k&rank=error");
  await page.waitForSelector("#circuit svg");
  const first = JSON.parse(
    commandLine(["divider", "--vin", "12", "--vout", "3.3", "--accuracy", "2%", "--values", "56k,75k,160R,12k", "--rank", "error", "--format", "json"]).out,
  ).results[0];
  assert.deepEqual([first.upper.text, first.lower.text], ["56k||75k", "160R+12k"]);
  const shape = (role) =>
    page.$eval(`#circuit g.network[data-role="${role}"]`, (network) => {
      const group = network.firstElementChild;
      const parts = [...group.querySelectorAll(":scope > g.part")].map((part) => {
        const box = part.querySelector("rect").getBBox();
        return { value: part.dataset.value, x: box.x, y: box.y };
      });
      return { kind: group.getAttribute("class"), parts };
    });
  const upper = await shape("upper");
  assert.equal(upper.kind, "parallel");
  assert.deepEqual(upper.parts.map((p) => p.value), ["56k", "75k"]);
  assert.equal(upper.parts[0].y, upper.parts[1].y, "parallel parts side by side");
  assert.ok(upper.parts[0].x < upper.parts[1].x);
  const lower = await shape("lower");
  assert.equal(lower.kind, "series");
  assert.deepEqual(lower.parts.map((p) => p.value), ["160R", "12k"]);
  assert.equal(lower.parts[0].x, lower.parts[1].x, "series parts one above the other");
  assert.ok(lower.parts[0].y < lower.parts[1].y);

  const band = await page.$eval("#plot svg", (svg) => {
    const box = (element) => {
      const { x, width } = element.getBBox();
      return { x, width, min: +element.dataset.min, max: +element.dataset.max };
    };
    return { window: box(svg.querySelector("rect.window")), worst: box(svg.querySelector('rect.worst[data-rank="1"]')) };
  });
  assert.deepEqual([band.worst.min, band.worst.max], [first.vout_min, first.vout_max]);
  assert.ok(band.window.min <= band.worst.min && band.worst.max <= band.window.max);
  assert.ok(band.window.x <= band.worst.x && band.worst.x + band.worst.width <= band.window.x + band.window.width);
  await page.context().close();
});

// A 555 timer's results: a table of many columns, wider than a phone.
const astableLink = "?sub=timing&frequency=1k&duty=60%25&circuit=555&accuracy=8%25";
const astableArgs = ["timing", "--frequency", "1k", "--duty", "60%", "--circuit", "555", "--accuracy", "8%"];

test("on a phone's 390 px the form fits, the table scrolls in its box to its last column, and it works by keyboard", async () => {
  const page = await openPage("/" + astableLink, 390, { isMobile: true, hasTouch: true, viewport: { width: 390, height: 844 } });
  await page.waitForSelector("#results tbody tr");
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 390), "no sideways scrolling of the page");
  const outside = await page.$$eval("#query .field, #query input, #query select, .actions", (elements) =>
    elements.filter((e) => e.getBoundingClientRect().right > 390).map((e) => e.id || e.className));
  assert.deepEqual(outside, [], "parts of the form wider than the screen");
  assert.ok(await page.$eval("#results", (table) => table.parentElement.scrollWidth > table.parentElement.clientWidth), "the table is wider than its box");
  mkdirSync(output, { recursive: true });
  await page.screenshot({ path: join(output, "serve-phone.png"), fullPage: true });
  const last = page.locator("#results thead th:last-child");
  await last.scrollIntoViewIfNeeded();
  const box = await last.boundingBox();
  assert.ok(box.x >= 0 && box.x + box.width <= 390, JSON.stringify(box));

  // Sorting by a column's button and choosing a row, by keyboard only.
  await page.focus("#results thead th:nth-child(3) button");
  await page.keyboard.press("Enter");
  assert.equal(await page.getAttribute("#results thead th:nth-child(3)", "aria-sort"), "ascending");
  await page.focus("#results tbody tr:nth-child(2)");
  await page.keyboard.press("Enter");
  assert.equal(await page.getAttribute("#results tbody tr:nth-child(2)", "aria-selected"), "true");
  await page.context().close();
});

test("every other subcommand's link draws the command line's first networks whole, no label cut off, with worst-case bars", async () => {
  const cases = [
    ["?sub=regulator&vref=1.25&vout=5&accuracy=3%25", ["regulator", "--vref", "1.25", "--vout", "5", "--accuracy", "3%"]],
    ["?sub=timing&frequency=1k&duty=60%25&accuracy=8%25", ["timing", "--frequency", "1k", "--duty", "60%", "--accuracy", "8%"]],
    [astableLink, astableArgs],
    ["?sub=value&value=330n&capacitor=true", ["value", "330n", "--capacitor"]],
  ];
  for (const [link, args] of cases) {
    const results = JSON.parse(commandLine([...args, "--format", "json"]).out).results;
    const networks = Object.values(results[0]).filter((v) => v && typeof v === "object" && "text" in v).map((v) => v.text);
    const page = await openPage("/" + link);
    await page.waitForSelector("#circuit svg");
    const drawn = await page.$$eval("#circuit g.network", (groups) =>
      groups.map((g) => [...g.querySelectorAll("g.part")].map((p) => p.dataset.value)));
    assert.deepEqual(drawn.flat().sort(), networks.flatMap(partsOf).sort(), link);
    assert.deepEqual(await clippedLabels(page, "#circuit"), [], link);
    assert.deepEqual(await clippedLabels(page, "#plot"), [], link);
    assert.equal((await page.$$("#plot svg rect.worst")).length, Math.min(10, results.length), link);
    await page.context().close();
  }
});

test("a 555's drawing has RA, RB and C from VCC down to ground, between its pins", async () => {
  const first = JSON.parse(commandLine([...astableArgs, "--format", "json"]).out).results[0];
  const page = await openPage("/" + astableLink);
  await page.waitForSelector("#circuit svg");
  assert.equal(await page.textContent("#circuit-caption"), "Circuit of the chosen result");
  const chain = await page.$$eval("#circuit g.network", (groups) =>
    groups.map((g) => ({ role: g.dataset.role, parts: [...g.querySelectorAll("g.part")].map((p) => p.dataset.value), top: g.getBBox().y })));
  assert.deepEqual(chain.map((link) => [link.role, link.parts]), [["ra", partsOf(first.ra.text)], ["rb", partsOf(first.rb.text)], ["c", partsOf(first.c.text)]]);
  assert.ok(chain[0].top < chain[1].top && chain[1].top < chain[2].top, "one under the other");
  const labels = await page.$$eval("#circuit svg text", (texts) => texts.map((t) => t.textContent));
  for (const label of ["VCC", "DIS (pin 7)", "THR/TRIG (pins 6, 2)", "GND"]) assert.ok(labels.includes(label), label);
  // The capacitor is drawn as one, plates and no resistor's box.
  assert.equal(await page.$$eval('#circuit g.network[data-role="c"] rect', (boxes) => boxes.length), 0);
  // A regulator's pins are labelled whole, as each kind is built: a feedback pin Vref above ground,
  // a three-terminal regulator's adjust pin Vref below its output.
  for (const [query, pins] of [
    ["vref=1.25&vout=5&accuracy=3%25", ["Vout 5 V", "FB (Vref 1.25 V)"]],
    ["vref=1.25&vout=5&iadj=50u&accuracy=3%25", ["OUT 5 V", "ADJ (Vref 1.25 V below OUT)"]],
  ]) {
    const regulator = await openPage("/?sub=regulator&" + query);
    await regulator.waitForSelector("#circuit svg");
    const texts = await regulator.$$eval("#circuit svg text", (labels) => labels.map((t) => t.textContent));
    for (const pin of pins) assert.ok(texts.includes(pin), pin + " in " + texts.join(" | "));
    assert.deepEqual(await clippedLabels(regulator, "#circuit"), []);
    await regulator.context().close();
  }
  await page.context().close();
});

test("a value's table has its min before its max, in the value's unit, and its plot a worst-case bar a result", async () => {
  const args = ["value", "5k1", "--top", "4", "--accuracy", "1%"];
  const results = JSON.parse(commandLine([...args, "--format", "json"]).out).results;
  const printed = tableOfCommandLine(args);
  const page = await openPage("/?sub=value&value=5k1&top=4&accuracy=1%25");
  await page.waitForSelector("#results tbody tr");
  const columns = await page.$$eval("#results thead th", (cells) => cells.map((cell) => cell.textContent));
  assert.deepEqual(columns.slice(1, 6), ["network", "value", "error", "min", "max"]);
  // The command line's table: network, value, error, min and max, as it prints them.
  assert.deepEqual((await tableRows(page)).map((row) => row.slice(1, 6)), printed);
  assert.match(printed[0][3], / kΩ$/);
  const bars = await page.$$eval("#plot svg rect.worst", (rects) => rects.map((r) => [+r.dataset.min, +r.dataset.max, r.getBBox().width]));
  assert.deepEqual(bars.map(([min, max]) => [min, max]), results.map((r) => [r.min, r.max]));
  for (const [, , width] of bars) assert.ok(width > 1, "a bar as wide as its range");
  await page.context().close();
});

test("a board of a divider and a timer shows each line with its own columns, and its CSV is the command line's", async () => {
  // "=1+2" is a name a spreadsheet would compute: the command line's CSV guards it.
  const board = "a: divider --ratio 0.75 --accuracy 3%\nt: timing --frequency 1k --duty 60% --circuit 555 --accuracy 8%\n=1+2: divider --ratio 0.5 --accuracy 2%\n";
  const args = ["bom", "-", "--series", "E12", "--format"];
  const expected = JSON.parse(commandLine([...args, "json"], board).out);
  const page = await openPage();
  await page.click('nav button[data-sub="bom"]');
  await page.fill("#opt-board", board);
  await setField(page, "series", "E12");
  await page.click("#search");
  await page.waitForSelector("#tables table");
  const tables = await page.$$eval("#tables table", (elements) =>
    elements.map((table) => ({
      caption: table.caption.textContent,
      columns: [...table.tHead.rows[0].cells].map((cell) => cell.textContent),
      cells: [...table.tBodies[0].rows[0].cells].map((cell) => cell.textContent),
    })));
  assert.deepEqual(tables.map((t) => t.caption), expected.requirements.map((r) => `${r.name}: ${r.subcommand}`));
  for (const [table, requirement] of tables.map((t, i) => [t, expected.requirements[i]])) {
    const networks = Object.entries(requirement.result).filter(([, v]) => v && typeof v === "object" && "text" in v);
    for (const [key, network] of networks) assert.equal(table.cells[table.columns.indexOf(key)], network.text, `${table.caption} ${key}`);
    assert.deepEqual(table.cells.filter((cell) => cell === ""), [], `${table.caption}: a blank cell`);
  }
  // The divider's figures as the command line's table for its line prints them, a ratio's plain.
  const printed = commandLine(["bom", "-", "--series", "E12"], board).out.split("\n");
  const dividerRow = printed[printed.indexOf("a: divider") + 2].trim().split(/\s{2,}/);
  const divider = tables[0];
  const figures = ["upper", "lower", "vout", "vout_min", "vout_max", "worst_error", "rout"].map((key) => divider.cells[divider.columns.indexOf(key.replace(/_/g, " "))]);
  assert.deepEqual(figures, dividerRow);
  const timer = tables[1];
  for (const column of ["ra", "rb", "c", "t1", "t0", "frequency", "duty"]) assert.ok(timer.columns.includes(column), column);
  assert.equal(timer.cells[timer.columns.indexOf("frequency")].endsWith("Hz"), true);
  assert.match(await page.textContent("#shortfall"), new RegExp(`^${expected.bom.length} distinct values`));

  const csv = await downloaded(page, "#download-csv");
  assert.deepEqual(csv, commandLineBytes([...args, "csv"], board));
  assert.match(csv.toString("utf8"), /^requirement,ra,ra_value,ra_parts,rb,/m);
  assert.match(csv.toString("utf8"), /^'=1\+2,/m);

  // A board that fails: no table, and why for each requirement in the tool's words, the board
  // named as such.
  const failing = "a: divider --ratio 0.756 --accuracy 0.01%\nb: divider --ratio 0.75 --accuracy 0.01%\n";
  const why = commandLine([...args, "json"], failing);
  assert.equal(why.status, 1);
  await page.fill("#opt-board", failing);
  await page.click("#search");
  await page.waitForSelector("#tables table", { state: "detached" });
  assert.equal(await page.textContent("#shortfall"), "No result. " + why.err.replace(/^compcalc: \(standard input\):/gm, "board:").trimEnd());
  assert.ok(await page.isHidden(".drawings"));

  // A line the tool cannot read: its message beside the board, by the board's line.
  await page.fill("#opt-board", "a: divider --ratioo 0.75\n");
  await page.click("#search");
  await page.waitForSelector("#err-board:not(:empty)");
  assert.equal(await page.textContent("#err-board"), "board:1: divider: unknown option --ratioo (see compcalc divider --help)");
  await page.context().close();
});

test("the solve form takes formulas and targets one a line, and its command line gives the same report", async () => {
  const args = ["solve", "G = 1 + R2/R1", "S = R1 + R2", "--target", "G=3.2~2%", "--target", "S=50k~5%", "--series", "E12", "--format", "json"];
  const printed = commandLine(args).out;
  const expected = JSON.parse(printed);
  assert.ok(expected.results.length > 1);
  const first = expected.results[0];
  const page = await openPage();
  await openForm(page, "solve");
  await page.fill("#opt-formula", "G = 1 + R2/R1\nS = R1 + R2");
  await setField(page, "series", "E12");
  await page.fill("#opt-target", "G=3.2~2%\nS=50k~5%");
  // In a text of several lines Enter starts a line; Ctrl+Enter searches.
  await page.press("#opt-target", "Control+Enter");
  await page.waitForSelector("#results tbody tr");
  // Every row as the command line's table prints it, each target in its unit: G a plain number,
  // S=50k in ohms as a prefix alone names them.
  const printedTable = tableOfCommandLine(args.slice(0, -2));
  assert.equal(printedTable[0].length, 12);
  assert.deepEqual((await tableRows(page)).map((row) => row.slice(1, 13)), printedTable);
  assert.match(printedTable[0][7], / kΩ$/);

  // The command line beside the results prints the same report.
  const shown = await page.inputValue("#command");
  assert.equal(shown, "compcalc solve 'G = 1 + R2/R1' 'S = R1 + R2' --target 'G=3.2~2%' --target 'S=50k~5%' --series E12");
  const rerun = spawnSync("sh", ["-c", `"$0" ${shown.replace(/^compcalc /, "")} --format json`, program], { encoding: "utf8" });
  assert.equal(rerun.stdout, printed, rerun.stderr);

  // Each variable's network drawn, and a band per target with the first result's worst case.
  assert.deepEqual(await drawnNetworks(page), [["R1", partsOf(first.variables.R1.text)], ["R2", partsOf(first.variables.R2.text)]]);
  const bands = await page.$$eval("#plot svg", (svgs) =>
    svgs.map((svg) => {
      const data = (element) => [+element.dataset.min, +element.dataset.max];
      return { window: data(svg.querySelector("rect.window")), worst: data(svg.querySelector('rect.worst[data-rank="1"]')) };
    }));
  assert.deepEqual(bands.map((b) => b.worst), [[first.targets.G.min, first.targets.G.max], [first.targets.S.min, first.targets.S.max]]);
  for (const band of bands) assert.ok(band.window[0] <= band.worst[0] && band.worst[1] <= band.window[1], JSON.stringify(band));
  const axes = await page.$$eval("#plot svg", (svgs) => svgs.map((svg) => svg.querySelector("text[text-anchor=middle]").textContent));
  assert.deepEqual(axes, ["3.2", "50 kΩ"], "each target's axis in its unit");

  // Its link, on a phone's width: the same rows, the lines back in their fields.
  const linked = await openPage("/" + (await page.getAttribute("#link", "href")), 390);
  await linked.waitForSelector("#results tbody tr");
  assert.deepEqual(await tableRows(linked), await tableRows(page));
  assert.equal(await linked.inputValue("#opt-target"), "G=3.2~2%\nS=50k~5%");
  assert.ok(await linked.evaluate(() => document.documentElement.scrollWidth <= 390), "no sideways scrolling of the page");
  await linked.context().close();
  await page.context().close();
});

test("each circuit of check gives the command line's row and draws its networks", async () => {
  const page = await openPage();
  await openForm(page, "check", "divider");
  await page.fill("#opt-vin", "12");
  await page.fill("#opt-upper", "10k");
  await page.fill("#opt-lower", "4k7+(10k||22k)");
  await page.press("#opt-lower", "Enter");
  await page.waitForSelector("#circuit svg");
  const divider = JSON.parse(commandLine(["check", "divider", "--vin", "12", "--upper", "10k", "--lower", "4k7+(10k||22k)", "--format", "json"]).out);
  assert.deepEqual(await cellsOf(page, 0, ["upper", "lower", "vout"]), [
    divider.results[0].upper.text,
    divider.results[0].lower.text,
    Number(divider.results[0].vout.toPrecision(4)) + " V",
  ]);
  assert.equal(await page.textContent("#circuit-caption"), "Circuit of the chosen result");
  await page.context().close();

  const cases = [
    ["?sub=check%2Fregulator&vref=1.25&upper=3k&lower=1k", ["check", "regulator", "--vref", "1.25", "--upper", "3k", "--lower", "1k"]],
    ["?sub=check%2Ftiming&frequency=1k&duty=60%25&r1=10k&r0=6k8&c=100n", ["check", "timing", "--frequency", "1k", "--duty", "60%", "--r1", "10k", "--r0", "6k8", "--c", "100n"]],
  ];
  for (const [link, args] of cases) {
    const first = JSON.parse(commandLine([...args, "--format", "json"]).out).results[0];
    const networks = Object.entries(first).filter(([, v]) => v && typeof v === "object" && "text" in v);
    const linked = await openPage("/" + link);
    await linked.waitForSelector("#circuit svg");
    assert.equal(await linked.getAttribute(`#circuits button[data-form="${args[0]}/${args[1]}"]`, "aria-pressed"), "true", link);
    assert.deepEqual(
      (await drawnNetworks(linked)).map(([, parts]) => parts).flat().sort(),
      networks.flatMap(([, v]) => partsOf(v.text)).sort(),
      link,
    );
    assert.ok(await linked.$("#plot svg rect.worst"), link);
    await linked.context().close();
  }
});

test("a bad entry in the solve and check forms shows the tool's message beside its field", async () => {
  const cases = [
    [["solve"], { formula: "G = 1 + R2/", target: "G=2" }, "formula", ["solve", "G = 1 + R2/", "--target", "G=2"]],
    [["solve"], { formula: "G = 1 + R2/R1" }, "target", ["solve", "G = 1 + R2/R1"]],
    [["solve"], {}, "formula", ["solve"]],
    [["check", "divider"], { vin: "12", upper: "10k", lower: "4k7+" }, "lower", ["check", "divider", "--vin", "12", "--upper", "10k", "--lower", "4k7+"]],
    [["check", "timing"], { frequency: "1k", duty: "60%", r1: "10k", r0: "6k8" }, "c", ["check", "timing", "--frequency", "1k", "--duty", "60%", "--r1", "10k", "--r0", "6k8"]],
  ];
  const page = await openPage();
  for (const [form, values, field, args] of cases) {
    const run = commandLine(args);
    assert.equal(run.status, 2, args.join(" "));
    await openForm(page, ...form);
    for (const [name, value] of Object.entries(values)) await page.fill(`#opt-${name}`, value);
    await page.click("#search");
    await page.waitForSelector(`#err-${field}:not(:empty)`);
    assert.equal(await page.textContent(`#err-${field}`), run.err.replace(/^compcalc: /, "").trimEnd());
    assert.equal(await page.getAttribute(`#opt-${field}`, "aria-invalid"), "true");
    assert.equal(await page.evaluate(() => document.activeElement.id), `opt-${field}`, "the field has the focus");
    assert.equal(await page.textContent("#form-error"), "");
  }
  await page.context().close();
});

test("solve's template choice shows its formulas and its own options, and sends no other template's", async () => {
  const expected = JSON.parse(commandLine(["solve", "--template", "lowpass", "--corner", "1k", "--format", "json"]).out).results[0];
  // A link that names the form alone opens it, and searches nothing yet.
  const page = await openPage("/?sub=solve");
  await page.waitForLoadState("networkidle");
  assert.ok(await page.isHidden("#answer"));
  assert.deepEqual(await page.$$eval(".error", (errors) => errors.map((e) => e.textContent).filter(Boolean)), []);
  assert.ok(await page.isHidden("#opt-gain"));
  await page.selectOption("#opt-template", "noninverting");
  assert.ok(await page.isVisible("#opt-gain"));
  assert.ok(await page.isHidden("#opt-formula"));
  await page.fill("#opt-gain", "11");
  // Another template: its own option instead, and the gain typed before stays out of the request.
  await page.selectOption("#opt-template", "lowpass");
  assert.deepEqual([await page.isHidden("#opt-gain"), await page.isVisible("#opt-corner")], [true, true]);
  assert.equal(await page.textContent("#help-template"), "fc = 1/(2*pi*R*C)");
  await page.fill("#opt-corner", "1k");
  await page.press("#opt-corner", "Enter");
  await page.waitForSelector("#results tbody tr");
  assert.deepEqual(await cellsOf(page, 0, ["C", "R"]), [expected.variables.C.text, expected.variables.R.text]);
  // fc in hertz, as the formula makes it and the command line prints it, though the corner's
  // text names no unit.
  const printed = tableOfCommandLine(["solve", "--template", "lowpass", "--corner", "1k"]);
  assert.deepEqual((await tableRows(page)).map((row) => row.slice(1, 8)), printed);
  assert.match(printed[0][2], / Hz$/);
  assert.equal(await page.inputValue("#command"), "compcalc solve --template lowpass --corner 1k");
  await page.context().close();
});

test("fields are labelled in words with the flag beside them, choices are lists, and no field offers a file", async () => {
  const page = await openPage("/?sub=timing");
  const labelled = [
    ["Signal's frequency (Hz)", "frequency", "--frequency F"],
    ["Duty T1/(T1+T0) (%)", "duty", "--duty D"],
    ["Resistor tolerance (%)", "tolerance", "--tolerance PCT"],
    ["Own resistor stock", "values", "--values LIST"],
  ];
  for (const [label, name, flag] of labelled) {
    // The name a screen reader says is the label; the flag is the field's description.
    assert.equal(await page.getByLabel(label, { exact: true }).getAttribute("id"), `opt-${name}`, label);
    assert.equal(await page.textContent(`#flag-${name}`), flag);
    assert.ok((await page.getAttribute(`#opt-${name}`, "aria-describedby")).split(" ").includes(`flag-${name}`));
  }
  const choices = (name) => page.$$eval(`#opt-${name} option`, (options) => options.map((o) => [o.value, o.textContent]));
  assert.deepEqual(await choices("circuit"), [["", "default (steered)"], ["steered", "steered"], ["555", "555"]]);
  assert.deepEqual(await choices("rank"), [["", "default (simple)"], ["simple", "simple"], ["error", "error"]]);
  assert.deepEqual((await choices("series")).map(([value]) => value), ["", "E3", "E6", "E12", "E24", "E48", "E96", "E192"]);
  assert.equal((await choices("cap-series"))[0][1], "default (E6)");

  // No form of any subcommand offers @FILE, which the API does not read.
  for (const sub of await page.$$eval("#subcommands button", (buttons) => buttons.map((b) => b.dataset.sub))) {
    await page.click(`nav button[data-sub="${sub}"]`);
    for (const circuit of await page.$$eval("#circuits button", (buttons) => buttons.map((b) => b.dataset.form))) {
      await page.click(`#circuits button[data-form="${circuit}"]`);
      assert.doesNotMatch(await page.textContent("#query"), /@/, circuit);
    }
    assert.doesNotMatch(await page.textContent("#query"), /@/, sub);
  }
  await page.context().close();
});

test("a running search says so and can be cancelled", async () => {
  const page = await openPage();
  // The search's request is held, never answered, until the page gives it up.
  let arrived;
  const held = new Promise((resolve) => (arrived = resolve));
  await page.route(`${origin}/api/divider`, (route) => arrived(route));
  await submitDivider(page, { vin: "12", vout: "3.3" });
  const route = await held;
  // A predicate of our own would be evaluated as a string, which the page's policy forbids.
  await page.locator("#status", { hasText: "Searching…" }).waitFor();
  assert.ok(await page.isVisible("#cancel"));
  assert.ok(await page.isDisabled("#search"));
  await page.click("#cancel");
  await page.locator("#status", { hasText: "Search cancelled." }).waitFor();
  assert.ok(await page.isHidden("#cancel"));
  assert.ok(await page.isEnabled("#search"));
  assert.ok(await page.isHidden("#answer"));
  assert.equal(await page.textContent("#form-error"), "");
  // The page gave the request up already.
  await route.abort().catch(() => {});
  await page.context().close();
});

test("without JavaScript the page says what it needs instead of an empty form", async () => {
  const page = await openPage("/", 1200, { javaScriptEnabled: false });
  assert.match(await page.textContent(".noscript"), /JavaScript/);
  assert.ok(await page.isVisible(".noscript"));
  assert.ok(await page.isHidden("#query"));
  await page.context().close();
});
