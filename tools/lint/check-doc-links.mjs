// Checks the links of this project's documents: every link in README.md and docs/*.md (or in the
// files named) is relative and leads to a file or folder of the tree, and every anchor to a
// heading of the Markdown file it names (or to a line of another file, #L12 or #L12-L20).
// Web addresses (a scheme such as https:) are not followed. Prints one line per finding,
// "file:line: message", and exits 1 on any finding, 2 when a named file cannot be read.
// Uses node's standard library only.
//
//   node tools/lint/check-doc-links.mjs [FILE...]
//   node tools/lint/check-doc-links.mjs --fixtures DIR
//
// With --fixtures, each DIR/*.md plants broken links and names, in "<!-- expect: TEXT -->" lines,
// the findings it must give: each expected text must be among its findings and each finding must
// contain one of them, so that a checker that misses a fault, or reports a good link, fails.

import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import process from "node:process";

const kRoot = path.resolve(path.dirname(new URL(import.meta.url).pathname), "..", "..");

// The files and folders of the tree as git sees them: tracked, or new and not ignored. A link to
// a build product or to something ignored resolves on this machine only, never on a fresh clone.
function treeEntries() {
  let listing;
  try {
    listing = execFileSync("git", ["ls-files", "--cached", "--others", "--exclude-standard", "-z"], {
      cwd: kRoot,
      encoding: "utf8",
      stdio: ["ignore", "pipe", "ignore"],
      maxBuffer: 64 * 1024 * 1024,
    });
  } catch {
    return null; // not a git checkout: the file system alone decides
  }
  const entries = new Set([""]);
  for (const file of listing.split("\0").filter(Boolean)) {
    if (!existsSync(path.join(kRoot, file))) continue; // deleted in the work tree
    entries.add(file);
    for (let dir = path.posix.dirname(file); dir !== "."; dir = path.posix.dirname(dir)) {
      entries.add(dir);
    }
  }
  return entries;
}

// GitHub's anchor for a heading: its text as rendered (code spans, emphasis and links reduced to
// their text), in lower case, with punctuation dropped and each space made a hyphen; a repeated
// anchor gets -1, -2, ... in order.
function headingAnchors(text) {
  const anchors = new Set();
  const seen = new Map();
  for (const { line } of proseLines(text)) {
    const heading = /^ {0,3}#{1,6}[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$/.exec(line);
    if (heading === null) continue;
    const rendered = heading[1]
      .replace(/!?\[([^\]]*)\]\([^)]*\)/g, "$1")
      .replace(/`([^`]*)`/g, "$1")
      .replace(/<[^>]+>/g, "");
    const base = rendered
      .toLowerCase()
      .replace(/[^\p{L}\p{M}\p{N}\p{Pc} -]/gu, "")
      .replace(/ /g, "-");
    const count = seen.get(base) ?? 0;
    seen.set(base, count + 1);
    anchors.add(count === 0 ? base : `${base}-${count}`);
  }
  return anchors;
}

// The lines of a Markdown text outside fenced code blocks, each with its number.
function proseLines(text) {
  const lines = [];
  let fence = null;
  text.split("\n").forEach((line, index) => {
    const marker = /^ {0,3}(`{3,}|~{3,})/.exec(line);
    if (fence === null && marker !== null) {
      fence = marker[1];
    } else if (fence !== null) {
      if (marker !== null && marker[1][0] === fence[0] && marker[1].length >= fence.length) fence = null;
    } else {
      lines.push({ line, number: index + 1 });
    }
  });
  return lines;
}

// Every link target of a Markdown text: inline links and images, reference definitions, and the
// href or src of inline HTML; code spans hold none.
function linkTargets(text) {
  const targets = [];
  for (const { line, number } of proseLines(text)) {
    const prose = line.replace(/(`+)[^`]*?\1/g, "");
    for (const match of prose.matchAll(/\]\(\s*<?([^)\s>]*)>?(?:\s+"[^"]*")?\s*\)/g)) {
      targets.push({ target: match[1], line: number });
    }
    const definition = /^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+"[^"]*")?\s*$/.exec(prose);
    if (definition !== null) targets.push({ target: definition[1], line: number });
    for (const match of prose.matchAll(/\b(?:href|src)\s*=\s*"([^"]*)"/g)) {
      targets.push({ target: match[1], line: number });
    }
  }
  return targets;
}

