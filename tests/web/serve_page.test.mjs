// compcalc serve's page in the system's headless Chromium: the real program on a free loopback
// port, its form, table, drawings and link against the command line's own answers. Any request
// that would leave the server fails the test.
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
function commandLine(args) {
  const run = spawnSync(program, args, { encoding: "utf8" });
  return { status: run.status, out: run.stdout, err: run.stderr };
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

async function openPage(path = "/", width = 1200) {
  const context = await browser.newContext({ viewport: { width, height: 900 }, acceptDownloads: true });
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

async function submitDivider(page, values) {
  await page.click('nav button[data-sub="divider"]');
  for (const [name, value] of Object.entries(values)) await page.fill(`#opt-${name}`, value);
  await page.press("#opt-vin", "Enter");
}

const tableRows = (page) =>
  page.$$eval("#results tbody tr", (rows) => rows.map((row) => [...row.cells].map((cell) => cell.textContent)));

const columnIndex = (page, name) =>
  page.$$eval("#results thead th", (cells, wanted) => cells.findIndex((cell) => cell.textContent.trim() === wanted), name);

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

  // The JSON download is the report as the command line prints it.
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download-json")]);
  assert.equal(readFileSync(await download.path(), "utf8"), commandLine(queryArgs).out);
  const [csv] = await Promise.all([page.waitForEvent("download"), page.click("#download-csv")]);
  const csvLines = readFileSync(await csv.path(), "utf8").trimEnd().split("\n");
  assert.equal(csvLines.length, expected.length + 1);
  assert.ok(csvLines[1].startsWith(`${expected[0].upper.text},${expected[0].lower.text},${expected[0].vout},`), csvLines[1]);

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
  await page.waitForFunction(() => document.getElementById("err-vin").textContent !== "");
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

test("the page fits a phone's 375 px width and is usable by keyboard", async () => {
  const page = await openPage("/", 375);
  await page.click('nav button[data-sub="divider"]');
  await page.fill("#opt-vin", "5");
  await page.fill("#opt-vout", "1.8");
  await page.keyboard.press("Enter");
  await page.waitForSelector("#results tbody tr");
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 375), "no sideways scrolling of the page");
  // Sorting by a column's button and choosing a row, by keyboard only.
  await page.focus("#results thead th:nth-child(3) button");
  await page.keyboard.press("Enter");
  assert.equal(await page.getAttribute("#results thead th:nth-child(3)", "aria-sort"), "ascending");
  await page.focus("#results tbody tr:nth-child(2)");
  await page.keyboard.press("Enter");
  assert.equal(await page.getAttribute("#results tbody tr:nth-child(2)", "aria-selected"), "true");
  await page.context().close();
});

test("every other subcommand's link shows the command line's first networks and draws them", async () => {
  const cases = [
    ["?sub=regulator&vref=1.25&vout=5&accuracy=3%25", ["regulator", "--vref", "1.25", "--vout", "5", "--accuracy", "3%"]],
    ["?sub=timing&frequency=1k&duty=60%25&accuracy=8%25", ["timing", "--frequency", "1k", "--duty", "60%", "--accuracy", "8%"]],
    ["?sub=value&value=330n&capacitor=true", ["value", "330n", "--capacitor"]],
  ];
  for (const [link, args] of cases) {
    const first = JSON.parse(commandLine([...args, "--format", "json"]).out).results[0];
    const networks = Object.values(first).filter((v) => v && typeof v === "object" && "text" in v).map((v) => v.text);
    const page = await openPage("/" + link);
    await page.waitForSelector("#circuit svg");
    const drawn = await page.$$eval("#circuit g.network", (groups) =>
      groups.map((g) => [...g.querySelectorAll("g.part")].map((p) => p.dataset.value)));
    assert.deepEqual(drawn.flat().sort(), networks.flatMap((t) => t.split(/\|\||\+|[()]/).filter(Boolean)).sort(), link);
    assert.ok(await page.$("#plot svg circle.nominal"), link);
    await page.context().close();
  }
});

