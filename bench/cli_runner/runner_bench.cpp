// Whole-run throughput of the request runner against a loopback server:
// 2,000 requests with a post-response test each, run sequentially and with a
// parallel limit of 8, next to a bare libcurl loop over the same requests.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "internal/runner/runner.h"

namespace {

using namespace tolvo::cli;

constexpr int kRequests = 2000;

class Server {
public:
    Server() {
        server_.new_task_queue = [] { return new httplib::ThreadPool(16); };
        server_.set_tcp_nodelay(true);
        server_.Get(".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"ok":true,"items":[1,2,3]})", "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Server() {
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

config::InputPayload payload(const std::string& mode) {
    config::InputPayload p;
    p.mode = mode;
    p.parallelLimit = 8;
    for (int i = 0; i < kRequests; ++i) {
        config::Request r;
        r.id = "req_" + std::to_string(i);
        r.name = "item " + std::to_string(i);
        r.method = "GET";
        r.url = server().url(i);
        r.timeout = 30;
        r.followRedirects = true;
        r.postscript = "lumo.test('ok', () => lumo.expect(lumo.response.json().ok).toBe(true))";
        p.requests.push_back(std::move(r));
    }
    return p;
}

double rates[3];  // bare, sequential, parallel: requests per second

std::size_t discard(char*, std::size_t size, std::size_t n, void*) {
    return size * n;
}

void BM_BareCurlLoop(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CURL* h = curl_easy_init();
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
        for (int i = 0; i < kRequests; ++i) {
            curl_easy_setopt(h, CURLOPT_URL, server().url(i).c_str());
            curl_easy_perform(h);
        }
        curl_easy_cleanup(h);
        rates[0] = kRequests / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["req/s"] = rates[0];
}

void runWith(benchmark::State& state, const std::string& mode, double& rate) {
    runner::Runner r;
    r.Payload = payload(mode);
    for (auto _ : state) {
        runner::RunContext ctx;
        const auto start = std::chrono::steady_clock::now();
        std::size_t passed = 0;
        // Results stream out through the callback; nothing else is kept.
        const auto outcome = r.Run(ctx, [&passed](const runner::RequestResult& res) { passed += res.Tests.size(); });
        rate = kRequests / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (outcome.summary.Success != kRequests) state.SkipWithError("requests failed");
        benchmark::DoNotOptimize(passed);
    }
    state.counters["req/s"] = rate;
}

void BM_RunnerSequential(benchmark::State& state) {
    runWith(state, "sequential", rates[1]);
}
void BM_RunnerParallel8(benchmark::State& state) {
    runWith(state, "parallel", rates[2]);
}

void BM_Ratios(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.counters["bare/sequential"] = rates[1] > 0 ? rates[0] / rates[1] : 0;
    state.counters["parallel/sequential"] = rates[1] > 0 ? rates[2] / rates[1] : 0;
    std::printf(
        "bare loop %.0f req/s, sequential %.0f req/s, parallel(8) %.0f req/s; bare/sequential %.2f, "
        "parallel/sequential %.2f\n",
        rates[0], rates[1], rates[2], rates[1] > 0 ? rates[0] / rates[1] : 0, rates[1] > 0 ? rates[2] / rates[1] : 0);
}

BENCHMARK(BM_BareCurlLoop)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunnerSequential)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunnerParallel8)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ratios)->Iterations(1);

}  // namespace
