// End-to-end test of `tarnbrook-cli lsp` with the protocol libraries VS Code's language client is built on
// (vscode-jsonrpc, vscode-languageserver-protocol). Usage: node test/e2e.mjs TARNBROOK_CLI CORPUS_DIR
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import assert from "node:assert/strict";
import { pathToFileURL } from "node:url";
import * as rpc from "vscode-jsonrpc/node.js";
import * as lsp from "vscode-languageserver-protocol";

const [cli, corpus] = process.argv.slice(2);
if (!cli || !corpus) {
  console.error("usage: node test/e2e.mjs TARNBROOK_CLI CORPUS_DIR");
  process.exit(2);
}

function start() {
  const child = spawn(cli, ["lsp"], { stdio: ["pipe", "pipe", "inherit"] });
  const connection = rpc.createMessageConnection(
    new rpc.StreamMessageReader(child.stdout),
    new rpc.StreamMessageWriter(child.stdin)
  );
  const diagnostics = new Map(); // uri -> list of waiting resolvers and the last list
  const waiting = [];
  connection.onNotification(lsp.PublishDiagnosticsNotification.type, (p) => {
    diagnostics.set(p.uri, p.diagnostics);
    for (const w of waiting.splice(0)) w();
  });
  connection.listen();
  // The next publication for uri that satisfies test.
  const nextDiagnostics = (uri, test = () => true) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no diagnostics for ${uri}`)), 20000);
      const check = () => {
        const d = diagnostics.get(uri);
        if (d && test(d)) {
          clearTimeout(timer);
          resolve(d);
        } else waiting.push(check);
      };
      diagnostics.delete(uri);
      waiting.push(check);
    });
  const exited = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  return { child, connection, nextDiagnostics, exited };
}

async function expectError(promise, code, what) {
  try {
    await promise;
  } catch (e) {
    assert.equal(e.code, code, `${what}: ${e.message}`);
    return e;
  }
  assert.fail(`${what}: no error`);
}

const { child, connection, nextDiagnostics, exited } = start();

// Before initialisation every request is refused.
await expectError(
  connection.sendRequest(lsp.HoverRequest.type, { textDocument: { uri: "file:///x.gde" }, position: { line: 0, character: 0 } }),
  lsp.ErrorCodes.ServerNotInitialized,
  "request before initialize"
);

const init = await connection.sendRequest(lsp.InitializeRequest.type, {
  processId: process.pid,
  rootUri: null,
  capabilities: {},
});
const caps = init.capabilities;
assert.equal(caps.textDocumentSync.change, lsp.TextDocumentSyncKind.Incremental);
for (const c of ["definitionProvider", "referencesProvider", "renameProvider", "completionProvider", "hoverProvider",
  "documentSymbolProvider", "foldingRangeProvider", "documentLinkProvider", "semanticTokensProvider", "codeActionProvider"])
  assert.ok(caps[c], c);
await connection.sendNotification(lsp.InitializedNotification.type, {});

await expectError(connection.sendRequest("tarnbrook/nothing", {}), lsp.ErrorCodes.MethodNotFound, "unknown method");

// A real Guide: its @DATE finding, a link to follow, a node to rename.
const path = `${corpus}/guides/kounch-knloader_en.gde`;
const uri = pathToFileURL(path).href;
const text = readFileSync(path, "latin1");
const lines = text.split(/\r\n|\n|\r/);
let diags = nextDiagnostics(uri);
await connection.sendNotification(lsp.DidOpenTextDocumentNotification.type, {
  textDocument: { uri, languageId: "guide", version: 1, text },
});
let got = await diags;
const wide = got.find((d) => d.message.includes("wider than 80 columns"));
assert.ok(wide, "the wide line finding");
assert.equal(wide.severity, lsp.DiagnosticSeverity.Warning);
assert.equal(wide.range.start.line, 264);

const linkLine = lines.findIndex((l) => l.includes("LINK COPYRIGHT"));
const nodeLine = lines.findIndex((l) => /^@node COPYRIGHT/i.test(l));
const at = { line: linkLine, character: lines[linkLine].indexOf("LINK COPYRIGHT") + 7 };
const def = await connection.sendRequest(lsp.DefinitionRequest.type, { textDocument: { uri }, position: at });
assert.equal(def.uri, uri);
assert.equal(def.range.start.line, nodeLine);

const refs = await connection.sendRequest(lsp.ReferencesRequest.type, {
  textDocument: { uri }, position: at, context: { includeDeclaration: true },
});
const named = lines.filter((l) => /LINK COPYRIGHT\}|^@(next|prev|toc) COPYRIGHT\s*$|^@node COPYRIGHT\s*$/i.test(l)).length;
assert.equal(refs.length, named);

const rename = await connection.sendRequest(lsp.RenameRequest.type, { textDocument: { uri }, position: at, newName: "Legal Notes" });
const edits = rename.changes[uri];
assert.equal(edits.length, named);
assert.ok(edits.every((e) => e.newText === "Legal_Notes"));
assert.ok(edits.some((e) => e.range.start.line === nodeLine));
// Taken, as the reader compares: letter case and "_" for a space do not count.
const taken = await expectError(
  connection.sendRequest(lsp.RenameRequest.type, { textDocument: { uri }, position: at, newName: "requirements" }),
  lsp.LSPErrorCodes.RequestFailed, "rename onto a taken name");
assert.match(taken.message, /already exists/);

// Completion: node names after LINK, directives after "@", codes after "@{".
const complete = async (line, character) =>
  (await connection.sendRequest(lsp.CompletionRequest.type, { textDocument: { uri }, position: { line, character } })).items.map((i) => i.label);
const linkEnd = lines[linkLine].indexOf("LINK ") + 5;
assert.ok((await complete(linkLine, linkEnd)).includes("REQUIREMENTS"));

// Typing: a new line with a link to nowhere, sent as an incremental change.
diags = nextDiagnostics(uri, (d) => d.some((x) => x.message.includes("Nowhere")));
await connection.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
  textDocument: { uri, version: 2 },
  contentChanges: [{ range: { start: { line: linkLine, character: 0 }, end: { line: linkLine, character: 0 } }, text: '@{"x" LINK Nowhere}\n@{\n@\n' }],
});
got = await diags;
const dangling = got.find((d) => d.message === 'link names no node: "Nowhere"');
assert.ok(dangling);
assert.equal(dangling.range.start.line, linkLine);
assert.deepEqual(dangling.range.start.character, 11);
assert.ok((await complete(linkLine + 1, 2)).includes("h1"));
assert.ok((await complete(linkLine + 2, 1)).includes("@NEXT"));

const actions = await connection.sendRequest(lsp.CodeActionRequest.type, {
  textDocument: { uri }, range: dangling.range, context: { diagnostics: [dangling] },
});
const create = actions.find((a) => a.title === 'Create node "Nowhere"');
assert.ok(create, JSON.stringify(actions));
assert.match(create.edit.changes[uri][0].newText, /^\n?@NODE Nowhere\n/);

const hover = await connection.sendRequest(lsp.HoverRequest.type, { textDocument: { uri }, position: { line: linkLine + 3, character: at.character } });
assert.match(hover.contents.value, /^Node "COPYRIGHT"/);

const symbols = await connection.sendRequest(lsp.DocumentSymbolRequest.type, { textDocument: { uri } });
assert.deepEqual(symbols.map((s) => s.name), lines.filter((l) => /^@node /i.test(l)).map((l) => l.slice(6).trim()));
const folds = await connection.sendRequest(lsp.FoldingRangeRequest.type, { textDocument: { uri } });
assert.equal(folds.length, symbols.length);
const links = await connection.sendRequest(lsp.DocumentLinkRequest.type, { textDocument: { uri } });
assert.ok(links.some((l) => l.target === "https://kounch.github.io/knloader/"));
const tokens = await connection.sendRequest(lsp.SemanticTokensRequest.type, { textDocument: { uri } });
assert.equal(tokens.data.length % 5, 0);
assert.ok(tokens.data.length > 0);

await connection.sendRequest(lsp.ShutdownRequest.type);
await connection.sendNotification(lsp.ExitNotification.type);
assert.equal(await exited, 0);
connection.dispose();
console.log("e2e: all requests answered");
