// Starts `tarnbrook-cli lsp` for Guide files and hands VS Code's requests to it.
import * as vscode from "vscode";
import { LanguageClient, LanguageClientOptions, ServerOptions } from "vscode-languageclient/node";

let client: LanguageClient | undefined;

export async function activate(context: vscode.ExtensionContext): Promise<void> {
  const config = vscode.workspace.getConfiguration("tarnbrook");
  const command = config.get<string>("serverPath") || "tarnbrook-cli";
  const server: ServerOptions = { command, args: ["lsp"] };
  const options: LanguageClientOptions = {
    documentSelector: [{ language: "guide" }],
    initializationOptions: { lenient: config.get<boolean>("lenient") ?? false },
  };
  client = new LanguageClient("tarnbrook", "Tarnbrook Guide", server, options);
  context.subscriptions.push(
    vscode.workspace.onDidChangeConfiguration(async (e) => {
      if (e.affectsConfiguration("tarnbrook") && client) {
        await client.restart();
      }
    })
  );
  try {
    await client.start();
  } catch (e) {
    vscode.window.showErrorMessage(
      `Tarnbrook: could not start "${command} lsp" (${e}). Set tarnbrook.serverPath to the tarnbrook-cli program.`
    );
  }
}

export async function deactivate(): Promise<void> {
  await client?.stop();
}
