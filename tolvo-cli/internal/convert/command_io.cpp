#include "internal/convert/command_io.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "internal/convert/json_input.h"

namespace tolvo::cli::convert {

// NO_COLOR set to any non-empty value turns colours off (no-color.org).
bool CommandContext::errorColours() const {
    const char* noColor = std::getenv("NO_COLOR");
    return errorIsTerminal && (noColor == nullptr || *noColor == '\0');
}

Result<std::string> readLimited(std::istream& in, std::size_t limit) {
    std::string data;
    char buf[65536];
    while (data.size() < limit && in) {
        const std::size_t want = std::min(sizeof buf, limit - data.size());
        in.read(buf, static_cast<std::streamsize>(want));
        data.append(buf, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) return fail("read error");
    return data;
}

Result<std::string> readAllBounded(std::istream& in) {
    auto data = readLimited(in, kMaxInputBytes + 1);
    if (data && data->size() > kMaxInputBytes) {
        return fail("input exceeds maximum size of " + std::to_string(kMaxInputBytes) + " bytes");
    }
    return data;
}

std::optional<std::string> readStdinOrReport(CommandContext& ctx) {
    auto data = readAllBounded(ctx.in);
    if (!data) {
        ctx.err << "Error reading stdin: " << data.error() << "\n";
        return std::nullopt;
    }
    return std::move(*data);
}

Result<std::string> readFileLimited(const std::string& path, std::size_t limit) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return fail("open " + path + ": " + std::strerror(errno));
    auto data = readLimited(file, limit + 1);
    if (!data) return fail("read " + path + ": " + data.error());
    if (data->size() > limit)
        return fail("read " + path + ": file exceeds maximum size of " + std::to_string(limit) + " bytes");
    return data;
}

}  // namespace tolvo::cli::convert
