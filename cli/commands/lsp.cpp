// lsp: the Guide language server on standard input and output (lsp/server.h), for editors that speak the
// Language Server Protocol.
#include "cli/cli.h"
#include "lsp/server.h"

namespace {

int Lsp(const cli::Options& o)
{
    if (!o.args.isEmpty())
        throw cli::Failure("usage: tarnbrook-cli lsp [--stdio]");
    return lsp::RunStdio();
}

} // namespace

TB_CLI_COMMAND("lsp", "lsp [--stdio]",
               "serve the Language Server Protocol on standard input and output, for text editors", {}, Lsp);
