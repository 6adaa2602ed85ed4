// Calls tools one after another in one MCP session, for the C++ tests.
// Usage: node calls.mjs <port>   with a JSON array of {"name", "arguments"} on standard input;
// an entry {"resource": uri} reads a resource, {"prompt": name, "arguments"} gets a prompt.
// Prints one JSON object: {"tools": [names], "results": [{"text", "isError"} or {"rpcError": {code, message}}]}.
import { oneSession } from "./one_session.mjs";

const [port] = process.argv.slice(2);
const chunks = [];
for await (const chunk of process.stdin) chunks.push(chunk);
const calls = JSON.parse(Buffer.concat(chunks).toString("utf8") || "[]");
const out = { results: [] };
await oneSession("sdk-calls", port, out, async (client) => {
  out.tools = (await client.listTools()).tools.map((t) => t.name);
  for (const call of calls) {
    try {
      if (call.resource) {
        const r = await client.readResource({ uri: call.resource });
        out.results.push({ text: r.contents.map((c) => c.text).join(""), isError: false });
        continue;
      }
      if (call.prompt) {
        const r = await client.getPrompt({ name: call.prompt, arguments: call.arguments ?? {} });
        out.results.push({ text: r.messages.map((m) => m.content.text).join("\n"), isError: false });
        continue;
      }
      const r = await client.callTool({ name: call.name, arguments: call.arguments ?? {} }, undefined, {
        timeout: 120000,
      });
      out.results.push({ text: r.content.map((c) => c.text).join(""), isError: r.isError === true });
    } catch (e) {
      out.results.push({ rpcError: { code: e.code, message: e.message } });
    }
  }
});
