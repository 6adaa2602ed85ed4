// Lists what the server offers, for the C++ tests that go through all of it.
// Usage: node listing.mjs <port>
// Prints one JSON object: {"tools": [{name, description, inputSchema}], "resources": [{uri, name, ...}],
// "resourceTemplates": [{uriTemplate, ...}], "prompts": [{name, arguments}]}.
import { oneSession } from "./one_session.mjs";

const [port] = process.argv.slice(2);
const out = {};
await oneSession("sdk-listing", port, out, async (client) => {
  out.tools = (await client.listTools()).tools;
  out.resources = (await client.listResources()).resources;
  try {
    out.resourceTemplates = (await client.listResourceTemplates()).resourceTemplates;
  } catch (e) {
    out.resourceTemplates = [];
  }
  out.prompts = (await client.listPrompts()).prompts;
});