test("a board typed into the bom form gives the command line's board", async () => {
  const board = "a: divider --ratio 0.756 --accuracy 3%\nb: divider --ratio 0.75 --accuracy 3%\n";
  const expected = JSON.parse(spawnSync(program, ["bom", "-", "--series", "E12", "--format", "json"], { input: board, encoding: "utf8" }).stdout);
  const page = await openPage();
  await page.click('nav button[data-sub="bom"]');
  await page.fill("#opt-board", board);
  await page.fill("#opt-series", "E12");
  await page.click("#search");
  await page.waitForSelector("#results tbody tr");
  const rows = await tableRows(page);
  const upper = await columnIndex(page, "upper");
  assert.deepEqual(rows.map((row) => [row[1], row[upper]]), expected.requirements.map((r) => [r.name, r.result.upper.text]));
  assert.match(await page.textContent("#shortfall"), new RegExp(`^${expected.bom.length} distinct values`));

  // A board that fails: no table, and why for each requirement in the tool's words.
  const failing = "a: divider --ratio 0.756 --accuracy 0.01%\nb: divider --ratio 0.75 --accuracy 0.01%\n";
  const why = spawnSync(program, ["bom", "-", "--series", "E12", "--format", "json"], { input: failing, encoding: "utf8" });
  assert.equal(why.status, 1);
  await page.fill("#opt-board", failing);
  await page.click("#search");
  await page.waitForSelector("#results tbody tr", { state: "detached" });
  assert.equal(await page.textContent("#shortfall"), "No result. " + why.stderr.replace(/^compcalc: /gm, "").trimEnd());
  assert.ok(await page.isHidden(".drawings"));
  await page.context().close();
});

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

test("the solve form takes formulas and targets one a line, and its command line gives the same report", async () => {
  const args = ["solve", "G = 1 + R2/R1", "S = R1 + R2", "--target", "G=3.2~2%", "--target", "S=50k~5%", "--series", "E12", "--format", "json"];
  const printed = commandLine(args).out;
  const expected = JSON.parse(printed);
  assert.ok(expected.results.length > 1);
  const first = expected.results[0];
  const page = await openPage();
  await openForm(page, "solve");
  await page.fill("#opt-formula", "G = 1 + R2/R1\nS = R1 + R2");
  await page.fill("#opt-series", "E12");
  await page.fill("#opt-target", "G=3.2~2%\nS=50k~5%");
  // In a text of several lines Enter starts a line; Ctrl+Enter searches.
  await page.press("#opt-target", "Control+Enter");
  await page.waitForSelector("#results tbody tr");
  assert.equal((await tableRows(page)).length, expected.results.length);
  assert.deepEqual(await cellsOf(page, 0, ["R1", "R2", "G worst"]), [
    first.variables.R1.text,
    first.variables.R2.text,
    (first.targets.G.worst_error * 100).toFixed(3) + " %",
  ]);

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

  // Its link, on a phone's width: the same rows, the lines back in their fields.
  const linked = await openPage("/" + (await page.getAttribute("#link", "href")), 375);
  await linked.waitForSelector("#results tbody tr");
  assert.deepEqual(await tableRows(linked), await tableRows(page));
  assert.equal(await linked.inputValue("#opt-target"), "G=3.2~2%\nS=50k~5%");
  assert.ok(await linked.evaluate(() => document.documentElement.scrollWidth <= 375), "no sideways scrolling of the page");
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
  const expected = JSON.parse(commandLine(["solve", "--template", "lowpass", "--corner", "1kHz", "--format", "json"]).out).results[0];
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
  await page.fill("#opt-corner", "1kHz");
  await page.press("#opt-corner", "Enter");
  await page.waitForSelector("#results tbody tr");
  assert.deepEqual(await cellsOf(page, 0, ["C", "R"]), [expected.variables.C.text, expected.variables.R.text]);
  assert.equal(await page.inputValue("#command"), "compcalc solve --template lowpass --corner 1kHz");
  await page.context().close();
});
