// The smoke test's eyes and hands on the Mac (JavaScript for Automation, run by osascript): reads
// the dialogs of a running program through System Events' accessibility interface, presses their
// buttons, and asks Launch Services about applications. tools/mac/smoke.sh calls it; every call is
// short and the caller bounds it in time.
//
//   osascript -l JavaScript tools/mac/dialogs.js COMMAND [ARGUMENT...]
//
// Commands, each printing lines of tab-separated fields (line breaks inside a text are written as
// the two characters \n):
//   probe                      "ok" (and a note), or the reason UI scripting is refused
//   windows BUNDLE_ID          per window of the process: "window NAME X,Y,W,H", then
//                              "text VALUE" per static text and "button NAME" per button (the
//                              window's own, and its default and cancel buttons wherever they are)
//   press BUNDLE_ID NAME       presses the button NAME in a window of the process (a button of
//                              the window itself, or its default or cancel button) with the
//                              accessibility action AXPress: "pressed"
//   screen                     "process NAME BUNDLE_ID" and its windows, for every process with a
//                              window (what is in front when the expected dialog is not)
//   apps BUNDLE_ID             the path of every application Launch Services knows by BUNDLE_ID
//   running BUNDLE_ID          "PID PATH" per running application with BUNDLE_ID

ObjC.import("AppKit");
ObjC.import("ApplicationServices");

function clean(value) {
  if (value === null || value === undefined) return "";
  return String(value).replace(/\t/g, " ").replace(/\r?\n/g, "\\n");
}

// An attribute that a UI element may lack: its value, or "" when reading it fails.
function attribute(element, name) {
  try {
    return element[name]();
  } catch (error) {
    return "";
  }
}

function processesOf(bundleId) {
  return Application("System Events").processes.whose({ bundleIdentifier: bundleId })();
}

// A window's default and cancel buttons, which the window names itself (its AXDefaultButton and
// AXCancelButton attributes): found without walking the window's contents, which in an open panel
// is a whole file browser, slower to walk than a call may take.
function keyButtons(window) {
  const buttons = [];
  for (const name of ["AXDefaultButton", "AXCancelButton"]) {
    try {
      const button = window.attributes.byName(name).value();
      if (button !== null && button !== undefined) buttons.push(button);
    } catch (error) {
      // The window has no such button.
    }
  }
  return buttons;
}

// An alert's buttons are the window's own; a panel nests its buttons in groups, and may have
// buttons of its own as well (a sidebar's, a toolbar's), so its default and cancel buttons are
// always added, wherever they sit, unless a button of the same name is already there.
function buttonsOf(window) {
  const buttons = window.buttons();
  const names = new Set(buttons.map((button) => attribute(button, "name")));
  for (const button of keyButtons(window)) {
    const name = attribute(button, "name");
    if (!names.has(name)) {
      names.add(name);
      buttons.push(button);
    }
  }
  return buttons;
}

function describeWindow(window) {
  const position = attribute(window, "position") || [0, 0];
  const size = attribute(window, "size") || [0, 0];
  const geometry = [...position, ...size].map(Math.round).join(",");
  const lines = [["window", clean(attribute(window, "name")), geometry].join("\t")];
  for (const text of window.staticTexts()) lines.push(`text\t${clean(attribute(text, "value"))}`);
  for (const button of buttonsOf(window)) lines.push(`button\t${clean(attribute(button, "name"))}`);
  return lines;
}

function windowsOf(bundleId) {
  return processesOf(bundleId).flatMap((process) => process.windows().flatMap(describeWindow));
}

function press(bundleId, name) {
  for (const process of processesOf(bundleId)) {
    for (const window of process.windows()) {
      const button = buttonsOf(window).find((candidate) => attribute(candidate, "name") === name);
      if (button !== undefined) {
        button.actions.byName("AXPress").perform();
        return ["pressed"];
      }
    }
  }
  throw new Error(`no button "${name}" in a window of ${bundleId}`);
}

function screen() {
  const lines = [];
  for (const process of Application("System Events").applicationProcesses()) {
    const windows = attribute(process, "windows") || [];
    if (windows.length === 0) continue;
    lines.push(["process", clean(attribute(process, "name")), clean(attribute(process, "bundleIdentifier"))].join("\t"));
    for (const window of windows) lines.push(...describeWindow(window));
  }
  return lines;
}

// UI scripting needs two permissions of the program that runs this script (osascript, or the
// terminal or agent it runs under): Automation of System Events and Accessibility.
function probe() {
  try {
    // The Dock always runs in a login session and always has UI elements: reading them needs both.
    const events = Application("System Events");
    const dock = events.processes.whose({ name: "Dock" })();
    const targets = dock.length > 0 ? dock : events.applicationProcesses.whose({ frontmost: true })();
    targets.forEach((process) => process.uiElements());
  } catch (error) {
    if (error.errorNumber === -1743) return ["no-automation\tnot allowed to send Apple events to System Events"];
    return [`no-accessibility\t${clean(error.message)} (${error.errorNumber})`];
  }
  // System Events answered, which is what counts; osascript's own accessibility trust is only
  // reported, as a clue when a later call is refused, and a failure to ask is reported too.
  try {
    return [$.AXIsProcessTrusted() ? "ok" : "ok\tnote: AXIsProcessTrusted() is false"];
  } catch (error) {
    return [`ok\tnote: AXIsProcessTrusted() could not be asked: ${clean(error.message)}`];
  }
}

function applicationPaths(bundleId) {
  const workspace = $.NSWorkspace.sharedWorkspace;
  let urls;
  try {
    urls = workspace.URLsForApplicationsWithBundleIdentifier(bundleId);  // macOS 12 and later
  } catch (error) {
    const url = workspace.URLForApplicationWithBundleIdentifier(bundleId);
    return url.isNil() ? [] : [url.path.js];
  }
  const paths = [];
  for (let i = 0; i < urls.count; ++i) paths.push(urls.objectAtIndex(i).path.js);
  return paths;
}

function runningApplications(bundleId) {
  const running = $.NSRunningApplication.runningApplicationsWithBundleIdentifier(bundleId);
  const lines = [];
  for (let i = 0; i < running.count; ++i) {
    const application = running.objectAtIndex(i);
    const path = application.bundleURL.isNil() ? "" : application.bundleURL.path.js;
    lines.push(`${application.processIdentifier}\t${clean(path)}`);
  }
  return lines;
}

const kCommands = {
  probe: { arguments: 0, run: () => probe() },
  windows: { arguments: 1, run: (argv) => windowsOf(argv[0]) },
  press: { arguments: 2, run: (argv) => press(argv[0], argv[1]) },
  screen: { arguments: 0, run: () => screen() },
  apps: { arguments: 1, run: (argv) => applicationPaths(argv[0]) },
  running: { arguments: 1, run: (argv) => runningApplications(argv[0]) },
};

// eslint-disable-next-line no-unused-vars -- osascript calls run with the arguments
function run(argv) {
  const command = kCommands[argv[0]];
  if (command === undefined || argv.length !== command.arguments + 1) {
    throw new Error(`usage: dialogs.js ${Object.keys(kCommands).join("|")} [ARGUMENT...]`);
  }
  return command.run(argv.slice(1)).join("\n");
}
