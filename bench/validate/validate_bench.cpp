// `tolvo-cli validate` against the run's own reader on a collection whose one request holds a
// 40 MiB scalar: the check is meant to take no longer than the run takes to read the file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

#include "internal/config/directory_loader.h"
#include "internal/validate/validator.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvo::cli;

// A collection directory made once per process, and removed at its end: collection.yaml and one
// request file whose body is a single 40 MiB scalar.
struct HugeCollection {
    fs::path dir = fs::temp_directory_path() / ("tolvo-validate-bench-" + std::to_string(::getpid()));
    HugeCollection() {
        fs::create_directories(dir);
        std::ofstream(dir / "collection.yaml") << "# Tolvo Collection\nid: \"1\"\nversion: 1\nname: Big\n";
        std::ofstream(dir / "POST_big.yaml") << "# Tolvo Request\nid: \"2\"\nversion: 1\nname: Big\nmethod: POST\n"
                                                "url: https://big.test/\ncollectionId: \"1\"\nbodyType: raw\n"
                                                "bodyContentType: text\nbodyData: \""
                                             << std::string(40 * 1024 * 1024, 'x') << "\"\n";
    }
    ~HugeCollection() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const fs::path& hugeCollection() {
    static const HugeCollection made;
    return made.dir;
}

void ValidateHugeScalar(benchmark::State& state) {
    for (auto _ : state) {
        validate::Collector collector;
        benchmark::DoNotOptimize(validate::ValidateDirectory(hugeCollection().string(), collector));
    }
}

void RunReaderHugeScalar(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(config::loadFromYAMLDirectory(hugeCollection().string(), "", {}));
}

BENCHMARK(ValidateHugeScalar)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(RunReaderHugeScalar)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
