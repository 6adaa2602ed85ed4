// Lists what the server offers, for the C++ tests that go through all of it.
// Usage: node listing.mjs <port>
// Prints one JSON object: {"tools": [{name, description, inputSchema}], "resources": [{uri, name, ...}],
// "resourceTemplates": [{uriTemplate, ...}], "prompts": [{name, arguments}]}.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [port] = process.argv.slice(2);
const out = {};
try {
  const client = new Client({ name: "sdk-listing", version: "1.0.0" });
  const transport = new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`));
  await client.connect(transport);
  out.tools = (await client.listTools()).tools;
  out.resources = (await client.listResources()).resources;
  try {
    out.resourceTemplates = (await client.listResourceTemplates()).resourceTemplates;
  } catch (e) {
    out.resourceTemplates = [];
  }
  out.prompts = (await client.listPrompts()).prompts;
  await transport.terminateSession();
  await client.close();
  console.log(JSON.stringify(out));
} catch (e) {
  out.failure = String(e && e.stack ? e.stack : e);
  console.log(JSON.stringify(out));
  process.exit(1);
}
