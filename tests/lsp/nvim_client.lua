-- Neovim's own LSP client against `tarnbrook-cli lsp`: open a Guide, receive its findings, go to a definition,
-- complete a node name, rename a node, type a dangling link, shut down. Run headless:
--   TB_CLI=.../tarnbrook-cli TB_GUIDE=.../knloader.gde nvim --headless --clean -c "luafile tests/lsp/nvim_client.lua"
-- Ends with exit code 0 when every step worked, 1 with the failing step on stderr otherwise.
local function run()
  local cli, guide = os.getenv("TB_CLI"), os.getenv("TB_GUIDE")
  vim.cmd("edit " .. vim.fn.fnameescape(guide))
  local buf = vim.api.nvim_get_current_buf()
  vim.bo[buf].readonly = false -- the corpus file is read-only; the test never writes it
  local id = vim.lsp.start_client({ name = "tarnbrook", cmd = { cli, "lsp" }, root_dir = vim.fn.fnamemodify(guide, ":h") })
  assert(id, "the server did not start")
  assert(vim.lsp.buf_attach_client(buf, id), "could not attach")
  local client = vim.lsp.get_client_by_id(id)
  assert(vim.wait(20000, function() return client.initialized end), "no answer to initialize")

  local function findings(test)
    return vim.wait(20000, function()
      for _, d in ipairs(vim.diagnostic.get(buf)) do
        if test(d) then return true end
      end
      return false
    end)
  end
  assert(findings(function(d) return d.message:find("wider than 80", 1, true) and d.lnum == 264 end), "no wide line finding")

  local lines = vim.api.nvim_buf_get_lines(buf, 0, -1, false)
  local linkLine, nodeLine
  for i, l in ipairs(lines) do
    if not linkLine and l:find("LINK COPYRIGHT", 1, true) then linkLine = i - 1 end
    if not nodeLine and l:lower():find("^@node copyright") then nodeLine = i - 1 end
  end
  local col = lines[linkLine + 1]:find("LINK COPYRIGHT", 1, true) + 6
  local at = { textDocument = { uri = vim.uri_from_bufnr(buf) }, position = { line = linkLine, character = col } }

  local def = client.request_sync("textDocument/definition", at, 10000, buf)
  assert(def and def.result and def.result.range.start.line == nodeLine, "definition: " .. vim.inspect(def))

  local completion = client.request_sync("textDocument/completion",
    { textDocument = at.textDocument, position = { line = linkLine, character = col - 1 } }, 10000, buf)
  local labels = {}
  for _, item in ipairs(completion.result.items) do labels[item.label] = true end
  assert(labels["REQUIREMENTS"], "completion: " .. vim.inspect(completion.result))

  local rename = client.request_sync("textDocument/rename",
    vim.tbl_extend("force", at, { newName = "Legal_Notes" }), 10000, buf)
  assert(rename and rename.result, "rename: " .. vim.inspect(rename))
  vim.lsp.util.apply_workspace_edit(rename.result, client.offset_encoding)
  assert(vim.api.nvim_buf_get_lines(buf, nodeLine, nodeLine + 1, false)[1]:find("Legal_Notes", 1, true),
    "the rename did not reach the @NODE line")
  local taken = client.request_sync("textDocument/rename",
    vim.tbl_extend("force", at, { newName = "requirements" }), 10000, buf)
  assert(taken.err and taken.err.message:find("already exists", 1, true), "rename onto a taken name: " .. vim.inspect(taken))

  -- Typing: Neovim sends the change incrementally; the new link leads nowhere.
  vim.api.nvim_buf_set_lines(buf, linkLine, linkLine, false, { '@{"x" LINK Nowhere}' })
  assert(findings(function(d) return d.message == 'link names no node: "Nowhere"' and d.lnum == linkLine end),
    "no finding for the dangling link: " .. vim.inspect(vim.diagnostic.get(buf)))

  client.stop()
  assert(vim.wait(20000, function() return client.is_stopped() end), "the server did not stop")
end

local ok, err = pcall(run)
if ok then
  io.stdout:write("nvim: all requests answered\n")
  vim.cmd("qa!")
else
  io.stderr:write("nvim client test failed: " .. tostring(err) .. "\n")
  vim.cmd("cq")
end
