// One MCP session with the official client library against a running server, for the C++ tests.
// Usage: node session.mjs <port> <resource-uri> <tool-name>
// Prints one JSON object with what each step returned; exits 1 when a step failed unexpectedly.
import { oneSession } from "./one_session.mjs";

const [port, uri, toolName] = process.argv.slice(2);
const out = {};
await oneSession("sdk-probe", port, out, async (client, transport) => {
  out.serverVersion = client.getServerVersion();
  out.sessionId = transport.sessionId;
  out.tools = (await client.listTools()).tools.map((t) => t.name);
  out.resources = (await client.listResources()).resources.map((r) => r.uri);
  out.prompts = (await client.listPrompts()).prompts.map((p) => p.name);
  out.read = await client.readResource({ uri });
  out.call = await client.callTool({ name: toolName, arguments: {} });
  try {
    await client.callTool({ name: "no_such_tool", arguments: {} });
    out.badCall = null;
  } catch (e) {
    out.badCall = { code: e.code, message: e.message };
  }
  out.ping = await client.ping();
});
