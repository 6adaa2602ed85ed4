// One MCP session of the official client library with the server on `port`, for the scripts the
// C++ tests start: connects, lets `steps(client, transport)` fill `out`, ends the session and
// prints `out` as one JSON object. A step that fails unexpectedly is printed under "failure", and
// the script exits 1.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

export async function oneSession(clientName, port, out, steps) {
  try {
    const client = new Client({ name: clientName, version: "1.0.0" });
    const transport = new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`));
    await client.connect(transport);
    await steps(client, transport);
    await transport.terminateSession();
    await client.close();
    console.log(JSON.stringify(out));
  } catch (e) {
    out.failure = String(e && e.stack ? e.stack : e);
    // fetch says only "fetch failed"; what the socket met (a reset, a refused connect) is its cause.
    if (e && e.cause) out.cause = String(e.cause.stack ?? e.cause);
    console.log(JSON.stringify(out));
    process.exit(1);
  }
}
