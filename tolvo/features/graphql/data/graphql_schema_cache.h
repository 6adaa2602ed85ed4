#pragma once

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "features/graphql/domain/graphql_schema.h"

namespace tolvo {

// The last ten schemas by endpoint URL (exactly as written), least recently used dropped first.
class GraphQLSchemaCache {
public:
    static constexpr std::size_t capacity = 10;
    static GraphQLSchemaCache& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(GraphQLSchemaCache* object);

    std::shared_ptr<const GraphQLSchema> get(const std::string& url);
    void set(const std::string& url, std::shared_ptr<const GraphQLSchema> schema);
    void remove(const std::string& url);

private:
    void touch(const std::string& url);

    std::mutex mu_;
    std::map<std::string, std::shared_ptr<const GraphQLSchema>> schemas_;
    std::list<std::string> order_;  // least recently used first
};

}  // namespace tolvo
