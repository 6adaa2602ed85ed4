// Whole-run throughput of the request runner against a loopback server: 2,000 and 20,000
// requests with a post-response test each, run sequentially and with a parallel limit of 8,
// next to a bare libcurl loop over the same requests. The server counts the connections each
// run opened (distinct client ports), so connection reuse shows next to the speed.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "internal/runner/runner.h"

namespace {

using namespace tolvo::cli;

class Server {
public:
    Server() {
        server_.new_task_queue = [] { return new httplib::ThreadPool(16); };
        server_.set_tcp_nodelay(true);
        // The library closes a connection after 5 requests by default, which would make the
        // connection counts measure the server, not the client's reuse.
        server_.set_keep_alive_max_count(1000000);
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mu_);
                ports_.insert(req.remote_port);
            }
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
    // The connections opened since the last call.
    std::size_t takeConnections() {
        std::lock_guard lock(mu_);
        const auto n = ports_.size();
        ports_.clear();
        return n;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mu_;
    std::set<int> ports_;
};

Server& server() {
    static Server s;
    return s;
}

config::InputPayload payload(const std::string& mode, int requests) {
    config::InputPayload p;
    p.mode = mode;
    p.parallelLimit = 8;
    for (int i = 0; i < requests; ++i) {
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

struct Figures {
    double bare = 0, sequential = 0, parallel = 0;  // seconds per request
    std::size_t sequentialConnections = 0, parallelConnections = 0;
};
std::map<int, Figures> figures;  // by request count

std::size_t discard(char*, std::size_t size, std::size_t n, void*) {
    return size * n;
}

void BM_BareCurlLoop(benchmark::State& state) {
    const int requests = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CURL* h = curl_easy_init();
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
        for (int i = 0; i < requests; ++i) {
            curl_easy_setopt(h, CURLOPT_URL, server().url(i).c_str());
            curl_easy_perform(h);
        }
        curl_easy_cleanup(h);
        figures[requests].bare =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / requests;
    }
    server().takeConnections();
    state.counters["req/s"] = 1 / figures[requests].bare;
}

void runWith(benchmark::State& state, const std::string& mode) {
    const int requests = static_cast<int>(state.range(0));
    runner::Runner r;
    r.Payload = payload(mode, requests);
    Figures& f = figures[requests];
    double& perRequest = mode == "parallel" ? f.parallel : f.sequential;
    server().takeConnections();
    for (auto _ : state) {
        runner::RunContext ctx;
        const auto start = std::chrono::steady_clock::now();
        std::size_t passed = 0;
        const auto outcome = r.Run(ctx, [&passed](const runner::RequestResult& res) { passed += res.Tests.size(); });
        perRequest = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / requests;
        if (outcome.summary.Success != requests || passed != static_cast<std::size_t>(requests))
            state.SkipWithError("requests or tests failed");
        benchmark::DoNotOptimize(passed);
    }
    (mode == "parallel" ? f.parallelConnections : f.sequentialConnections) = server().takeConnections();
    state.counters["req/s"] = 1 / perRequest;
}

void BM_RunnerSequential(benchmark::State& state) {
    runWith(state, "sequential");
}
void BM_RunnerParallel8(benchmark::State& state) {
    runWith(state, "parallel");
}

void BM_Ratios(benchmark::State& state) {
    for (auto _ : state) {
    }
    for (const auto& [n, f] : figures) {
        std::printf(
            "%d requests: bare loop %.0f req/s, sequential %.0f req/s (%zu connections), parallel(8) %.0f req/s (%zu "
            "connections); sequential/bare %.2f, parallel speed-up over sequential %.2f\n",
            n, 1 / f.bare, 1 / f.sequential, f.sequentialConnections, 1 / f.parallel, f.parallelConnections,
            f.sequential / f.bare, f.sequential / f.parallel);
    }
    if (figures.count(2000) && figures.count(20000))
        std::printf("parallel(8) time per request at 20,000 over 2,000: %.2f\n",
                    figures[20000].parallel / figures[2000].parallel);
}

BENCHMARK(BM_BareCurlLoop)->Arg(2000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunnerSequential)->Arg(2000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunnerParallel8)->Arg(2000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ratios)->Iterations(1);

}  // namespace
