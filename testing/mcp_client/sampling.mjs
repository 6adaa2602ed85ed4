// Calls tools in one MCP session of a client that offers sampling, for the C++ tests.
// Usage: node sampling.mjs <port>   with {"calls": [{"name", "arguments"}], "replies": [...]} on standard input;
//        node sampling.mjs --bridge <tolvo-bridge> <APPDATA>   the same through the bridge over stdio.
// Each sampling request the server sends takes the next reply, in order:
//   {"text": "..."}               answered with that text
//   {"content": {...}}            answered with that content block (an image, say)
//   {"error": {"code", "message"}} answered with a JSON-RPC error
//   {"hang": true}                never answered
// The calls start once the client's event stream is open, as server requests travel on it; through
// the bridge, once a tools/list_changed notification came (the test sends it when the bridge's
// stream is open).
// Prints {"results": [{"text", "isError"} | {"rpcError"}], "samplingRequests": [params...]}.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import {
  CreateMessageRequestSchema,
  McpError,
  ToolListChangedNotificationSchema,
} from "@modelcontextprotocol/sdk/types.js";

const args = process.argv.slice(2);
const throughBridge = args[0] === "--bridge";
const chunks = [];
for await (const chunk of process.stdin) chunks.push(chunk);
const input = JSON.parse(Buffer.concat(chunks).toString("utf8") || "{}");
const replies = [...(input.replies ?? [])];
const out = { results: [], samplingRequests: [] };

let streamOpened;
const streamOpen = new Promise((resolve) => (streamOpened = resolve));
const watchingFetch = async (url, init) => {
  const response = await fetch(url, init);
  if ((init?.method ?? "GET") === "GET" && response.ok) streamOpened();
  return response;
};

try {
  const client = new Client({ name: "sdk-sampling", version: "1.0.0" }, { capabilities: { sampling: {} } });
  client.setRequestHandler(CreateMessageRequestSchema, async (request) => {
    out.samplingRequests.push(request.params);
    const reply = replies.shift() ?? { hang: true };
    if (reply.hang) return new Promise(() => {});
    if (reply.error) throw new McpError(reply.error.code, reply.error.message);
    const content = reply.content ?? { type: "text", text: reply.text ?? "" };
    return { model: "test-model", role: "assistant", content, stopReason: "endTurn" };
  });
  client.setNotificationHandler(ToolListChangedNotificationSchema, () => streamOpened());
  const transport = throughBridge
    ? new StdioClientTransport({ command: args[1], args: [], env: { ...process.env, APPDATA: args[2] } })
    : new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${args[0]}/mcp`), { fetch: watchingFetch });
  await client.connect(transport);
  await streamOpen;
  for (const call of input.calls ?? []) {
    try {
      const r = await client.callTool({ name: call.name, arguments: call.arguments ?? {} }, undefined, {
        timeout: 120000,
      });
      out.results.push({ text: r.content.map((c) => c.text).join(""), isError: r.isError === true });
    } catch (e) {
      out.results.push({ rpcError: { code: e.code, message: e.message } });
    }
  }
  if (!throughBridge) await transport.terminateSession();
  await client.close();
  console.log(JSON.stringify(out));
  process.exit(0);
} catch (e) {
  out.failure = String(e && e.stack ? e.stack : e);
  console.log(JSON.stringify(out));
  process.exit(1);
}
