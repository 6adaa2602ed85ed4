// Throughput of sending through the request data source against a loopback server: 5,000
// sequential requests through `executeBlocking`, next to a bare libcurl loop over the same URLs
// (both ask for compressed answers, as the default settings do).
// The goal is to stay within 1.5 times the bare loop's time.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "network/dio_request_data_source.h"

namespace {

constexpr int kRequests = 5000;

// A local HTTP server on its own thread that answers every GET with the same small JSON body, so
// that the client side makes the difference between the two loops.
class Server {
public:
    Server() {
        server_.new_task_queue = [] { return new httplib::ThreadPool(8); };
        // Turns off the delay that TCP may apply to small segments, which could otherwise outweigh
        // the client's own cost with answers this short.
        server_.set_tcp_nodelay(true);
        server_.Get(".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"ok":true,"items":[1,2,3]})", "application/json");
        });
        // Binding comes before the thread starts, so the port the system picked is known here;
        // only the blocking accept loop runs on the thread.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Server() {
        // Stopping makes the listen call return; without it the join would wait for ever.
        server_.stop();
        thread_.join();
    }
    std::string url(int i) const { return "http://127.0.0.1:" + std::to_string(port_) + "/items/" + std::to_string(i); }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

Server& server() {
    static Server s;
    return s;
}

// Filled by the first two benchmarks and read by the last, which therefore has to run after them.
double rates[2];  // bare loop, execute: requests per second

std::size_t discard(char*, std::size_t size, std::size_t n, void*) {
    // libcurl treats any other count than the full size as a write error and ends the transfer.
    return size * n;
}

void BM_BareCurlLoop(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // One handle serves the whole loop, which lets libcurl keep its connection open from one
        // request to the next.
        CURL* h = curl_easy_init();
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // the same wire work as execute's default settings
        for (int i = 0; i < kRequests; ++i) {
            // libcurl copies the string, so the temporary URL may go away after this statement.
            curl_easy_setopt(h, CURLOPT_URL, server().url(i).c_str());
            curl_easy_perform(h);
        }
        curl_easy_cleanup(h);
        rates[0] = kRequests / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["req/s"] = rates[0];
}

void BM_Execute(benchmark::State& state) {
    tolvo::DioRequestDataSource source({});
    tolvo::RequestSettingsModel settings;
    for (auto _ : state) {
        int ok = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRequests; ++i) {
            tolvo::RequestData request;
            request.method = "GET";
            request.url = server().url(i);
            const auto result = source.executeBlocking(request, nullptr, {}, settings);
            if (result && result->statusCode == 200) ++ok;
        }
        rates[1] = kRequests / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // One request without a 200 is enough to mark the run as failed, as quick errors would
        // make the rate look better than it is.
        if (ok != kRequests) state.SkipWithError("requests failed");
    }
    state.counters["req/s"] = rates[1];
}

void BM_Ratio(benchmark::State& state) {
    // There is nothing to time, but the library expects each benchmark to run its loop to the end.
    for (auto _ : state) {
    }
    // Rates are the inverse of times: 12,000 req/s bare against 8,000 through execute gives 1.5,
    // so execute took 1.5 times as long. It is 0 when the execute benchmark was filtered out.
    const double ratio = rates[1] > 0 ? rates[0] / rates[1] : 0;
    state.counters["bare/execute"] = ratio;
    std::printf(
        "bare libcurl loop %.0f req/s, execute %.0f req/s; execute takes %.2f times the bare loop (goal: at most "
        "1.5)\n",
        rates[0], rates[1], ratio);
}

BENCHMARK(BM_BareCurlLoop)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Execute)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ratio)->Iterations(1);

}  // namespace