function checkTarget(file, target, entries, anchorsOf) {
  if (/^[a-z][a-z0-9+.-]*:/i.test(target)) return null; // a web address or mailto:
  if (target === "") return "an empty link";
  const hash = target.indexOf("#");
  const pathPart = hash < 0 ? target : target.slice(0, hash);
  const anchor = hash < 0 ? null : decodeURIComponent(target.slice(hash + 1));
  if (pathPart.startsWith("/")) return `${target}: not relative (a link from the tree's root breaks outside GitHub)`;

  const resolved = pathPart === "" ? file : path.resolve(path.dirname(file), decodeURIComponent(pathPart));
  const inTree = path.relative(kRoot, resolved).split(path.sep).join("/");
  if (inTree.startsWith("..") || path.isAbsolute(inTree)) return `${target}: leads out of the tree`;
  const exists = entries === null ? existsSync(resolved) : entries.has(inTree);
  if (!exists) {
    return existsSync(resolved)
      ? `${target}: ${inTree} is not in the tree (ignored, or a build product)`
      : `${target}: no such file or folder (${inTree})`;
  }
  if (anchor === null) return null;

  if (statSync(resolved).isDirectory()) return `${target}: an anchor into a folder`;
  if (resolved.endsWith(".md")) {
    return anchorsOf(resolved).has(anchor) ? null : `${target}: no heading with the anchor #${anchor}`;
  }
  const lines = /^L(\d+)(?:-L(\d+))?$/.exec(anchor);
  if (lines === null) return `${target}: #${anchor} is no line (#L12 or #L12-L20) of a file that is not Markdown`;
  const count = readFileSync(resolved, "utf8").split("\n").length;
  const last = Number(lines[2] ?? lines[1]);
  return Number(lines[1]) >= 1 && Number(lines[1]) <= last && last <= count
    ? null
    : `${target}: ${inTree} has ${count} lines`;
}

function findings(files) {
  const entries = treeEntries();
  const anchorCache = new Map();
  const anchorsOf = (file) => {
    if (!anchorCache.has(file)) anchorCache.set(file, headingAnchors(readFileSync(file, "utf8")));
    return anchorCache.get(file);
  };
  const result = [];
  for (const name of files) {
    const file = path.resolve(name);
    let text;
    try {
      text = readFileSync(file, "utf8");
    } catch (error) {
      console.error(`${name}: cannot be read: ${error.message}`);
      process.exit(2);
    }
    for (const { target, line } of linkTargets(text)) {
      const problem = checkTarget(file, target, entries, anchorsOf);
      if (problem !== null) result.push(`${name}:${line}: ${problem}`);
    }
  }
  return result;
}

function defaultFiles() {
  const docs = path.join(kRoot, "docs");
  const inDocs = readdirSync(docs)
    .filter((name) => name.endsWith(".md"))
    .map((name) => path.join(docs, name));
  return [path.join(kRoot, "README.md"), ...inDocs].map((file) => path.relative(process.cwd(), file));
}

function checkFixtures(dir) {
  const fixtures = readdirSync(dir).filter((name) => name.endsWith(".md"));
  if (fixtures.length === 0) {
    console.error(`${dir} holds no fixture (*.md)`);
    return false;
  }
  let ok = true;
  for (const name of fixtures) {
    const fixture = path.join(dir, name);
    const expected = [...readFileSync(fixture, "utf8").matchAll(/^<!-- expect: (.*) -->$/gm)].map((m) => m[1]);
    const found = findings([fixture]);
    const fail = (message) => {
      console.error(`${fixture}: ${message}`);
      ok = false;
    };
    if (expected.length === 0) fail("names no expected finding (<!-- expect: ... -->)");
    for (const text of expected) {
      if (!found.some((finding) => finding.includes(text))) {
        fail(`the link check missed "${text}"; it said:\n${found.join("\n")}`);
      }
    }
    for (const finding of found) {
      if (!expected.some((text) => finding.includes(text))) fail(`gives a finding it does not expect: ${finding}`);
    }
  }
  return ok;
}

const args = process.argv.slice(2);
if (args[0] === "--fixtures") {
  process.exit(checkFixtures(args[1]) ? 0 : 1);
}
const found = findings(args.length > 0 ? args : defaultFiles());
for (const finding of found) console.log(finding);
process.exit(found.length > 0 ? 1 : 0);
